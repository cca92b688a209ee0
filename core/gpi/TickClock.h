#pragma once

#include <cstdint>
#include <functional>

// The platform's 32-bit millisecond counter. It wraps about every 49.7 days:
// differences are taken modulo 2^32 and compared as signed numbers.
using TickClock = std::function<uint32_t()>;

uint32_t SystemTickCount();

// Milliseconds from `since` to `now`, correct across the wrap of the counter.
inline int32_t TickDiff(uint32_t now, uint32_t since) {
    return static_cast<int32_t>(now - since);
}
