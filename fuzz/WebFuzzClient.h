#pragma once
// What the web fuzz targets share: one server for the whole run, and a client
// connection that sends its bytes, ends its side and reads until the server
// closes (a server that keeps a finished client fails the run by its timeout).
#include "BoardWebView.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline BoardWebView& FuzzServer() {
    static BoardWebView* web = [] {
        auto* w = new BoardWebView;
        for (int port = 47000; port < 47100; ++port) {
            std::string error;
            if (w->Listen(std::to_string(port), &error)) {
                std::vector<uint32_t> pixels(208 * 104, 0xFF000000u);
                BoardState state{true, 3, 7, {1, 2, 3, 0, 0, 0}, {}};
                w->Publish(pixels.data(), nullptr, state);
                return w;
            }
        }
        std::abort();
    }();
    return *web;
}

inline int FuzzConnect() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(FuzzServer().Port());
    // libFuzzer's timer signal may interrupt the connect, which then goes on
    // by itself.
    int result = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (result != 0 && errno == EINTR) {
        pollfd p{fd, POLLOUT, 0};
        while (poll(&p, 1, 20000) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        result = error == 0 ? 0 : -1;
    }
    if (result != 0) {
        std::perror("connect");
        std::abort();
    }
    return fd;
}

inline void FuzzSend(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the server closed: fine
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Reads until the server closes; everything it sends is taken.
inline std::string FuzzDrain(int fd, int untilBytes = -1) {
    std::string all;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            std::fprintf(stderr, "the server kept a finished client\n");
            std::abort();
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<std::size_t>(n));
        if (untilBytes >= 0 && all.size() >= static_cast<std::size_t>(untilBytes))
            return all;
    }
}
