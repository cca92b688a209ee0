#pragma once

#include "SerialPortOs.h"

#include <array>

// Edges of the modem-status inputs counted from change events, for a system
// whose driver keeps no counter but signals that an input changed since it
// was last asked (Windows' WaitCommEvent). Several changes between two events
// are one event: an input signalled whose level is the same as before closed
// and opened again (or the other way round) in between, two edges; one whose
// level differs changed once. An input not signalled whose level differs
// changed once (RI is signalled at its trailing edge only).
class SerialEdgeTally {
public:
    struct Levels {
        std::array<bool, 4> active{}; // by SerialPin
    };
    using Signalled = std::array<bool, 4>;

    SerialEdgeTally() = default;
    explicit SerialEdgeTally(const Levels& start) : m_levels(start) {}

    void Event(const Signalled& signalled, const Levels& now);

    unsigned long Edges(SerialPin pin) const { return m_edges[Index(pin)]; }
    bool Level(SerialPin pin) const { return m_levels.active[Index(pin)]; }

private:
    static int Index(SerialPin pin) { return static_cast<int>(pin); }

    Levels m_levels;
    std::array<unsigned long, 4> m_edges{};
};
