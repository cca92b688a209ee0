#pragma once

#include <memory>
#include <string>

// Tells other equipment (a lighting desk, a real bell) when a team starts its
// last lap and when it finishes: one datagram each to notify=, over udp as
// text ("lastlap 3", "finish 3 1") or as OSC ("/zentrel/lastlap i",
// "/zentrel/finish ii"). Teams and places count from 1. Sending never waits.
class CueNotifier {
public:
    CueNotifier();
    ~CueNotifier();
    CueNotifier(const CueNotifier&) = delete;
    CueNotifier& operator=(const CueNotifier&) = delete;

    // `target` as CuesOf took it ("udp:<host>:<port>", "osc:<host>:<port>",
    // the host a name or an address, IPv6 in brackets). False with why when the
    // host can't be found.
    bool Open(const std::string& target, std::string* why);
    bool IsOpen() const;

    void LastLap(int team);
    void Finish(int team, int place);
    // Why a datagram could not be sent, once (then empty until another fails).
    std::string TakeFailure();

    struct Socket;

private:
    void Send(const std::string& datagram);

    std::unique_ptr<Socket> m_socket;
    bool m_osc = false;
    bool m_failed = false; // told already
    std::string m_failure;
};
