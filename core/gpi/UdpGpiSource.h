#pragma once

#include "EventLineHub.h"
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

// What a port's datagrams speak: our text (GpiDatagram.h) or OSC.
enum class NetworkProtocol { Text, Osc };

// False when the name is not a well-formed udp (osc) line name.
bool ParseUdpLineSpec(const std::string& spec, UdpLineSpec* out);
bool ParseOscLineSpec(const std::string& spec, UdpLineSpec* out);

// Lines named "udp:<port>/<line>" (listening on 127.0.0.1) or
// "udp:<address>:<port>/<line>". All lines of one address and port share one
// socket, read on a thread of its own as datagrams arrive, so neither a busy
// user interface nor a flood on one line costs another line an event. The
// lines are timed (ITimedGpiLine): every event is stamped when it is taken from
// the socket. Null, with the reason in words in `error` when given, when the
// name is malformed or the port cannot be bound.
std::unique_ptr<IGpiLine> OpenUdpGpiLine(const std::string& spec, std::string* error = nullptr);

// Lines named "osc:<port>/<address>" or "osc:<address>:<port>/<address>": the
// same, for OSC messages to the OSC address (OscDatagram.h). A port takes
// udp: lines or osc: lines, not both.
std::unique_ptr<IGpiLine> OpenOscGpiLine(const std::string& spec, std::string* error = nullptr);
