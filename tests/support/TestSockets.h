#pragma once

// The few socket and process calls the tests make, on POSIX and on Winsock
// alike.

// Under AddressSanitizer the resident size is mostly the sanitizer's own (its
// shadow memory and the quarantine that keeps freed blocks for a while), not
// the program's: memory bounds are checked in the normal build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeIsTheProgramsOwn = false;
#else
constexpr bool kResidentSizeIsTheProgramsOwn = true;
#endif
#else
constexpr bool kResidentSizeIsTheProgramsOwn = true;
#endif

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <psapi.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

inline int CloseSocket(SOCKET s) {
    return closesocket(s);
}
inline int poll(pollfd* fds, unsigned long count, int ms) {
    return WSAPoll(fds, count, ms);
}
inline void SetNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
// Windows has no per-process limit of open sockets to raise.
inline void RaiseOpenFileLimit() {}
inline long ResidentKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? static_cast<long>(counters.WorkingSetSize / 1024)
               : 0;
}
// Winsock works only once started; a test binary starts it once, for good.
inline const bool kWinsockStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

inline int CloseSocket(int s) {
    return close(s);
}
inline void SetNonBlocking(int s) {
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
}
// Both ends of every connection of a test may live in its process.
inline void RaiseOpenFileLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> value)
            return value;
    return 0;
}
#endif

#include <cstdint>

// A loopback port nothing uses now, of a SOCK_STREAM or SOCK_DGRAM socket (0
// when none could be had).
inline uint16_t FreeLoopbackPort(int type) {
    const auto s = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    CloseSocket(s);
    return bound ? ntohs(address.sin_port) : 0;
}
