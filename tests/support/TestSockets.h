#pragma once

// The few socket calls the tests make, on POSIX and on Winsock alike.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

inline int CloseSocket(SOCKET s) {
    return closesocket(s);
}
// Winsock works only once started; a test binary starts it once, for good.
inline const bool kWinsockStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline int CloseSocket(int s) {
    return close(s);
}
#endif
