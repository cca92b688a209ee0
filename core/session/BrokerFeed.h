#pragma once

#include "Broker.h"
#include "BrokerMessages.h"
#include "MqttLink.h"
#include "RemoteControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The event on the broker, as the session keeps it: whether this PC owns the
// event or follows its owner, its term, the owner it follows, and what it
// publishes (the state, the events in order, the cues, its word as the owner)
// and takes (the owner's events, laps sent to it). It never shows anything
// itself: what is news comes back from Take.
class BrokerFeed {
public:
    explicit BrokerFeed(WindowWake& wake) : m_wake(wake) {}
    ~BrokerFeed() { Stop(); }
    BrokerFeed(const BrokerFeed&) = delete;
    BrokerFeed& operator=(const BrokerFeed&) = delete;

    // Connects in the background as `name` (this PC's, mqtt_name=).
    // False with why when the client can't be made.
    bool Start(const BrokerSettings& settings, const std::string& name, int64_t nowMs,
               std::string* why);
    bool On() const { return m_link != nullptr; }
    const BrokerSettings& Settings() const { return m_settings; }
    const std::string& Name() const { return m_name; }
    bool Following() const { return m_following; }
    int64_t Term() const { return m_term; }
    // The owner this PC follows ("" while none has been seen).
    const std::string& OwnerName() const { return m_owner.id; }
    int64_t OwnerTerm() const { return m_owner.term; }
    bool OwnerGone() const { return m_owner.state == "gone"; }

    // The owner's: each event of the run in its order. It goes with the
    // state that follows it in the same turn (one wake of the link's thread
    // for both), or at Flush.
    void Publish(const RunEvent& event);
    void Flush();
    // The state as /state.json has it: only the newest is sent.
    void PublishState(const std::string& json);
    // A bell-lap or finish cue, as notify= says it ("lastlap 3", "finish 3 1").
    void PublishCue(const std::string& text);

    // What arrived since the last Take.
    struct News {
        bool statusChanged = false;
        // The followed owner's events not seen before, in order (a follower's).
        std::vector<RunEvent> events;
        // Laps sent to the owner (mqtt_laps=1), in order.
        std::vector<BrokerLap> laps;
        // Messages that could not be read, each with why.
        std::vector<std::string> refused;
        // A higher term was seen: this PC follows now.
        bool nowFollowing = false;
        size_t discarded = 0; // this PC's events that waited and were not published then
        // The followed owner is gone (its last will) or ended.
        bool ownerGone = false;
        bool ownerEnded = false;
        // A followed owner is there (its word, or a new owner after a takeover).
        bool ownerSeen = false;
    };
    News Take();

    // The followed run as far as this PC has its events: `run` its START and
    // `laps` the number of its laps and laps given back (a restarted follower
    // goes on from its journal; a resumed owner numbers on).
    void SetRun(int64_t run, int64_t laps);
    // This PC owns the event from now on with a term higher than any it saw.
    void TakeOver(int64_t nowMs);

    MqttLink::Status Status() const;
    // "mqtt://hub:1883 connected", "... away: connection refused (12 events wait)".
    std::string StatusText() const;
    // For the window's title: "" while all is well.
    std::string TitleText() const;

    // The owner says it ended (its word, retained), what waits is sent for at
    // most `ms`, and the connection ends.
    void Stop(unsigned ms = 2000);

private:
    void SayOwner(const char* state);
    MqttLink::Message OwnerMessage(const char* state) const;
    std::vector<std::string> Subscriptions() const;
    void TakeOwnerWord(const MqttLink::Message& m, News* news);
    void TakeEvent(const MqttLink::Message& m, News* news);

    WindowWake& m_wake;
    BrokerSettings m_settings;
    std::string m_name;
    std::unique_ptr<MqttLink> m_link;
    bool m_following = false;
    int64_t m_term = 1;
    int64_t m_sinceMs = 0;
    OwnerWord m_owner; // the other PC's word, as last seen
    MqttLink::State m_shownState = MqttLink::State::Connecting;
    std::string m_shownWhy;
    // The events of the followed run seen so far.
    int64_t m_run = 0;
    int64_t m_laps = 0;
    bool m_stopped = false;       // its STOP was seen
    bool m_unflushed = false;     // published without waking the link's thread
    std::set<int64_t> m_heldSeen; // held laps' numbers (held and decided)
    std::set<int64_t> m_decidedSeen;
};
