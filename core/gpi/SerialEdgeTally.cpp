/*
 * Turns each change event into edge counts by comparing the new levels with those the last event
 * left.
 */
#include "SerialEdgeTally.h"

void SerialEdgeTally::Event(const Signalled& signalled, const Levels& now) {
    for (int pin = 0; pin < 4; ++pin) {
        const bool changed = now.active[pin] != m_levels.active[pin];
        if (changed)
            m_edges[pin] += 1;
        else if (signalled[pin])
            m_edges[pin] += 2;
        m_levels.active[pin] = now.active[pin];
    }
}
