/*
 * Turns address text into a socket address, trying IPv4 and then IPv6, and turns it back into the
 * system's own spelling. Both functions accept the same texts, since the second parses through the
 * first.
 */
#include "SocketAddress.h"

#include "UdpReceiver.h"

#include <cstring>

bool SocketAddress(const std::string& address, uint16_t port, sockaddr_storage* out, int* length) {
    // Fields not set below, such as the IPv6 scope, stay zero.
    std::memset(out, 0, sizeof *out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof *v4;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *length = sizeof *v6;
        return true;
    }
    return false;
}

bool NormalUdpAddress(const std::string& text, std::string* normal) {
    sockaddr_storage address;
    int length = 0;
    // The port plays no part here, so 0 will do.
    if (!SocketAddress(text, 0, &address, &length))
        return false;
    char buffer[INET6_ADDRSTRLEN] = "";
    const void* raw =
        address.ss_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr)
            : &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
    // Different spellings come out alike: "0:0:0:0:0:0:0:1" becomes "::1".
    inet_ntop(address.ss_family, raw, buffer, sizeof buffer);
    *normal = buffer;
    return true;
}
