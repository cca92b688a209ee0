#pragma once

#include "Teams.h"
#include "RunJournal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A moment as the journal keeps it: the program's millisecond tick (none for
// a run's start read back from the journal) and the wall clock.
struct Moment {
    std::optional<uint32_t> tick;
    int64_t wallMs = 0;
};
// The milliseconds from `from` to `to`: by the tick where both have one and it
// can be trusted (it never jumps, while the wall clock may be set), else by
// the wall clock, never below 0.
int64_t ElapsedMs(const Moment& from, const Moment& to);

// One team's results so far; times in milliseconds, -1 where there is none.
struct TeamResult {
    int laps = 0;        // laps done (a lap given back is not)
    int64_t lastMs = -1; // the last lap's time
    int64_t bestMs = -1; // the fastest lap's
    int64_t averageMs = -1;
    int place = 0;        // the finishing place; 0: not finished
    int64_t totalMs = -1; // from the start to the finish
};

// Lap times and finishing places of a run, from the moments its laps were
// counted: the first lap is timed from the start, each further one from the
// lap before. A team finishes when a lap takes it to 0 and takes the next
// place; a lap given back from 0 takes its place back, and the teams that
// finished after it move up.
class RunResults {
public:
    void Begin(int teams, const Moment& start);
    // Empty again: no run.
    void Clear() { *this = RunResults(); }
    bool Begun() const { return m_begun; }
    int Teams() const { return m_teams; }

    // A lap taken; `countAfter` is the team's laps to go after it.
    void Lap(int team, const Moment& at, int32_t countAfter);
    // The team's last lap given back (its laps to go are `countAfter` now).
    void GiveBack(int team, int32_t countAfter);
    // The run `run` as the journal has it, its events in order.
    void Replay(const JournalRun& run, const std::vector<JournalEvent>& events);

    int Place(int team) const;
    // The team's last lap's moment, or the start's when it has none.
    Moment LastMoment(int team) const;
    std::array<int, TEAM_COUNT_MAX> Places() const;
    TeamResult Team(int team) const;
    // The teams in the order of the results: the finished by place, then the
    // others by laps done (more first), then by team.
    std::vector<int> Order() const;

    // As JSON: [{"team":1,"place":1,"laps":10,"last":61234,...},...] for the
    // run's teams in the order of the results; null where there is no time.
    std::string AsJson() const;
    // As CSV with a header: place,team,laps,last,best,average,total, times in
    // seconds with milliseconds.
    std::string AsCsv() const;

private:
    struct TeamLaps {
        std::vector<int64_t> times;  // each lap's time, in order
        std::vector<Moment> moments; // each lap's moment
        int64_t sum = 0;             // of the times: at the finish, the total
    };
    bool m_begun = false;
    int m_teams = 0;
    Moment m_start;
    std::array<TeamLaps, TEAM_COUNT_MAX> m_laps;
    std::vector<int> m_finished; // teams in the order they finished
};
