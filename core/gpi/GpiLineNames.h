#pragma once

#include <string>
#include <string_view>

// Names of the built-in GPI sources begin with one of these prefixes; any other
// name belongs to an outside GPI manager.
inline constexpr std::string_view UDP_LINE_PREFIX = "udp:";
inline constexpr std::string_view OSC_LINE_PREFIX = "osc:";
inline constexpr std::string_view MIDI_LINE_PREFIX = "midi:";
inline constexpr std::string_view SERIAL_LINE_PREFIX = "serial:";

inline bool HasLinePrefix(const std::string& name, std::string_view prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}
