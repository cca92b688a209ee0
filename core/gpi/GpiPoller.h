#pragma once

#include "GpiLineSet.h"
#include "TickClock.h"
#include "TimedGpiLine.h"

#include <array>
#include <functional>
#include <vector>

// Turns changes of the teams' GPI lines into laps. A change counts only when more
// than GUARD_MS have passed since the team's last change that passed this guard
// (or since the start of the run). Lines that know when their events arrived
// (ITimedGpiLine) are guarded by those times and may give several laps in one
// poll; the others are guarded by the time of the poll that sees the change.
class GpiPoller {
public:
    static constexpr int32_t GUARD_MS = GPI_GUARD_MS;
    using Flags = std::array<bool, TEAM_COUNT_MAX>;

    // At the start of a run: every team's guard starts at `tick`, and the current
    // watched value of every readable line becomes its last reading, so the state
    // of a line at the start never counts.
    // `wake`, when given, is called from a timed line's own thread as an event
    // passes its guard (then TakeArrived takes it at once).
    void Start(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
               const std::function<void()>& wake = nullptr);

    // At the end of a run: timed lines keep nothing until the next start.
    void Stop(const GpiLineSet& lines);

    // One poll of all six teams; `takeLap(team)` is called for each change that
    // passes the guard (at most once per team and poll for lines read by value,
    // once per passed event for timed lines, oldest first).
    void Poll(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
              const std::function<void(int)>& takeLap);

    // True when some bound line must be read at each poll: lines without
    // arrival times (a COM component, a serial port). Timed lines wake the
    // window themselves, so with those alone nothing needs polling.
    static bool NeedsPolling(const GpiLineSet& lines);

    // Only the timed lines' passed events, as Poll takes them: what a wake
    // announced.
    void TakeArrived(const GpiLineSet& lines, const std::function<void(int)>& takeLap);

    int32_t LastReading(int team) const { return m_lastReading[team]; }
    uint32_t LastChangeTick(int team) const { return m_lastChangeTick[team]; }

private:
    static bool ReadWatched(IGpiLine& line, bool onclose, int32_t* value);
    void TakePassed(int team, ITimedGpiLine& line, const std::function<void(int)>& takeLap);

    std::vector<uint32_t> m_passed; // reused, so a poll allocates nothing
    std::array<int32_t, TEAM_COUNT_MAX> m_lastReading{};
    std::array<uint32_t, TEAM_COUNT_MAX> m_lastChangeTick{};
};
