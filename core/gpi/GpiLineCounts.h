#pragma once

#include <cstdint>

// The openings and closings seen on one built-in line. The counts wrap like the
// tick: the poller compares readings by difference, so a line may run for ever.
// Unsigned arithmetic wraps by definition; a signed counter would overflow.
struct GpiLineCounts {
    uint32_t opens = 0;
    uint32_t closes = 0;

    // The line's values as the GPI contract gives them: first the openings, second
    // the closings, third unused.
    void Fill(int32_t* first, int32_t* second, int32_t* third) const {
        *first = static_cast<int32_t>(opens);
        *second = static_cast<int32_t>(closes);
        *third = 0;
    }
};
