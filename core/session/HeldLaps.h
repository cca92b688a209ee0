#pragma once

#include "EventSource.h"
#include "RunResults.h"
#include "Teams.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// What became of a lap that came: counted, held as doubtful, or not taken
// (no run, no laps to go).
enum class LapOutcome { Counted, Held, NotTaken };

// The doubtful laps of a run: laps that came sooner than the team's shortest
// lap (minlap=) after its last one, from any input, held uncounted until the
// operator counts or drops them, oldest first.
class HeldLaps {
public:
    struct Lap {
        Moment at;           // when it came
        EventSource source;  // where from
        int64_t sinceLastMs; // after the team's last lap
        int64_t number = 0;  // in the run's held laps (the journal's), 1..
    };
    // At most this many wait per team; a lap beyond them is dropped at once
    // (a contact that bounces, not a runner).
    static constexpr size_t MOST_PER_TEAM = 32;

    // The rule: a lap `sinceLastMs` after the team's last one is doubtful
    // where the team has a shortest lap and the lap is sooner.
    static bool Doubtful(int64_t sinceLastMs, int64_t minLapMs) {
        return minLapMs > 0 && sinceLastMs < minLapMs;
    }

    // Holds a lap of `team` (0..); false when the team has the most already.
    bool Hold(int team, const Lap& lap);
    // The oldest held lap of `team`, taken out to be decided.
    std::optional<Lap> Take(int team);
    size_t Count(int team) const;
    // No lap held any more (a new run, or STOP): the laps that were.
    std::array<std::deque<Lap>, TEAM_COUNT_MAX> TakeAll();

    // The notice of `team`'s held laps: "Team 3: a lap 0.3 s after its last
    // one is held (key 51): count it or drop it"; empty: none held.
    std::string Text(int team) const;
    // What is told and journaled of a decision: "Team 3: the lap held 0.3 s
    // after its last one (key 51) was counted by the operator".
    static std::string DecisionText(int team, const Lap& lap, const std::string& decision);
    // "0.3 s", "12 s", "2 min 5 s"
    static std::string Seconds(int64_t ms);

private:
    std::array<std::deque<Lap>, TEAM_COUNT_MAX> m_laps;
};
