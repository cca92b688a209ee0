#include "UdpReceiver.h"

#include "SocketAddress.h"
#include "TickClock.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

// Room for a burst of a second or more at a flood's rate, should this thread be
// held up; the kernel caps it at its own limit (net.core.rmem_max).
constexpr int RECEIVE_BUFFER_BYTES = 8 << 20;

std::string BindError(int error, const std::string& address, uint16_t port) {
    switch (error) {
    case EADDRINUSE:
        return "port " + std::to_string(port) + " is in use";
    case EADDRNOTAVAIL:
        return "address " + address + " is not one of this machine's";
    case EACCES:
        return "no permission to use port " + std::to_string(port);
    default:
        return std::strerror(error);
    }
}

#ifdef __linux__
// The kernel stamps each datagram on the wall clock as it arrives; the guard
// counts on SystemTickCount's steady clock. The two are read together to turn
// one into the other. A stamp that is not plausible (the wall clock was set
// meanwhile) is taken as now.
uint32_t ArrivalTick(const msghdr& message, uint32_t now, int64_t wallNowNs) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&message), c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        const int64_t agoNs =
            wallNowNs - (static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec);
        constexpr int64_t MAX_AGO_NS = int64_t(60) * 1000000000;
        if (agoNs < 0 || agoNs > MAX_AGO_NS)
            return now;
        return now - static_cast<uint32_t>(agoNs / 1000000);
    }
    return now;
}

int64_t WallNowNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
#endif

} // namespace

UdpReceiver::UdpReceiver() {
    if (pipe(m_wake) == 0)
        for (int fd : m_wake)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
}

UdpReceiver::~UdpReceiver() {
    for (int fd : {m_socket, m_wake[0], m_wake[1]})
        if (fd >= 0)
            close(fd);
}

bool UdpReceiver::Bind(const std::string& address, uint16_t port, std::string* error) {
    sockaddr_storage where;
    int length = 0;
    if (!SocketAddress(address, port, &where, &length)) {
        *error = "\"" + address + "\" is not an IPv4 or IPv6 address";
        return false;
    }
    if (m_wake[0] < 0) {
        *error = std::strerror(errno);
        return false;
    }
    m_socket = socket(where.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        *error = std::strerror(errno);
        return false;
    }
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER_BYTES, sizeof RECEIVE_BUFFER_BYTES);
#ifdef __linux__
    // Each datagram's arrival time from the kernel (without it, the time it is read).
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
#endif
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&where), static_cast<socklen_t>(length)) != 0) {
        *error = BindError(errno, address, port);
        close(m_socket);
        m_socket = -1;
        return false;
    }
    return true;
}

bool UdpReceiver::Receive(UdpBatch& batch) {
    batch.count = 0;
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0)
        if (errno != EINTR)
            return false;
    if (fds[1].revents != 0)
        return false;
#ifdef __linux__
    // All waiting datagrams in one call, up to a batch.
    mmsghdr messages[UdpBatch::MAX];
    iovec parts[UdpBatch::MAX];
    alignas(cmsghdr) char control[UdpBatch::MAX][CMSG_SPACE(sizeof(timespec))];
    std::memset(messages, 0, sizeof messages);
    for (int i = 0; i < UdpBatch::MAX; ++i) {
        parts[i] = {batch.data[i], sizeof batch.data[i]};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = control[i];
        messages[i].msg_hdr.msg_controllen = sizeof control[i];
    }
    const int n = recvmmsg(m_socket, messages, UdpBatch::MAX, MSG_DONTWAIT, nullptr);
    const uint32_t now = SystemTickCount();
    const int64_t wallNowNs = WallNowNs();
    for (int i = 0; i < n; ++i) {
        const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        batch.size[i] = cut ? sizeof batch.data[i] : messages[i].msg_len;
        batch.tick[i] = ArrivalTick(messages[i].msg_hdr, now, wallNowNs);
    }
    batch.count = n > 0 ? n : 0;
#else
    const uint32_t now = SystemTickCount();
    while (batch.count < UdpBatch::MAX) {
        const ssize_t n =
            recv(m_socket, batch.data[batch.count], sizeof batch.data[0], MSG_DONTWAIT);
        if (n < 0)
            break;
        batch.tick[batch.count] = now;
        batch.size[batch.count++] = static_cast<std::size_t>(n);
    }
#endif
    return true;
}

void UdpReceiver::Stop() {
    const char byte = 1;
    if (m_wake[1] >= 0)
        (void)!write(m_wake[1], &byte, 1);
}
