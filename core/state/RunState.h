#pragma once

#include "Teams.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A team's input as the operator sees it on /lines.
struct TeamLine {
    std::string line;         // the gpiN= line ("udp:7400/lane1"); empty: none
    std::string state;        // "open", "lost (...)", "can't be opened: ..."; empty: none
    int64_t lastEventMs = 0;  // the team's last event, wall clock (ms since 1970); 0: none
    std::string lastSource;   // where it came from ("gpi ...", "key 65", "http ...")
    int64_t lastLineMs = 0;   // the line's own last event; 0: none
    bool earlierRuns = false; // the line took laps in an earlier run of this program
};

// What the operator was told during a run, on the main window's notice line.
struct Notice {
    enum Level { Info, Warning, Error };
    std::string cause; // what it is about: "journal", "sound", "line 3", ...
    Level level = Warning;
    std::string text;
    int64_t wallMs = 0;   // when (ms since 1970)
    bool open = true;     // its cause is still there
    bool cleared = false; // the operator took it off the notice line
    // While open, a monitoring tool is told that not all is well (/health).
    bool unhealthy = false;
};
// "info", "warning", "error"
inline const char* NoticeLevelName(Notice::Level level) {
    switch (level) {
    case Notice::Info:
        return "info";
    case Notice::Warning:
        break;
    case Notice::Error:
        return "error";
    }
    return "warning";
}

// The run as the session sees it at one moment: what the web view publishes,
// /health judges and the notices and the row tips are made from.
struct BoardState {
    bool running = false;
    int teams = 0;
    int loops = 0;
    std::array<int32_t, TEAM_COUNT_MAX> counts{};
    std::array<bool, TEAM_COUNT_MAX> lost{}; // a team's GPI line whose device went away
    std::array<TeamLine, TEAM_COUNT_MAX> lines{};
    int64_t runStartMs = 0; // wall clock of this run's START; 0: stopped
    // The colour each cell is drawn in now (0x00BBGGRR): the team's own, the
    // bell lap's or the finish's.
    std::array<uint32_t, TEAM_COUNT_MAX> colours{};
    // The run's results as a JSON array (see /results); empty: none.
    std::string results{};
    // The notices of this run (and those still open from before), oldest first.
    std::vector<Notice> notices{};
    // The broker's connection as /lines says it ("" : no broker).
    std::string broker{};
};

// A line that took laps in earlier runs and has had no event for this long of
// a run is marked as quiet: a cable may be off.
constexpr int64_t LINE_QUIET_MS = 10 * 60 * 1000;
// Whether team `team`'s line is quiet at `nowMs` (wall clock).
inline bool LineQuiet(const BoardState& state, int team, int64_t nowMs) {
    const TeamLine& line = state.lines[team];
    if (!state.running || state.runStartMs == 0 || !line.earlierRuns)
        return false;
    return nowMs - std::max(line.lastLineMs, state.runStartMs) >= LINE_QUIET_MS;
}
