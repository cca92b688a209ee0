#pragma once

#include <functional>
#include <memory>
#include <string>

// Tells other equipment (a lighting desk, a real bell) when a team starts its
// last lap and when it finishes: one datagram each to notify=, over udp as
// text ("lastlap 3", "finish 3 1") or as OSC ("/zentrel/lastlap i",
// "/zentrel/finish ii"). Teams and places count from 1. Sending never waits,
// and neither does the start: a host name is looked up on a thread of its
// own, and the cues of a run wait for its address in their order.
class CueNotifier {
public:
    // What a host name is looked up with: the address to send to (its bytes
    // and their length) or false with why. The system's resolver by default;
    // tests give one that hangs or fails.
    struct Address {
        unsigned char bytes[128] = {}; // a sockaddr_storage
        int length = 0;
        int family = 0;
    };
    using Resolver = std::function<bool(const std::string& host, const std::string& port, Address*,
                                        std::string*)>;
    static bool SystemResolver(const std::string& host, const std::string& port, Address* found,
                               std::string* why);

    explicit CueNotifier(Resolver resolver = SystemResolver);
    ~CueNotifier();
    CueNotifier(const CueNotifier&) = delete;
    CueNotifier& operator=(const CueNotifier&) = delete;

    enum class Lookup {
        Now,         // wait for the address (the config check, which reports it)
        InBackground // the program's start: `wake` is called once the lookup failed
    };
    // `target` as CuesOf took it ("udp:<host>:<port>", "osc:<host>:<port>",
    // the host a name or an address, IPv6 in brackets). False with why when it
    // is malformed or, looked up now, the host can't be found. An address
    // written as numbers is never looked up.
    bool Open(const std::string& target, std::string* why, Lookup lookup = Lookup::Now,
              std::function<void()> wake = nullptr);
    // Open, or still looking the host up.
    bool IsOpen() const;

    void LastLap(int team);
    void Finish(int team, int place);
    // Why a datagram could not be sent, or the host not be found, once (then
    // empty until another fails).
    std::string TakeFailure();

    // At most this many cues wait for an address still being looked up; the
    // oldest are kept (a bell is useless late, but its order is not).
    static constexpr int WAITING_MAX = 64;

    struct Channel;

private:
    void Send(const std::string& datagram);

    Resolver m_resolver;
    std::shared_ptr<Channel> m_channel; // shared with a lookup still running
    bool m_osc = false;
};
