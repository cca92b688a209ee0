#include "UdpReceiver.h"

#include "SocketAddress.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    std::memset(messages, 0, sizeof messages);
    for (int i = 0; i < UdpBatch::MAX; ++i) {
        parts[i] = {batch.data[i], sizeof batch.data[i]};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = recvmmsg(m_socket, messages, UdpBatch::MAX, MSG_DONTWAIT, nullptr);
    for (int i = 0; i < n; ++i) {
        const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        batch.size[i] = cut ? sizeof batch.data[i] : messages[i].msg_len;
    }
    batch.count = n > 0 ? n : 0;
#else
    while (batch.count < UdpBatch::MAX) {
        const ssize_t n =
            recv(m_socket, batch.data[batch.count], sizeof batch.data[0], MSG_DONTWAIT);
        if (n < 0)
            break;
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
