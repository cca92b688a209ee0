#pragma once

#include "TickClock.h"

#include <cstdint>
#include <functional>
#include <vector>

// Events within this many milliseconds of a team's last counted event (or of
// START) are absorbed, so a bouncing contact counts once.
constexpr int32_t GPI_GUARD_MS = 200;

// The guard of one team: an event passes when it comes more than GPI_GUARD_MS
// after the last one that passed (or after the run's start).
struct GpiGuard {
    uint32_t last = 0;
    bool Pass(uint32_t tick) {
        if (TickDiff(tick, last) <= GPI_GUARD_MS)
            return false;
        last = tick;
        return true;
    }
};

// A line whose source knows when each event arrived (a network line read on its
// own thread). The guard is applied to those arrival times as the events come
// in, so a program that was held up or busy loses no lap, and two events more
// than GPI_GUARD_MS apart both count however late they are taken. Lines without
// this interface are compared reading by reading at each poll.
class ITimedGpiLine {
public:
    virtual ~ITimedGpiLine() = default;

    // From `tick` on, events of the watched kind (closings when `onclose`, else
    // openings) are guarded and kept for TakePassed; everything before is
    // dropped.
    virtual void Arm(uint32_t tick, bool onclose) = 0;
    // Between runs nothing is kept.
    virtual void Disarm() = 0;
    // The arrival ticks of the watched events that passed the guard since the
    // last call, oldest first.
    virtual void TakePassed(std::vector<uint32_t>* ticks) = 0;
    // While armed, `wake` is called on the line's own thread each time an event
    // passes the guard, so that it is taken at once rather than at the next
    // poll. It must be quick and may be called from any thread; Disarm drops it.
    virtual void SetWake(std::function<void()> wake) = 0;
};
