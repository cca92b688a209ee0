/*
 * Compares each team's watched line value with the previous reading and reports a lap when it
 * differs and the guard time has passed. Start sets the baseline for Poll, so it has to run before
 * a run's first Poll.
 */
#include "GpiPoller.h"

bool GpiPoller::ReadWatched(IGpiLine& line, bool onclose, int32_t* value) {
    int32_t first = 0, second = 0, third = 0;
    if (line.ReadLine(&first, &second, &third) != 0)
        return false;
    *value = onclose ? second : first;
    return true;
}

void GpiPoller::Start(uint32_t tick, const GpiLineSet& lines, const Flags& onclose) {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        m_lastChangeTick[i] = tick;
        int32_t value;
        if (lines[i] && ReadWatched(*lines[i], onclose[i], &value))
            m_lastReading[i] = value;
    }
}

void GpiPoller::Poll(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
                     const std::function<void(int)>& takeLap) {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        int32_t value;
        if (!lines[i] || !ReadWatched(*lines[i], onclose[i], &value))
            continue;
        if (value == m_lastReading[i])
            continue;
        // Stored before the guard is tested; otherwise an absorbed change would still differ at
        // later polls and count once the guard ran out.
        m_lastReading[i] = value;
        // A change too close to the last counted one is remembered but absorbed.
        if (TickDiff(tick, m_lastChangeTick[i]) <= GUARD_MS)
            continue;
        // With the last counted change at 1000, one at 1200 is absorbed and one at 1201 counts.
        m_lastChangeTick[i] = tick;
        takeLap(i);
    }
}
