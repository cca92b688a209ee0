#pragma once

// The platform's socket headers, and what both socket implementations of the
// udp lines share: turning address text into a socket address.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>
#include <string>

// `address` (IPv4 or IPv6 text) and `port` as a socket address of `*length`
// bytes; false when the text is no IPv4 or IPv6 address.
bool SocketAddress(const std::string& address, uint16_t port, sockaddr_storage* out, int* length);
