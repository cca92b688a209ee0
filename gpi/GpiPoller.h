#pragma once

#include "GpiLineSet.h"
#include "TickClock.h"

#include <array>
#include <functional>

// Turns changes of the teams' GPI lines into laps. A change counts only when more
// than GUARD_MS have passed since the team's last change that passed this guard
// (or since the start of the run).
class GpiPoller {
public:
    static constexpr int32_t GUARD_MS = 200;
    using Flags = std::array<bool, TEAM_COUNT_MAX>;

    // At the start of a run: every team's guard starts at `tick`, and the current
    // watched value of every readable line becomes its last reading, so the state
    // of a line at the start never counts.
    void Start(uint32_t tick, const GpiLineSet& lines, const Flags& onclose);

    // One poll of all six teams; `takeLap(team)` is called for each change that
    // passes the guard (at most once per team and poll).
    void Poll(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
              const std::function<void(int)>& takeLap);

    int32_t LastReading(int team) const { return m_lastReading[team]; }
    uint32_t LastChangeTick(int team) const { return m_lastChangeTick[team]; }

private:
    static bool ReadWatched(IGpiLine& line, bool onclose, int32_t* value);

    std::array<int32_t, TEAM_COUNT_MAX> m_lastReading{};
    std::array<uint32_t, TEAM_COUNT_MAX> m_lastChangeTick{};
};
