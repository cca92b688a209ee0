/*
 * Turns line readings and time-stamped events into laps, team by team. Start sets the baselines,
 * Poll compares plain lines with their last reading and empties the timed ones, and Stop disarms
 * the timed ones. Both kinds record their last counted change in m_lastChangeTick.
 */
#include "GpiPoller.h"

namespace {
// An unbound team's null pointer casts to null, so callers need no check of their own before this.
ITimedGpiLine* Timed(const std::unique_ptr<IGpiLine>& line) {
    return dynamic_cast<ITimedGpiLine*>(line.get());
}
} // namespace

bool GpiPoller::ReadWatched(IGpiLine& line, bool onclose, int32_t* value) {
    int32_t first = 0, second = 0, third = 0;
    if (line.ReadLine(&first, &second, &third) != 0)
        return false;
    *value = onclose ? second : first;
    return true;
}

void GpiPoller::Start(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
                      const std::function<void()>& wake) {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        m_lastChangeTick[i] = tick;
        int32_t value;
        if (ITimedGpiLine* timed = Timed(lines[i])) {
            timed->Arm(tick, onclose[i]);
            if (wake)
                timed->SetWake(wake);
        } else if (lines[i] && ReadWatched(*lines[i], onclose[i], &value))
            m_lastReading[i] = value;
    }
}

void GpiPoller::Stop(const GpiLineSet& lines) {
    for (const auto& line : lines)
        if (ITimedGpiLine* timed = Timed(line))
            timed->Disarm();
}

void GpiPoller::Poll(uint32_t tick, const GpiLineSet& lines, const Flags& onclose,
                     const std::function<void(int)>& takeLap) {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        if (ITimedGpiLine* timed = Timed(lines[i])) {
            TakePassed(i, *timed, takeLap);
            continue;
        }
        int32_t value;
        if (!lines[i] || !ReadWatched(*lines[i], onclose[i], &value))
            continue;
        // Only a difference matters, not its size or sign: a count going from 3 to 5 between two
        // polls gives one lap at most, and a wrapped count still registers.
        if (value == m_lastReading[i])
            continue;
        m_lastReading[i] = value;
        // A change too close to the last counted one is remembered but absorbed.
        GpiGuard guard{m_lastChangeTick[i]};
        if (!guard.Pass(tick))
            continue;
        // Moved by counted changes only, so a chattering contact can't keep extending its own
        // guard time.
        m_lastChangeTick[i] = tick;
        takeLap(i);
    }
}

bool GpiPoller::NeedsPolling(const GpiLineSet& lines) {
    for (const std::unique_ptr<IGpiLine>& line : lines)
        if (line && !Timed(line))
            return true;
    return false;
}

void GpiPoller::TakeArrived(const GpiLineSet& lines, const std::function<void(int)>& takeLap) {
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        if (ITimedGpiLine* timed = Timed(lines[i]))
            TakePassed(i, *timed, takeLap);
}

// Guarded by their arrival times already.
void GpiPoller::TakePassed(int team, ITimedGpiLine& line, const std::function<void(int)>& takeLap) {
    // The buffer is a member, so `takeLap` must not call Poll or TakeArrived on this poller: that
    // would clear it during the loop.
    m_passed.clear();
    line.TakePassed(&m_passed);
    for (uint32_t passed : m_passed) {
        m_lastChangeTick[team] = passed;
        takeLap(team);
    }
}
