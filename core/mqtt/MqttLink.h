#pragma once

#include "Broker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's connection to an MQTT broker (libmosquitto), on a thread of
// its own: nothing the session does waits for the broker. Messages are sent in
// the order they are given; those at QoS 1 are kept until the broker has them,
// across a broker that goes away and comes back (at most WAITING_MAX of them
// wait). The connection is made again and again until it is stopped.
class MqttLink {
public:
    struct Message {
        std::string topic;
        std::string payload;
        int qos = 0;
        bool retain = false;
    };
    enum class State { Connecting, Connected, Away };
    struct Status {
        State state = State::Connecting;
        std::string why;      // Away: why, for the operator
        size_t waiting = 0;   // QoS 1 messages the broker does not have yet
        uint64_t dropped = 0; // messages given up since the start (more than WAITING_MAX waited)
    };
    struct Options {
        BrokerSettings broker;
        std::string clientId;
        // false: a persistent session (the broker keeps what it has for this
        // client while it is away)
        bool cleanSession = true;
        std::optional<Message> will;
        std::vector<std::string> subscriptions; // at QoS 1
        // When not empty: at every connection, once subscribed, a hello goes
        // to this topic (subscribed as well). It comes back after every
        // retained message of the subscriptions: what they held when this
        // connection was made is known then. Nothing that waits is sent on
        // the connection before the hello is answered with Release.
        std::string helloTopic;
        // While the broker owes only acknowledgements of what was sent, they
        // are read with the next message sent or 100 ms later instead of each
        // at once: one wake of the link's thread a message. Whatever else
        // comes meanwhile (a subscription's message) waits as long: for a PC
        // that takes nothing that can't wait from the broker.
        bool lazyReads = false;
    };

    // Whether this build has a broker client at all, and whether it speaks TLS.
    static bool Built();
    static bool TlsBuilt();

    // `wake` is called from the link's thread when the state changed or a
    // message arrived.
    explicit MqttLink(std::function<void()> wake);
    // Stops at once (Stop first for a goodbye).
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts the thread; it connects in the background. False with why when
    // the client can't be made (a CA file that can't be used, no client in
    // this build).
    bool Start(const Options& options, std::string* why);
    // Any thread; in order. `now`: the link's thread is woken for it; else
    // it goes with the next message that wakes it (or Flush).
    void Publish(Message message, bool now = true);
    // What waits goes now.
    void Flush();
    // A retained message of which only the newest matters (the state): one
    // not sent yet is replaced.
    void PublishLatest(Message message);
    // The hello `hello` (its message's payload) came back and what waits may
    // go; one of an earlier connection does nothing.
    void Release(const std::string& hello);
    // What waits and was not sent is dropped (this PC is no longer the one
    // to say it): how many were.
    size_t Discard();
    // Another last will (none: `will` empty) and other subscriptions: the
    // connection is made anew with them (a will belongs to a connection).
    void Become(std::optional<Message> will, std::vector<std::string> subscriptions);
    Status CurrentStatus() const;
    // The messages that arrived on the subscriptions, in order.
    std::vector<Message> TakeReceived();
    // `last` is sent after everything that waits; the link waits at most `ms`
    // for the broker to have it all, then disconnects (no last will) and
    // ends. The thread is left to end on its own if it is stuck (a host name
    // lookup that never returns).
    void Stop(std::optional<Message> last, unsigned ms);

    static constexpr size_t WAITING_MAX = 100000;
    // At most this many QoS 1 messages are handed to the broker unanswered.
    static constexpr size_t HANDED_MAX = 1000;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
