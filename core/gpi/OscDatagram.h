#pragma once

#include "GpiDatagram.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// OSC lines: a line is an OSC address ("/lane/1"). What a message to it means:
//   no argument, an impulse (I) or nil (N)   a pulse
//   a number (i, h, f, d): not 0             a closing, 0 an opening
//   true (T) / false (F)                     a closing / an opening
// so a tablet's push button (1.0 on press, 0.0 on release) is a contact.
// Messages whose first argument is anything else (a string, a blob) are
// ignored. A bundle is taken message by message, when it arrives (its time tag
// is not waited for).

// Calls `onEvent` for every message of the datagram (a message or a bundle)
// that means an event; malformed datagrams and parts are skipped. A datagram
// over GPI_DATAGRAM_MAX bytes is ignored as a whole.
void ParseOscDatagram(const char* data, std::size_t size,
                      const std::function<void(const std::string& address, GpiEvent)>& onEvent);

// An OSC message to `address` with 32-bit integer arguments (type i), as it
// goes into a datagram; empty without OSC in this build.
std::string OscMessageBytes(const std::string& address, const std::vector<int32_t>& arguments);
