#pragma once

#include "GpiManagerFactory.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A GPI line whose values the test sets, recording how it is used.
struct FakeLineState {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    int32_t status = 0; // what ReadLine returns
    int reads = 0;
    int releases = 0;
    // A line read by a thread of its own (ITimedGpiLine, as udp and MIDI
    // lines are): never polled; it takes no events here.
    bool timed = false;
    bool lost = false; // what Lost() says
};

// The GPI provider seen by the program while installed: managers made through
// CreateGpiManager() all share this state.
class FakeGpi {
public:
    FakeGpi() { Install(); }
    ~FakeGpi() { SetGpiManagerFactory(nullptr); }

    std::shared_ptr<FakeLineState> AddLine(const std::string& name) {
        auto state = std::make_shared<FakeLineState>();
        lines[name] = state;
        return state;
    }
    // Makes CreateGpiManager() yield null, as when no provider exists.
    void Unavailable() {
        SetGpiManagerFactory([] { return std::unique_ptr<IGpiManager>(); });
    }
    void Install();
    std::unique_ptr<IGpiManager> MakeManager();

    std::map<std::string, std::shared_ptr<FakeLineState>> lines;
    // What NextLine delivers, in order; after the last entry it answers status 1.
    std::vector<std::pair<int32_t, std::optional<std::string>>> listing;
    std::vector<std::string> openCalls;
    std::vector<int32_t> beginListArgs;
    int managersCreated = 0;
    int managersReleased = 0;
};
