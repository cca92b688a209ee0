#pragma once

#include "IGpiManager.h"

#include <cstdint>
#include <memory>
#include <string>

// A udp line name taken apart: the address to listen on (127.0.0.1 unless the
// name gives one), the port and the line.
struct UdpLineSpec {
    std::string address;
    uint16_t port = 0;
    std::string line;
};

// False when the name is not a well-formed udp line name.
bool ParseUdpLineSpec(const std::string& spec, UdpLineSpec* out);

// Lines named "udp:<port>/<line>" (listening on 127.0.0.1) or
// "udp:<address>:<port>/<line>". All lines of one address and port share one
// socket. Null when the name is malformed or the port cannot be bound.
std::unique_ptr<IGpiLine> OpenUdpGpiLine(const std::string& spec);

// Sockets are drained by the event loop as datagrams arrive, between runs too, so
// a line's counts hold every event received before the read that returns them.
// One turn of the event loop takes at most this many datagrams from a socket: a
// flood cannot stall the user interface, and the socket is read again on the
// next turn.
constexpr int UDP_DATAGRAMS_PER_TURN = 256;
