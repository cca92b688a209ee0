#pragma once

#include "GpiDatagram.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Datagrams taken from a socket in one go.
struct UdpBatch {
    static constexpr int MAX = 64;
    // One byte more than a datagram of ours may have: a longer one is marked by
    // a size over GPI_DATAGRAM_MAX and ignored.
    char data[MAX][GPI_DATAGRAM_MAX + 1];
    std::size_t size[MAX];
    // When each arrived, on SystemTickCount's clock: the kernel's receive time
    // on Linux, so that datagrams that waited while the program was held up
    // keep their spacing; elsewhere the moment they were read.
    uint32_t tick[MAX];
    int count = 0;
};

// A bound udp socket read by one thread, which another thread can wake for good.
// The platform's sockets live behind this, so the udp lines build everywhere.
class UdpReceiver {
public:
    UdpReceiver();
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // Binds to `address` (IPv4 or IPv6 text) and `port`. False, with the reason
    // in words, when it cannot.
    bool Bind(const std::string& address, uint16_t port, std::string* error);

    // Waits for datagrams and takes up to UdpBatch::MAX of them. False once
    // Stop() was called.
    bool Receive(UdpBatch& batch);

    // Makes a waiting or later Receive() return false; any thread may call it.
    void Stop();

private:
#ifdef _WIN32
    std::uintptr_t m_socket = ~std::uintptr_t(0); // SOCKET
    void* m_readable = nullptr;                   // event set by the socket
    void* m_stop = nullptr;                       // event set by Stop()
    bool m_started = false;                       // Winsock started for this receiver
#else
    int m_socket = -1;
    int m_wake[2] = {-1, -1};
#endif
};

// The address in the form the system prints it ("127.0.0.1", "::1"); false when
// the text is no IPv4 or IPv6 address.
bool NormalUdpAddress(const std::string& text, std::string* normal);
