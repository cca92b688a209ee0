#include "MqttLink.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int KEEPALIVE_S = 10;
// lazyReads: acknowledgements are read at most this long after a message.
constexpr auto ACKS_READ_LATER = std::chrono::milliseconds(100);
// A broker that is away is tried again this often, sooner the first times.
constexpr int RETRY_MS[] = {250, 500, 1000, 2000};

// Wakes the link's thread out of its wait for the socket: a pipe, or on
// Windows (whose select takes sockets only) a UDP socket that sends to itself.
class WakeSignal {
public:
    bool Open() {
#ifdef _WIN32
        m_read = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (m_read == INVALID_SOCKET)
            return false;
        sockaddr_in here{};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof here;
        if (bind(m_read, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 ||
            getsockname(m_read, reinterpret_cast<sockaddr*>(&here), &length) != 0 ||
            connect(m_read, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0)
            return false;
        u_long on = 1;
        ioctlsocket(m_read, FIONBIO, &on);
        return true;
#else
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_read = fds[0];
        m_write = fds[1];
        fcntl(m_read, F_SETFL, O_NONBLOCK);
        fcntl(m_write, F_SETFL, O_NONBLOCK);
        return true;
#endif
    }
    ~WakeSignal() {
#ifdef _WIN32
        if (m_read != INVALID_SOCKET)
            closesocket(m_read);
#else
        if (m_read >= 0)
            close(m_read);
        if (m_write >= 0)
            close(m_write);
#endif
    }
    void Raise() {
        const char byte = 1;
#ifdef _WIN32
        send(m_read, &byte, 1, 0);
#else
        if (write(m_write, &byte, 1) < 0) {
            // full: a wake is pending already
        }
#endif
    }
    void Drain() {
        char bytes[64];
#ifdef _WIN32
        while (recv(m_read, bytes, sizeof bytes, 0) > 0) {
        }
#else
        // A short read has emptied the pipe: no second read to learn it.
        while (read(m_read, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
        }
#endif
    }
#ifdef _WIN32
    SOCKET Fd() const {
        return m_read;
    }

private:
    SOCKET m_read = INVALID_SOCKET;
#else
    int Fd() const {
        return m_read;
    }

private:
    int m_read = -1;
    int m_write = -1;
#endif
};

void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
#ifdef _WIN32
        return "error " + std::to_string(WSAGetLastError());
#else
        return std::strerror(errno);
#endif
    }
    if (rc == MOSQ_ERR_EAI)
        return "the host can't be found";
    if (rc == MOSQ_ERR_CONN_LOST)
        return "the connection was lost";
    if (rc == MOSQ_ERR_TLS)
        return "TLS failed (is the broker's key signed by the CA given?)";
    return mosquitto_strerror(rc);
}

} // namespace

struct MqttLink::Shared {
    std::function<void()> wake;
    MqttLink::Options options;
    WakeSignal signal;

    mutable std::mutex mutex;
    std::condition_variable ended;
    std::deque<Message> outbox;
    std::optional<Message> latest;
    // The last of them sent: sent again on each new connection (a QoS 0
    // message the broker may not have had when the connection broke).
    std::optional<Message> latestSent;
    bool latestAgain = false;
    std::vector<Message> received;
    // Become: the will and subscriptions for the next connection, made now.
    bool becoming = false;
    std::optional<Message> nextWill;
    std::vector<std::string> nextSubscriptions;
    Status status;
    bool started = false;
    bool stopping = false;
    bool done = false;
    Clock::time_point stopBy;

    // The link thread's own.
    mosquitto* mosq = nullptr;
    bool connected = false;     // the broker said yes to this connection
    int64_t connection = 0;     // this connection's number
    bool released = false;      // its hello came back: what waits may go (guarded by mutex)
    std::set<int> handed;       // the QoS 1 messages handed to libmosquitto, not acknowledged
    Clock::time_point lastSent; // the last of them
    std::string connackWhy;

    void SetStatus(State state, const std::string& why) {
        bool changed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            changed = status.state != state || status.why != why;
            status.state = state;
            status.why = why;
        }
        if (changed)
            Wake();
    }
    void Wake() {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(mutex);
            call = wake;
        }
        if (call)
            call();
    }

    void Run();
    void Change(bool* socketOpen);
    bool Connect(bool first);
    void SendWaiting();
    // What went wrong on the socket meanwhile (MOSQ_ERR_SUCCESS: nothing).
    // `ending`: the link is stopping (what the broker says is read at once).
    int Wait(Clock::time_point until, bool ending);
};

namespace {

MqttLink::Shared* SharedOf(void* user) {
    return static_cast<MqttLink::Shared*>(user);
}

} // namespace

bool MqttLink::Built() {
    return true;
}

bool MqttLink::TlsBuilt() {
#ifdef ZENTREL_MQTT_TLS
    return true;
#else
    return false;
#endif
}

MqttLink::MqttLink(std::function<void()> wake) : m_shared(std::make_shared<Shared>()) {
    m_shared->wake = std::move(wake);
}

MqttLink::~MqttLink() {
    Stop(std::nullopt, 0);
}

bool MqttLink::Start(const Options& options, std::string* why) {
    InitLibraryOnce();
    Shared& s = *m_shared;
    s.options = options;
    if (!s.signal.Open()) {
        *why = "no wake signal for the broker's thread";
        return false;
    }
    s.mosq = mosquitto_new(options.clientId.c_str(), options.cleanSession, &s);
    if (!s.mosq) {
        *why = "the broker's client can't be made";
        return false;
    }
    // A client that can't be made whole is not kept.
    struct Unmade {
        Shared& s;
        ~Unmade() {
            if (!s.started && s.mosq) {
                mosquitto_destroy(s.mosq);
                s.mosq = nullptr;
            }
        }
    } unmade{s};
    mosquitto_int_option(s.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Many small messages, one after the other: no waiting for Nagle.
    mosquitto_int_option(s.mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_max_inflight_messages_set(s.mosq, 100);
    const BrokerSettings& b = options.broker;
    if (!b.user.empty() &&
        mosquitto_username_pw_set(s.mosq, b.user.c_str(),
                                  b.password.empty() ? nullptr : b.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        *why = "the user name can't be used";
        return false;
    }
    if (b.tls) {
        const char* caFile = b.caFile.empty() ? nullptr : b.caFile.c_str();
        const char* caPath = caFile ? nullptr : "/etc/ssl/certs";
        const int rc = mosquitto_tls_set(s.mosq, caFile, caPath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *why = (caFile ? "the CA file " + b.caFile : std::string("the system's CAs")) +
                   " can't be used: " + ErrorText(rc);
            return false;
        }
    }
    if (options.will && mosquitto_will_set(s.mosq, options.will->topic.c_str(),
                                           static_cast<int>(options.will->payload.size()),
                                           options.will->payload.data(), options.will->qos,
                                           options.will->retain) != MOSQ_ERR_SUCCESS) {
        *why = "the last will can't be set";
        return false;
    }
    mosquitto_connect_callback_set(s.mosq, [](mosquitto* mosq, void* user, int rc) {
        Shared& s = *SharedOf(user);
        if (rc != 0) {
            s.connackWhy = std::string("the broker refused: ") + mosquitto_connack_string(rc);
            return;
        }
        s.connected = true;
        s.connackWhy.clear();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            ++s.connection;
            s.released = s.options.helloTopic.empty();
            s.latestAgain = true;
        }
        for (const std::string& topic : s.options.subscriptions)
            mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
        if (!s.options.helloTopic.empty()) {
            mosquitto_subscribe(mosq, nullptr, s.options.helloTopic.c_str(), 1);
            const std::string hello = std::to_string(s.connection);
            mosquitto_publish(mosq, nullptr, s.options.helloTopic.c_str(),
                              static_cast<int>(hello.size()), hello.data(), 1, false);
        }
        s.SetStatus(State::Connected, "");
    });
    mosquitto_disconnect_callback_set(s.mosq, [](mosquitto*, void* user, int rc) {
        Shared& s = *SharedOf(user);
        s.connected = false;
        s.SetStatus(State::Away,
                    s.connackWhy.empty() ? ErrorText(rc ? rc : MOSQ_ERR_CONN_LOST) : s.connackWhy);
    });
    mosquitto_publish_callback_set(s.mosq, [](mosquitto*, void* user, int mid) {
        Shared& s = *SharedOf(user);
        if (s.handed.erase(mid) == 0)
            return; // the owner's word or the state, not counted as waiting
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.status.waiting > 0)
            --s.status.waiting;
    });
    mosquitto_message_callback_set(
        s.mosq, [](mosquitto*, void* user, const mosquitto_message* message) {
            Shared& s = *SharedOf(user);
            Message m;
            m.topic = message->topic ? message->topic : "";
            if (message->payload)
                m.payload.assign(static_cast<const char*>(message->payload),
                                 static_cast<size_t>(message->payloadlen));
            m.qos = message->qos;
            m.retain = message->retain;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.received.push_back(std::move(m));
            }
            s.Wake();
        });
    s.started = true;
    std::thread([shared = m_shared] { shared->Run(); }).detach();
    return true;
}

bool MqttLink::Shared::Connect(bool first) {
    const BrokerSettings& b = options.broker;
    const int rc = first ? mosquitto_connect_async(mosq, b.host.c_str(), b.port, KEEPALIVE_S)
                         : mosquitto_reconnect_async(mosq);
    if (rc == MOSQ_ERR_SUCCESS)
        return true;
    SetStatus(State::Away, ErrorText(rc));
    return false;
}

// What waits goes to libmosquitto, in order, as far as the window allows.
void MqttLink::Shared::SendWaiting() {
    if (!connected)
        return;
    std::unique_lock<std::mutex> lock(mutex);
    if (!released)
        return;
    while (!outbox.empty() && handed.size() < MqttLink::HANDED_MAX) {
        Message m = std::move(outbox.front());
        outbox.pop_front();
        lock.unlock();
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), m.qos, m.retain);
        lock.lock();
        if (rc != MOSQ_ERR_SUCCESS && m.qos == 0)
            continue; // QoS 0 goes now or never
        // A QoS 1 message is kept by libmosquitto once it took it, even when
        // the connection broke as it was written; only one it refused (too
        // big, no memory, not a topic) is never sent.
        const bool refused = rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_NOMEM ||
                             rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_OVERSIZE_PACKET ||
                             rc == MOSQ_ERR_MALFORMED_UTF8 || rc == MOSQ_ERR_QOS_NOT_SUPPORTED;
        if (refused) {
            ++status.dropped;
            if (status.waiting > 0)
                --status.waiting;
            continue;
        }
        // libmosquitto keeps a QoS 1 message until the broker has it, and
        // sends it again after a reconnection.
        if (m.qos > 0) {
            handed.insert(mid);
            lastSent = Clock::now();
        }
    }
    if (!latest && latestAgain && latestSent)
        latest = latestSent;
    latestAgain = false;
    if (latest) {
        latestSent = std::move(*latest);
        latest.reset();
        const Message m = *latestSent;
        lock.unlock();
        mosquitto_publish(mosq, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                          m.payload.data(), m.qos, m.retain);
    }
}

// Until the socket has something, a wake, or `until`.
int MqttLink::Shared::Wait(Clock::time_point until, bool ending) {
    const auto wakeFd = signal.Fd();
    const int sock = mosquitto_socket(mosq);
    const bool writing = sock >= 0 && mosquitto_want_write(mosq);
    // While only acknowledgements are due, they are read with the next
    // message sent or a little later, not each on a wake of its own; but at
    // once when stopping (the goodbye's is waited for).
    bool reading = true;
    if (options.lazyReads && connected && !handed.empty() && !ending) {
        const Clock::time_point due = lastSent + ACKS_READ_LATER;
        if (Clock::now() < due) {
            reading = false;
            until = std::min(until, due);
        }
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
    const long long us = std::clamp<long long>(left.count(), 0, 1000000);
    bool woken = false, readable = false, writable = false;
#ifdef _WIN32
    // Windows' fd_set is a list of sockets, whatever their numbers.
    fd_set reads, writes;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_SET(wakeFd, &reads);
    if (sock >= 0) {
        if (reading)
            FD_SET(static_cast<SOCKET>(sock), &reads);
        if (writing)
            FD_SET(static_cast<SOCKET>(sock), &writes);
    }
    timeval timeout{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    const int ready = select(0, &reads, &writes, nullptr, &timeout);
    if (ready < 0 || (ready == 0 && reading))
        return MOSQ_ERR_SUCCESS;
    woken = FD_ISSET(wakeFd, &reads);
    readable = sock >= 0 && FD_ISSET(static_cast<SOCKET>(sock), &reads);
    writable = sock >= 0 && FD_ISSET(static_cast<SOCKET>(sock), &writes);
#else
    // poll, not select: the program's descriptors may be numbered past
    // FD_SETSIZE (many open files, or a parent's left open).
    pollfd fds[2] = {
        {wakeFd, POLLIN, 0},
        {sock, static_cast<short>((reading ? POLLIN : 0) | (writing ? POLLOUT : 0)), 0}};
    const int ms = static_cast<int>((us + 999) / 1000);
    const int ready = poll(fds, sock >= 0 ? 2 : 1, ms);
    if (ready < 0 || (ready == 0 && reading))
        return MOSQ_ERR_SUCCESS;
    woken = fds[0].revents & POLLIN;
    // An error or a hang-up is read: libmosquitto finds out what it is.
    readable = sock >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP));
    writable = sock >= 0 && (fds[1].revents & POLLOUT);
#endif
    if (woken)
        signal.Drain();
    // Not watched for reading: what came meanwhile is read at this wake.
    if (!reading && sock >= 0)
        readable = true;
    int rc = MOSQ_ERR_SUCCESS;
    if (readable)
        rc = mosquitto_loop_read(mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && writable && mosquitto_socket(mosq) == sock)
        rc = mosquitto_loop_write(mosq, 1);
    return rc;
}

// Become: the subscriptions changed where the broker keeps them (a
// persistent session keeps them across connections), then the connection is
// made anew with the other will.
void MqttLink::Shared::Change(bool* socketOpen) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!becoming)
        return;
    becoming = false;
    const std::vector<std::string> before = options.subscriptions;
    options.subscriptions = nextSubscriptions;
    options.will = nextWill;
    lock.unlock();
    if (connected)
        for (const std::string& topic : before)
            if (std::find(options.subscriptions.begin(), options.subscriptions.end(), topic) ==
                options.subscriptions.end())
                mosquitto_unsubscribe(mosq, nullptr, topic.c_str());
    mosquitto_will_clear(mosq);
    if (options.will)
        mosquitto_will_set(mosq, options.will->topic.c_str(),
                           static_cast<int>(options.will->payload.size()),
                           options.will->payload.data(), options.will->qos, options.will->retain);
    if (mosquitto_socket(mosq) >= 0) {
        // A clean end of this connection (its will is not sent), then at once
        // the new one, which subscribes anew.
        if (connected) {
            mosquitto_disconnect(mosq);
            for (int i = 0; i < 10 && mosquitto_want_write(mosq); ++i)
                mosquitto_loop_write(mosq, 1);
        }
        connected = false;
        mosquitto_reconnect_async(mosq);
        *socketOpen = mosquitto_socket(mosq) >= 0;
    }
}

void MqttLink::Shared::Run() {
    bool first = true;
    int attempt = 0;
    Clock::time_point nextTry = Clock::now();
    bool socketOpen = false;
    bool broken = false;
    int lastRc = MOSQ_ERR_SUCCESS;
    Clock::time_point lastMisc = Clock::now();
    for (;;) {
        bool stop;
        Clock::time_point by;
        size_t waitingNow;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = stopping;
            by = stopBy;
            waitingNow = status.waiting + outbox.size();
        }
        // Stopping: what waits goes first, for a while, to a broker that is
        // there; one that is not is not waited for.
        if (stop && (Clock::now() >= by || !connected || (waitingNow == 0 && handed.empty())))
            break;
        if (mosquitto_socket(mosq) < 0 || broken) {
            if (socketOpen) {
                // Closed by libmosquitto without a word (a TLS handshake
                // refused): said here.
                socketOpen = false;
                connected = false;
                if (lastRc != MOSQ_ERR_SUCCESS)
                    SetStatus(State::Away, connackWhy.empty() ? ErrorText(lastRc) : connackWhy);
            }
            if (Clock::now() >= nextTry) {
                // A new attempt closes a connection that failed first.
                broken = false;
                lastRc = MOSQ_ERR_SUCCESS;
                const bool began = Connect(first);
                first = first && !began;
                socketOpen = began;
                const int retry = RETRY_MS[std::min<size_t>(static_cast<size_t>(attempt),
                                                            std::size(RETRY_MS) - 1)];
                ++attempt;
                nextTry = Clock::now() + std::chrono::milliseconds(retry);
            }
        } else if (connected) {
            attempt = 0;
        }
        Change(&socketOpen);
        SendWaiting();
        Clock::time_point until = Clock::now() + std::chrono::seconds(1);
        if (mosquitto_socket(mosq) < 0)
            until = std::min(until, nextTry);
        if (stop)
            until = std::min(until, by);
        const int rc = Wait(until, stop);
        if (rc != MOSQ_ERR_SUCCESS)
            lastRc = rc;
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN && mosquitto_socket(mosq) >= 0) {
            // A connection that failed with its socket still open (a TLS
            // handshake refused): made anew later.
            connected = false;
            broken = true;
            SetStatus(State::Away, connackWhy.empty() ? ErrorText(rc) : connackWhy);
        }
        // Keepalive: looked after once a second, not at every wake.
        if (Clock::now() - lastMisc >= std::chrono::seconds(1)) {
            lastMisc = Clock::now();
            mosquitto_loop_misc(mosq);
        }
    }
    if (connected) {
        mosquitto_disconnect(mosq);
        mosquitto_loop_write(mosq, 1);
    }
    mosquitto_destroy(mosq);
    mosq = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ended.notify_all();
}

void MqttLink::Publish(Message message, bool now) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping)
            return;
        if (s.outbox.size() >= WAITING_MAX) {
            ++s.status.dropped;
            return;
        }
        if (message.qos > 0)
            ++s.status.waiting;
        s.outbox.push_back(std::move(message));
    }
    if (now)
        s.signal.Raise();
}

void MqttLink::Flush() {
    m_shared->signal.Raise();
}

void MqttLink::PublishLatest(Message message) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stopping)
            return;
        s.latest = std::move(message);
    }
    s.signal.Raise();
}

void MqttLink::Become(std::optional<Message> will, std::vector<std::string> subscriptions) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.becoming = true;
        s.nextWill = std::move(will);
        s.nextSubscriptions = std::move(subscriptions);
    }
    s.signal.Raise();
}

void MqttLink::Release(const std::string& hello) {
    Shared& s = *m_shared;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (hello != std::to_string(s.connection))
            return;
        s.released = true;
    }
    s.signal.Raise();
}

size_t MqttLink::Discard() {
    Shared& s = *m_shared;
    std::lock_guard<std::mutex> lock(s.mutex);
    const size_t dropped = s.outbox.size();
    for (const Message& m : s.outbox)
        if (m.qos > 0 && s.status.waiting > 0)
            --s.status.waiting;
    s.outbox.clear();
    s.latest.reset();
    return dropped;
}

MqttLink::Status MqttLink::CurrentStatus() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->status;
}

std::vector<MqttLink::Message> MqttLink::TakeReceived() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    std::vector<Message> taken;
    taken.swap(m_shared->received);
    return taken;
}

void MqttLink::Stop(std::optional<Message> last, unsigned ms) {
    Shared& s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.started || s.done)
        return;
    if (!s.stopping) {
        if (last) {
            if (last->qos > 0)
                ++s.status.waiting;
            s.outbox.push_back(std::move(*last));
        }
        s.stopping = true;
        s.stopBy = Clock::now() + std::chrono::milliseconds(ms);
        s.wake = nullptr;
    }
    // Without a connection nothing is waited for (the thread ends at once,
    // or, stuck in a host name lookup, is left to end on its own).
    const unsigned wait = s.status.state == State::Connected ? ms + 500 : 200;
    lock.unlock();
    s.signal.Raise();
    lock.lock();
    s.ended.wait_for(lock, std::chrono::milliseconds(wait), [&s] { return s.done; });
}
