/*
 * Sends one datagram for each cue to a target that Open resolves once and keeps with its socket.
 * LastLap and Finish build text or OSC bytes, depending on the prefix Open saw, and pass them to
 * Send, which drops them while no socket is open. A failed send leaves a message that TakeFailure
 * hands over and clears; further failures in a row add none until a send succeeds.
 */
#include "CueNotifier.h"

#include "OscDatagram.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle NO_SOCKET = INVALID_SOCKET;
#else
using SocketHandle = int;
constexpr SocketHandle NO_SOCKET = -1;
#endif

// Owns the handle and, on Windows, one WSAStartup, so an early return from Open releases whatever
// was acquired by then.
struct CueNotifier::Socket {
    SocketHandle handle = NO_SOCKET;
    sockaddr_storage to{};
    socklen_t length = 0;
#ifdef _WIN32
    bool started = false;
#endif
    ~Socket() {
#ifdef _WIN32
        // The socket is closed first, because WSACleanup ends the library it belongs to.
        if (handle != NO_SOCKET)
            closesocket(handle);
        if (started)
            WSACleanup();
#else
        if (handle != NO_SOCKET)
            close(handle);
#endif
    }
};

namespace {
std::string SocketError() {
#ifdef _WIN32
    return "error " + std::to_string(WSAGetLastError());
#else
    return std::strerror(errno);
#endif
}
} // namespace

CueNotifier::CueNotifier() = default;
CueNotifier::~CueNotifier() = default;

bool CueNotifier::Open(const std::string& target, std::string* why) {
    m_socket.reset();
    m_osc = target.rfind("osc:", 0) == 0;
    // Searched from the end, since a bracketed IPv6 host has colons of its own.
    const size_t colon = target.rfind(':');
    if (target.size() < 5 || colon <= 4 || colon == std::string::npos) {
        *why = "\"" + target + "\" is not udp:<host>:<port> or osc:<host>:<port>";
        return false;
    }
    // Both prefixes take four characters. In "udp:desk:7400" the last colon is at 8, so the host
    // is the four characters from 4 and the port starts at 9.
    std::string host = target.substr(4, colon - 4);
    const std::string port = target.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Made before the lookup, because on Windows getaddrinfo needs WSAStartup to have run.
    auto socket = std::make_unique<Socket>();
#ifdef _WIN32
    WSADATA data;
    socket->started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
    // A name is taken as its IPv4 address where it has one ("localhost" is
    // often ::1 first, and equipment listens on IPv4), else its IPv6 one.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (error != 0 || !found) {
        hints.ai_family = AF_INET6;
        error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    }
    if (error != 0 || !found) {
        *why = "the host \"" + host + "\" can't be found (" + gai_strerror(error) + ")";
        return false;
    }
    socket->handle = ::socket(found->ai_family, SOCK_DGRAM, IPPROTO_UDP);
    if (socket->handle == NO_SOCKET) {
        *why = "no socket to send from (" + SocketError() + ")";
        freeaddrinfo(found);
        return false;
    }
    // Copied out, as freeaddrinfo releases the address it came from.
    std::memcpy(&socket->to, found->ai_addr, found->ai_addrlen);
    socket->length = static_cast<socklen_t>(found->ai_addrlen);
    freeaddrinfo(found);
#ifdef _WIN32
    u_long nonBlocking = 1;
    ioctlsocket(socket->handle, FIONBIO, &nonBlocking);
#endif
    // Set only after every step has worked, so IsOpen never reports a half-made socket.
    m_socket = std::move(socket);
    return true;
}

bool CueNotifier::IsOpen() const {
    return m_socket != nullptr;
}

void CueNotifier::LastLap(int team) {
    Send(m_osc ? OscMessageBytes("/zentrel/lastlap", {team}) : "lastlap " + std::to_string(team));
}

void CueNotifier::Finish(int team, int place) {
    Send(m_osc ? OscMessageBytes("/zentrel/finish", {team, place})
               : "finish " + std::to_string(team) + " " + std::to_string(place));
}

void CueNotifier::Send(const std::string& datagram) {
    if (!m_socket || datagram.empty())
        return;
#ifdef _WIN32
    const int sent = sendto(m_socket->handle, datagram.data(), static_cast<int>(datagram.size()), 0,
                            reinterpret_cast<const sockaddr*>(&m_socket->to), m_socket->length);
#else
    const ssize_t sent = sendto(m_socket->handle, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&m_socket->to), m_socket->length);
#endif
    if (sent >= 0) {
        m_failed = false;
        return;
    }
    if (!m_failed)
        m_failure = "A notice could not be sent: " + SocketError();
    m_failed = true;
}

std::string CueNotifier::TakeFailure() {
    std::string failure;
    failure.swap(m_failure);
    return failure;
}
