#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Network GPI events. A datagram holds one or more events separated by newlines:
//   <line>        a pulse: one closing and one opening event
//   <line> close  a closing event
//   <line> open   an opening event
// Line names are 1 to 64 characters of letters, digits, '-', '_' and '.'.
enum class GpiEvent { Pulse, Close, Open };

constexpr std::size_t GPI_DATAGRAM_MAX = 4096;

bool IsValidGpiLineName(const std::string& name);

// True when `address` may name an OSC line: "/" and then up to 254 printable
// characters, none of the pattern characters ( #*,?[]{} ).
bool IsValidOscAddress(const std::string& address);

// Calls `onEvent` for every well-formed event of the datagram; anything else is
// skipped. A datagram over GPI_DATAGRAM_MAX bytes is ignored as a whole.
void ParseGpiDatagram(const char* data, std::size_t size,
                      const std::function<void(const std::string& line, GpiEvent)>& onEvent);
