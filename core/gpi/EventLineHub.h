#pragma once

#include "GpiDatagram.h"
#include "GpiLineCounts.h"
#include "IGpiManager.h"
#include "TimedGpiLine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Lines whose events a reader thread of their own takes as they arrive (a udp
// or OSC port, a MIDI input): each line is known by a name within its hub, and
// every event is stamped with its arrival and guarded for the lines watching
// it. The reader calls Take; the lines made by MakeHubLine are read on the
// user interface's thread. Everything below the mutex is shared between them.
class EventLineHub {
public:
    virtual ~EventLineHub() = default;

    // True while the hub's device has gone away (a MIDI input unplugged); its
    // lines are lost with it until it is back.
    virtual bool Lost() const { return false; }

    // The reader thread: an event of the line `name` that arrived at `tick`.
    void Take(const std::string& name, GpiEvent event, uint32_t tick);
    // The same for several events, under one lock.
    template <typename Each> void TakeAll(Each&& each) {
        std::lock_guard<std::mutex> lock(m_mutex);
        each([this](const std::string& name, GpiEvent event, uint32_t tick) {
            TakeLocked(name, event, tick);
        });
    }

    // What one opened line (one team) keeps of its events during a run.
    struct Watch {
        bool armed = false;
        bool onclose = true;
        GpiGuard guard;
        std::vector<uint32_t> passed;
        std::function<void()> wake; // told of each passed event, on the reader thread
    };
    void Add(const std::string& line, Watch* watch);
    void Remove(const std::string& line, Watch* watch);
    GpiLineCounts Counts(const std::string& line);
    template <typename Work> void WithWatch(Work&& work) {
        std::lock_guard<std::mutex> lock(m_mutex);
        work();
    }

protected:
    // The reader thread: something every watcher must see (the hub was lost
    // or is back) without an event: each watch's wake is called.
    void WakeWatches();

private:
    void TakeLocked(const std::string& name, GpiEvent event, uint32_t tick);

    struct Line {
        GpiLineCounts counts;
        std::vector<Watch*> watches;
    };
    std::mutex m_mutex;
    std::map<std::string, Line> m_lines;
};

// A line `name` of `hub`, timed (ITimedGpiLine); it keeps the hub open.
std::unique_ptr<IGpiLine> MakeHubLine(std::shared_ptr<EventLineHub> hub, std::string name);

// At most this many passed events are kept for a line between two polls: far
// more than the guard lets through in any pause of the program.
constexpr std::size_t UDP_PASSED_MAX = 4096;
