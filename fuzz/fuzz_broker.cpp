// What comes from an MQTT broker: the owner's events (a follower reads them),
// the owner's word and laps sent in (mqtt_laps=1), each from arbitrary bytes.
// The first byte picks which. What is accepted must be in range and, written
// back, read back the same.
#include "BrokerMessages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broker message check failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string why;
    switch (data[0] % 3) {
    case 0: {
        RunEvent e;
        if (!ParseRunEvent(text, &e, &why)) {
            Check(!why.empty(), "an event refused without why");
            break;
        }
        Check(e.team >= 0 && e.team <= TEAM_COUNT_MAX && e.teams >= 0 &&
                  e.teams <= TEAM_COUNT_MAX && e.seq >= 0 && e.run > 0,
              "an event out of range accepted");
        RunEvent again;
        Check(ParseRunEvent(RunEventJson(e), &again, &why), "an event written back is refused");
        Check(RunEventJson(again) == RunEventJson(e), "an event reads back otherwise");
        break;
    }
    case 1: {
        OwnerWord w;
        if (!ParseOwnerWord(text, &w, &why))
            break;
        OwnerWord again;
        Check(ParseOwnerWord(OwnerWordJson(w), &again, &why), "a word written back is refused");
        Check(OwnerWordJson(again) == OwnerWordJson(w), "a word reads back otherwise");
        break;
    }
    default: {
        BrokerLap lap;
        if (!ParseBrokerLap(text, &lap, &why))
            break;
        Check(lap.team >= 1 && lap.team <= TEAM_COUNT_MAX, "a lap of no team accepted");
        Check(!lap.key.empty() && lap.key.size() <= 200, "a lap with a bad key accepted");
        for (const unsigned char c : lap.key)
            Check(c > 0x20 && c < 0x7F, "a key with an invisible character accepted");
        break;
    }
    }
    return 0;
}
