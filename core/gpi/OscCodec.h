#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// OSC 1.0 messages as the lines and the cues need them, read and written by
// the program itself on every platform. Every length is checked before what
// it covers is read, and nothing is allocated in proportion to a length field
// (a blob's size is only compared with the bytes that are there).
//
// The type tags read: i f s b h t d S c r m T F N I. A message must be
// exactly its parts: the address and the type tag string (',' first) each
// terminated and zero-padded to a multiple of 4, then every argument its tag
// names, and no byte after the last.

// The first argument of a message, as far as the lines need it.
struct OscArgument {
    char type = 0;     // its type tag; 0: the message has no argument
    double number = 0; // the value of an i, h, f or d
};

struct OscMessage {
    std::string address; // as sent ("/lane/1"); not checked for OSC's address rules
    std::string types;   // the type tags after ',' ("if"; "" for none)
    OscArgument first;
};

// Reads the one message `data` holds (not a bundle); false when it is
// malformed or names a type tag this reader does not know.
bool ReadOscMessage(const char* data, std::size_t size, OscMessage* message);

// The big-endian 32-bit number at `p`, as OSC writes every number and size.
uint32_t OscUint32(const char* p);

// Whether `data` is a bundle: it starts with "#bundle" and its terminator.
bool IsOscBundle(const char* data, std::size_t size);

// A message to `address` with 32-bit integer arguments (type i), as it goes
// into a datagram.
std::string WriteOscMessage(const std::string& address, const std::vector<int32_t>& arguments);
