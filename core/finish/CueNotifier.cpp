/*
 * Sends short datagrams about last laps and finishes to one target, without making the caller wait
 * for the network. Open splits the target and either connects a channel at once or starts a thread
 * that looks the host up; cues sent until then queue in the channel. The channel is shared by the
 * notifier and that thread, and its mutex guards the state, the queue and the failure text.
 * Failures are kept as text until TakeFailure collects them.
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
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#ifdef _WIN32
using SocketHandle = SOCKET;
constexpr SocketHandle NO_SOCKET = INVALID_SOCKET;
#else
using SocketHandle = int;
constexpr SocketHandle NO_SOCKET = -1;
#endif

namespace {
// Reads the error of the last socket call, so it has to run before another call can change it.
std::string SocketError() {
#ifdef _WIN32
    return "error " + std::to_string(WSAGetLastError());
#else
    return std::strerror(errno);
#endif
}

// getaddrinfo for IPv4, then IPv6: a name is taken as its IPv4 address where
// it has one ("localhost" is often ::1 first, and equipment listens on IPv4).
// With `numeric` only an address written as numbers is taken, and nothing is
// asked of the network.
bool AddressOf(const std::string& host, const std::string& port, bool numeric,
               CueNotifier::Address* found, std::string* why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    // Overwritten by each family tried, so when both fail the message gives the reason of the IPv6
    // lookup.
    int error = 0;
    for (const int family : {AF_INET, AF_INET6}) {
        hints.ai_family = family;
        addrinfo* list = nullptr;
        error = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        if (error == 0 && list) {
            const bool fits = list->ai_addrlen <= sizeof found->bytes;
            if (fits) {
                std::memcpy(found->bytes, list->ai_addr, list->ai_addrlen);
                found->length = static_cast<int>(list->ai_addrlen);
                found->family = list->ai_family;
            }
            freeaddrinfo(list);
            if (fits)
                return true;
        }
    }
    *why = "the host \"" + host + "\" can't be found (" + gai_strerror(error) + ")";
    return false;
}
} // namespace

// The socket and the cues, shared by the notifier and a lookup that may
// outlive it (a resolver that never returns keeps only this alive).
struct CueNotifier::Channel {
    enum class State { Looking, Ready, Failed };

    // Guards the fields below; the methods ending in Locked expect the caller to hold it, and
    // taking it again there would deadlock.
    std::mutex mutex;
    State state = State::Looking;
    SocketHandle handle = NO_SOCKET;
    Address to;
    std::deque<std::string> waiting; // cues sent while the host was looked up
    std::string failure;             // to be told
    bool failed = false;             // the last send failed and was told
    std::function<void()> wake;      // cleared when the notifier goes
#ifdef _WIN32
    bool started = false;
    Channel() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
#endif
    // Runs when the last owner lets go, which may be the lookup's thread long after the notifier
    // went. The socket is closed before Winsock is given back.
    ~Channel() {
#ifdef _WIN32
        if (handle != NO_SOCKET)
            closesocket(handle);
        if (started)
            WSACleanup();
#else
        if (handle != NO_SOCKET)
            close(handle);
#endif
    }

    // Under the mutex: the address is known.
    bool ConnectLocked(const Address& address, std::string* why) {
        handle = ::socket(address.family, SOCK_DGRAM, IPPROTO_UDP);
        if (handle == NO_SOCKET) {
            *why = "no socket to send from (" + SocketError() + ")";
            return false;
        }
#ifdef _WIN32
        u_long nonBlocking = 1;
        // Does for Windows what MSG_DONTWAIT does in the other branch: a full send buffer fails
        // the send instead of blocking it.
        ioctlsocket(handle, FIONBIO, &nonBlocking);
#endif
        to = address;
        state = State::Ready;
        return true;
    }

    void SendLocked(const std::string& datagram) {
        if (state == State::Looking) {
            if (waiting.size() < static_cast<size_t>(WAITING_MAX))
                waiting.push_back(datagram);
            return;
        }
        if (state != State::Ready)
            return;
        const auto* address = reinterpret_cast<const sockaddr*>(to.bytes);
#ifdef _WIN32
        const int sent = sendto(handle, datagram.data(), static_cast<int>(datagram.size()), 0,
                                address, to.length);
#else
        const ssize_t sent = sendto(handle, datagram.data(), datagram.size(), MSG_DONTWAIT, address,
                                    static_cast<socklen_t>(to.length));
#endif
        if (sent >= 0) {
            failed = false;
            return;
        }
        // Only the first of a row of failures is noted; a send that works clears `failed`, so the
        // next failure is told again.
        if (!failed)
            failure = "A notice could not be sent: " + SocketError();
        failed = true;
    }

    // The lookup's thread: the answer, and the cues that waited for it.
    void Found(bool ok, const Address& address, std::string why, const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex);
        if (ok && ConnectLocked(address, &why)) {
            std::deque<std::string> cues;
            // The state is Ready by now, so SendLocked sends these instead of queueing them again.
            // The lock is held throughout, so a cue raised meanwhile goes out after them.
            cues.swap(waiting);
            for (const std::string& cue : cues)
                SendLocked(cue);
        } else {
            state = State::Failed;
            waiting.clear();
            failure = "notify=" + target + ": " + why + ": nothing is sent";
        }
        // Called with the mutex held: `wake` must not call back into the notifier on this thread,
        // only signal another one to ask for the failure.
        if (!failure.empty() && wake)
            wake();
    }
};

bool CueNotifier::SystemResolver(const std::string& host, const std::string& port, Address* found,
                                 std::string* why) {
    return AddressOf(host, port, false, found, why);
}

CueNotifier::CueNotifier(Resolver resolver) : m_resolver(std::move(resolver)) {}

CueNotifier::~CueNotifier() {
    if (m_channel) {
        // Taking the lock waits for a `wake` already running; once it is cleared, a late lookup
        // can't call into an owner that is gone.
        std::lock_guard<std::mutex> lock(m_channel->mutex);
        m_channel->wake = nullptr;
    }
}

bool CueNotifier::Open(const std::string& target, std::string* why, Lookup lookup,
                       std::function<void()> wake) {
    if (m_channel) {
        std::lock_guard<std::mutex> lock(m_channel->mutex);
        m_channel->wake = nullptr;
    }
    m_channel.reset();
    m_osc = target.rfind("osc:", 0) == 0;
    // The last colon starts the port, so an IPv6 host keeps its own: "udp:[::1]:7400" gives
    // "[::1]", then "::1" without brackets, and 7400.
    const size_t colon = target.rfind(':');
    if (target.size() < 5 || colon <= 4 || colon == std::string::npos) {
        *why = "\"" + target + "\" is not udp:<host>:<port> or osc:<host>:<port>";
        return false;
    }
    std::string host = target.substr(4, colon - 4);
    const std::string port = target.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Made before the first lookup because on Windows its constructor starts Winsock, which
    // getaddrinfo needs.
    auto channel = std::make_shared<Channel>();
    Address address;
    std::string ignored;
    const bool numeric = AddressOf(host, port, true, &address, &ignored);
    if (numeric || lookup == Lookup::Now) {
        if (!numeric && !m_resolver(host, port, &address, why))
            return false;
        std::lock_guard<std::mutex> lock(channel->mutex);
        if (!channel->ConnectLocked(address, why))
            return false;
        m_channel = std::move(channel);
        return true;
    }
    channel->wake = std::move(wake);
    m_channel = channel;
    // Detached: a lookup that never returns must not hold up the program's
    // exit; it keeps the channel alive, not the notifier.
    std::thread([channel, resolver = m_resolver, host, port, target] {
        // The thread works on its own copies, the resolver included, and touches nothing of the
        // notifier.
        Address found;
        std::string why;
        const bool ok = resolver(host, port, &found, &why);
        channel->Found(ok, found, why, target);
    }).detach();
    return true;
}

bool CueNotifier::IsOpen() const {
    if (!m_channel)
        return false;
    std::lock_guard<std::mutex> lock(m_channel->mutex);
    return m_channel->state != Channel::State::Failed;
}

void CueNotifier::LastLap(int team) {
    Send(m_osc ? OscMessageBytes("/zentrel/lastlap", {team}) : "lastlap " + std::to_string(team));
}

void CueNotifier::Finish(int team, int place) {
    Send(m_osc ? OscMessageBytes("/zentrel/finish", {team, place})
               : "finish " + std::to_string(team) + " " + std::to_string(place));
}

void CueNotifier::Send(const std::string& datagram) {
    if (!m_channel || datagram.empty())
        return;
    std::lock_guard<std::mutex> lock(m_channel->mutex);
    m_channel->SendLocked(datagram);
}

std::string CueNotifier::TakeFailure() {
    std::string failure;
    if (!m_channel)
        return failure;
    std::lock_guard<std::mutex> lock(m_channel->mutex);
    // `failed` stays as it is, so taking the text does not make the same row of failures be told
    // twice.
    failure.swap(m_channel->failure);
    return failure;
}
