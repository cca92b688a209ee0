#pragma once

#include "IGpiManager.h"

#include <memory>
#include <string>

// Lines named "udp:<port>/<line>" (listening on 127.0.0.1) or
// "udp:<address>:<port>/<line>". All lines of one address and port share one
// socket. Null when the name is malformed or the port cannot be bound.
std::unique_ptr<IGpiLine> OpenUdpGpiLine(const std::string& spec);

// Datagrams taken from a socket by one ReadLine at most: a flood cannot stall the
// user interface, and what is left waits in the socket's buffer for the next read.
constexpr int UDP_DATAGRAMS_PER_READ = 64;
