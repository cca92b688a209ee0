#include "UdpReceiver.h"

#include "TickClock.h"

#include "SocketAddress.h"

#include <mswsock.h>

#include <cstring>

namespace {

// Room for a burst of a second or more at a flood's rate, should this thread be
// held up.
constexpr int RECEIVE_BUFFER_BYTES = 8 << 20;

std::string SystemText(int error) {
    char text[512] = "";
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string out(text, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

std::string BindError(int error, const std::string& address, uint16_t port) {
    switch (error) {
    case WSAEADDRINUSE:
        return "port " + std::to_string(port) + " is in use";
    case WSAEADDRNOTAVAIL:
        return "address " + address + " is not one of this machine's";
    case WSAEACCES:
        return "no permission to use port " + std::to_string(port);
    default:
        return SystemText(error);
    }
}

} // namespace

UdpReceiver::UdpReceiver() {
    WSADATA data;
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_readable = WSACreateEvent();
    m_stop = WSACreateEvent();
}

UdpReceiver::~UdpReceiver() {
    if (m_socket != INVALID_SOCKET)
        closesocket(m_socket);
    for (void* event : {m_readable, m_stop})
        if (event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
    if (m_started)
        WSACleanup();
}

bool UdpReceiver::Bind(const std::string& address, uint16_t port, std::string* error) {
    sockaddr_storage where;
    int length = 0;
    if (!SocketAddress(address, port, &where, &length)) {
        *error = "\"" + address + "\" is not an IPv4 or IPv6 address";
        return false;
    }
    if (!m_started || m_readable == WSA_INVALID_EVENT || m_stop == WSA_INVALID_EVENT) {
        *error = SystemText(WSAGetLastError());
        return false;
    }
    const SOCKET s = WSASocketW(where.ss_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *error = SystemText(WSAGetLastError());
        return false;
    }
    // As on Linux, an IPv6 socket also takes IPv4 (as ::ffff:a.b.c.d), so a
    // v4-mapped address in config.ini means the same on both.
    if (where.ss_family == AF_INET6) {
        const DWORD v6only = 0;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6only),
                   sizeof v6only);
    }
    // No other program may bind the same port and take the datagrams.
    const BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&RECEIVE_BUFFER_BYTES),
               sizeof RECEIVE_BUFFER_BYTES);
    if (bind(s, reinterpret_cast<sockaddr*>(&where), length) != 0) {
        *error = BindError(WSAGetLastError(), address, port);
        closesocket(s);
        return false;
    }
    // A datagram sent from here to a closed port makes Windows fail the next
    // receive with WSAECONNRESET; a reader of datagrams has no use for that.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    // Also makes the socket non-blocking.
    if (WSAEventSelect(s, m_readable, FD_READ) != 0) {
        *error = SystemText(WSAGetLastError());
        closesocket(s);
        return false;
    }
    m_socket = s;
    return true;
}

bool UdpReceiver::Receive(UdpBatch& batch) {
    batch.count = 0;
    for (;;) {
        WSAEVENT events[2] = {m_stop, m_readable};
        const DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
        if (which != WSA_WAIT_EVENT_0 + 1)
            return false; // stopped, or the wait itself failed
        WSAResetEvent(m_readable);
        while (batch.count < UdpBatch::MAX) {
            const int n = recv(m_socket, batch.data[batch.count], sizeof batch.data[0], 0);
            if (n >= 0) {
                batch.size[batch.count++] = static_cast<std::size_t>(n);
                continue;
            }
            const int error = WSAGetLastError();
            if (error == WSAEMSGSIZE) { // longer than any datagram of ours: marked, ignored
                batch.size[batch.count++] = sizeof batch.data[0];
                continue;
            }
            if (error != WSAEWOULDBLOCK && error != WSAECONNRESET)
                return batch.count > 0;
            break;
        }
        // Windows gives no receive time here: the moment they were read.
        const uint32_t now = SystemTickCount();
        for (int i = 0; i < batch.count; ++i)
            batch.tick[i] = now;
        // A full batch may leave datagrams waiting: the event must say so again.
        if (batch.count == UdpBatch::MAX)
            WSASetEvent(m_readable);
        if (batch.count > 0)
            return true;
    }
}

void UdpReceiver::Stop() {
    if (m_stop != WSA_INVALID_EVENT)
        WSASetEvent(m_stop);
}
