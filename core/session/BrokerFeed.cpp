#include "BrokerFeed.h"

#include <algorithm>

bool BrokerFeed::Start(const BrokerSettings& settings, const std::string& name, int64_t nowMs,
                       std::string* why) {
    m_settings = settings;
    m_name = name;
    m_following = settings.follow;
    m_sinceMs = nowMs;
    MqttLink::Options options;
    options.broker = settings;
    options.clientId = "zentrel-" + name;
    // A follower's session is kept by the broker while it is away: the
    // owner's events of the meantime wait there for it.
    options.cleanSession = !m_following;
    if (!m_following)
        options.will = OwnerMessage("gone");
    options.subscriptions = Subscriptions();
    options.helloTopic = settings.Topic("hello") + "/" + name;
    // An owner takes only the owner's word from the broker (a takeover
    // elsewhere: 100 ms late is soon enough), unless laps come through it.
    options.lazyReads = !settings.laps;
    auto link = std::make_unique<MqttLink>([this] { m_wake.Post(); });
    if (!link->Start(options, why))
        return false;
    m_link = std::move(link);
    return true;
}

std::vector<std::string> BrokerFeed::Subscriptions() const {
    std::vector<std::string> topics{m_settings.Topic("owner")};
    if (m_following)
        topics.push_back(m_settings.Topic("events"));
    else if (m_settings.laps)
        topics.push_back(m_settings.Topic("laps"));
    return topics;
}

MqttLink::Message BrokerFeed::OwnerMessage(const char* state) const {
    return MqttLink::Message{m_settings.Topic("owner"),
                             OwnerWordJson(OwnerWord{state, m_name, m_term, m_sinceMs}), 1, true};
}

void BrokerFeed::SayOwner(const char* state) {
    if (m_link)
        m_link->Publish(OwnerMessage(state));
}

void BrokerFeed::Publish(const RunEvent& event) {
    if (!m_link || m_following)
        return;
    m_link->Publish({m_settings.Topic("events"), RunEventJson(event), 1, false}, false);
    m_unflushed = true;
}

void BrokerFeed::Flush() {
    if (m_link && m_unflushed)
        m_link->Flush();
    m_unflushed = false;
}

void BrokerFeed::PublishState(const std::string& json) {
    if (!m_link || m_following)
        return;
    // QoS 0: the newest state goes again at each connection and with the next
    // change, so one lost with a connection is made up for. It wakes the
    // link's thread for the events before it too.
    m_link->PublishLatest({m_settings.Topic("state"), json, 0, true});
    m_unflushed = false;
}

void BrokerFeed::PublishCue(const std::string& text) {
    if (!m_link || m_following)
        return;
    m_link->Publish({m_settings.Topic("cues"), text, 0, false}, false);
    m_unflushed = true;
}

BrokerFeed::News BrokerFeed::Take() {
    News news;
    if (!m_link)
        return news;
    const MqttLink::Status status = m_link->CurrentStatus();
    if (status.state != m_shownState || status.why != m_shownWhy) {
        m_shownState = status.state;
        m_shownWhy = status.why;
        news.statusChanged = true;
    }
    const std::string hello = m_settings.Topic("hello") + "/" + m_name;
    for (const MqttLink::Message& m : m_link->TakeReceived()) {
        if (m.topic == hello) {
            // What the broker kept of the owner has come: an owner says it is
            // (again) now, unless it saw a higher term.
            if (!m_following) {
                m_link->Release(m.payload);
                SayOwner("owner");
            }
        } else if (m.topic == m_settings.Topic("owner")) {
            TakeOwnerWord(m, &news);
        } else if (m.topic == m_settings.Topic("events")) {
            if (m_following)
                TakeEvent(m, &news);
        } else if (m.topic == m_settings.Topic("laps")) {
            if (m_following || !m_settings.laps)
                continue;
            BrokerLap lap;
            std::string why;
            if (ParseBrokerLap(m.payload, &lap, &why))
                news.laps.push_back(lap);
            else
                news.refused.push_back("a lap on " + m.topic + " is not counted: " + why);
        }
    }
    return news;
}

void BrokerFeed::TakeOwnerWord(const MqttLink::Message& m, News* news) {
    if (m.payload.empty())
        return; // the kept word was cleared
    OwnerWord word;
    std::string why;
    if (!ParseOwnerWord(m.payload, &word, &why)) {
        news->refused.push_back("the owner's word on " + m.topic + " can't be read: " + why);
        return;
    }
    if (word.id == m_name) {
        // This PC's own word, or what it left before a restart: it goes on
        // with the term it had.
        m_term = std::max(m_term, word.term);
        return;
    }
    if (m_following && word.term < m_owner.term && word.id != m_owner.id)
        return; // an owner's word from before a takeover
    m_owner = word;
    if (!m_following) {
        // Never two owners: a higher term (a takeover elsewhere) wins; of two
        // owners with the same term, the one whose name sorts first.
        const bool yields = word.term > m_term ||
                            (word.term == m_term && word.state == "owner" && word.id < m_name);
        if (!yields)
            return;
        m_following = true;
        news->nowFollowing = true;
        news->discarded = m_link->Discard();
        // Its own last will would say later that the owner is gone.
        m_link->Become(std::nullopt, Subscriptions());
    }
    if (word.state == "gone")
        news->ownerGone = true;
    else if (word.state == "ended")
        news->ownerEnded = true;
    else
        news->ownerSeen = true;
}

void BrokerFeed::TakeEvent(const MqttLink::Message& m, News* news) {
    RunEvent e;
    std::string why;
    if (!ParseRunEvent(m.payload, &e, &why)) {
        news->refused.push_back("an event on " + m.topic + " can't be read: " + why);
        return;
    }
    const bool sameRun = e.run == m_run;
    switch (e.kind) {
    case RunEvent::Kind::Start:
        if (sameRun)
            return; // sent again
        SetRun(e.run, 0);
        break;
    case RunEvent::Kind::Lap:
    case RunEvent::Kind::Back:
        if (!sameRun) {
            // A run whose START this PC did not see (it followed later).
            SetRun(e.run, 0);
        }
        if (e.seq <= m_laps || m_stopped)
            return;
        m_laps = e.seq;
        break;
    case RunEvent::Kind::Held:
        if (!sameRun || m_stopped || !m_heldSeen.insert(e.held).second)
            return;
        break;
    case RunEvent::Kind::Decided:
        if (!sameRun || m_stopped || !m_decidedSeen.insert(e.held).second)
            return;
        break;
    case RunEvent::Kind::Stop:
        if (!sameRun || m_stopped)
            return;
        m_stopped = true;
        break;
    }
    news->events.push_back(e);
}

void BrokerFeed::SetRun(int64_t run, int64_t laps) {
    m_run = run;
    m_laps = laps;
    m_stopped = false;
    m_heldSeen.clear();
    m_decidedSeen.clear();
}

void BrokerFeed::TakeOver(int64_t nowMs) {
    if (!m_link || !m_following)
        return;
    m_term = std::max(m_term, m_owner.term) + 1;
    m_following = false;
    m_sinceMs = nowMs;
    // The new connection carries this owner's will; its word follows.
    m_link->Become(OwnerMessage("gone"), Subscriptions());
    SayOwner("owner");
}

MqttLink::Status BrokerFeed::Status() const {
    return m_link ? m_link->CurrentStatus() : MqttLink::Status{};
}

std::string BrokerFeed::StatusText() const {
    if (!m_link)
        return std::string();
    const MqttLink::Status s = m_link->CurrentStatus();
    std::string text = m_settings.Url() + " (" + m_settings.topic + "/...): ";
    switch (s.state) {
    case MqttLink::State::Connecting:
        text += "connecting";
        break;
    case MqttLink::State::Connected:
        text += "connected";
        break;
    case MqttLink::State::Away:
        text += "away: " + s.why;
        break;
    }
    if (s.waiting > 0)
        text += ", " + std::to_string(s.waiting) + " events wait";
    if (s.dropped > 0)
        text += ", " + std::to_string(s.dropped) + " were given up";
    if (m_following)
        text += m_owner.id.empty() ? "; following (no owner seen yet)"
                                   : "; following " + m_owner.id +
                                         (m_owner.state == "gone"    ? " (gone)"
                                          : m_owner.state == "ended" ? " (closed)"
                                                                     : "");
    else
        text += "; this PC owns the event (term " + std::to_string(m_term) + ")";
    return text;
}

std::string BrokerFeed::TitleText() const {
    if (!m_link)
        return std::string();
    std::string text;
    if (m_following)
        text = "following " + (m_owner.id.empty() ? std::string("(no owner yet)") : m_owner.id) +
               (m_owner.state == "gone" ? " (gone)" : "");
    if (m_link->CurrentStatus().state == MqttLink::State::Away)
        text += std::string(text.empty() ? "" : ", ") + "broker away";
    return text;
}

void BrokerFeed::Stop(unsigned ms) {
    if (!m_link)
        return;
    std::optional<MqttLink::Message> last;
    if (!m_following)
        last = OwnerMessage("ended");
    m_link->Stop(last, ms);
    m_link.reset();
}
