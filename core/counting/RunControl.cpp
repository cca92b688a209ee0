/*
 * Counts laps down and back up, refusing a change outside a run, for a team out of range, or past
 * zero or the loop count.
 */
#include "RunControl.h"

void RunControl::Start(int32_t loopCount) {
    m_counters.fill(loopCount);
    m_running = true;
}

bool RunControl::TakeLap(int team) {
    if (!m_running || team < 0 || team >= TEAMS || m_counters[team] <= 0)
        return false;
    --m_counters[team];
    return true;
}

bool RunControl::GiveLapBack(int team, int32_t loopCount) {
    if (!m_running || team < 0 || team >= TEAMS || m_counters[team] >= loopCount)
        return false;
    ++m_counters[team];
    return true;
}
