/*
 * Millisecond ticks from the steady clock, cut to wrap at 2^32.
 */
#include "TickClock.h"

#include <chrono>

uint32_t SystemTickCount() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}
