#pragma once

#include "Teams.h"

#include <array>
#include <cstdint>
#include <string>

// What the program says on the broker and reads from it, as JSON. Topics are
// under the prefix of mqtt_topic= (BrokerSettings::Topic):
//   <prefix>/state   retained: what /state.json says
//   <prefix>/events  QoS 1: every event of the journal, in order
//   <prefix>/cues    the bell-lap and finish cues ("lastlap 3", "finish 3 1")
//   <prefix>/owner   retained, with a last will: which PC owns the event
//   <prefix>/laps    laps sent to the owner (mqtt_laps=1)

// An event of a run. `run` is the run's START (wall clock, ms); `seq` numbers
// the run's laps and laps given back from 1 without a gap, as its journal
// does, so a subscriber sees a lost or repeated one; START has 0, and a held
// lap, a decision and STOP the number of the last lap before them (a held
// lap is told apart by its number). Teams count from 1.
struct RunEvent {
    enum class Kind { Start, Lap, Back, Held, Decided, Stop };
    Kind kind = Kind::Lap;
    int64_t run = 0;
    int64_t seq = 0;
    int64_t timeMs = 0; // when it happened, wall clock
    int teams = 0;
    int loops = 0;
    int team = 0;                                 // a lap's, a lap given back's or a held one's
    std::array<int32_t, TEAM_COUNT_MAX> counts{}; // every team's laps to go after it
    std::string source;                           // where a lap came from, as the lap log has it
    std::string key;                              // its request's idempotency key, if any
    int64_t held = 0;                             // a held lap's number in the run
    int64_t sinceMs = 0;                          // Held: how long after the team's last lap
    std::string decision;                         // Decided: "counted" or "dropped"
};

const char* RunEventKindName(RunEvent::Kind kind);
std::string RunEventJson(const RunEvent& event);
// False with why when `json` is not an event.
bool ParseRunEvent(const std::string& json, RunEvent* event, std::string* why);

// Which PC owns the event: `state` "owner" while it is, "gone" (its last
// will: it vanished) or "ended" (it closed). A takeover's owner has a higher
// `term`; a PC that sees a higher term than its own follows.
struct OwnerWord {
    std::string state;
    std::string id; // the PC's name
    int64_t term = 0;
    int64_t sinceMs = 0; // when it became the owner
};
std::string OwnerWordJson(const OwnerWord& word);
bool ParseOwnerWord(const std::string& json, OwnerWord* word, std::string* why);

// A lap sent to the owner on <prefix>/laps: {"team":3,"key":"gate-7-0042"},
// the key 1 to 200 visible ASCII characters; a lap with a key seen in the run
// counts once.
struct BrokerLap {
    int team = 0;
    std::string key;
};
bool ParseBrokerLap(const std::string& json, BrokerLap* lap, std::string* why);
