#include "RemoteControl.h"

#include <algorithm>

bool RemoteControl::Queue(const BoardWebView::ControlRequest& request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(request);
    }
    if (m_wake.Post())
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [&](const auto& r) { return r.id == request.id; });
    if (it == m_waiting.end())
        return true; // already being acted on
    m_waiting.erase(it);
    return false;
}

void RemoteControl::Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
}

void RemoteControl::Take(
    OperatorActions& actions,
    const std::function<void(uint64_t id, int status, std::string body)>& answer) {
    std::vector<BoardWebView::ControlRequest> requests;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        requests.swap(m_waiting);
    }
    for (const BoardWebView::ControlRequest& request : requests) {
        const bool keyed =
            !request.key.empty() && (request.command == "lap" || request.command == "giveback");
        if (keyed) {
            KeptKey first;
            switch (actions.LookUpKey(request.key, &first)) {
            case RequestKeys::Seen::ThisRun:
                answer(request.id, first.status, first.answer);
                continue;
            case RequestKeys::Seen::OtherRun:
                answer(request.id, 409,
                       "{\"error\":\"This Idempotency-Key was used in another run: it is "
                       "stale, and nothing is counted\"}");
                continue;
            case RequestKeys::Seen::Never:
                break;
            }
        }
        Verdict verdict = Judge(request, actions.RemoteFacts());
        const EventSource source = EventSource::FromRemote(request.client);
        switch (verdict.act) {
        case Act::Refuse:
            answer(request.id, verdict.status, std::move(verdict.body));
            continue;
        case Act::Start:
        case Act::Stop:
            actions.ToggleRun();
            break;
        case Act::Lap:
            actions.TakeLapFrom(request.team - 1, source);
            break;
        case Act::GiveBack:
            actions.GiveLapBackFrom(request.team - 1, source);
            break;
        }
        // A refused request keeps no key: sent again, it is judged anew.
        answer(request.id, 200, actions.StateAfterRemote(keyed ? request.key : std::string()));
    }
}

RemoteControl::Verdict RemoteControl::Judge(const BoardWebView::ControlRequest& r,
                                            const OperatorActions::Facts& facts) {
    const auto refuse = [](int status, const std::string& why) {
        return Verdict{Act::Refuse, status, "{\"error\":\"" + why + "\"}"};
    };
    const int team = r.team - 1;
    if (facts.ending)
        return refuse(503, "The program is ending");
    if (facts.settingsOpen)
        return refuse(409, "The settings dialog is open");
    if (r.command == "start") {
        if (facts.running)
            return refuse(409, "A run is going already");
        return Verdict{Act::Start, 0, std::string()};
    }
    if (r.command == "stop") {
        if (!facts.stopAllowed)
            return refuse(403, "STOP by remote control is not allowed (control_stop=1 in "
                               "config.ini allows it)");
        if (!facts.running)
            return refuse(409, "No run is going");
        return Verdict{Act::Stop, 0, std::string()};
    }
    if (!facts.running)
        return refuse(409, "No run is going");
    if (team < 0 || team >= std::min(facts.teams, TEAM_COUNT_MAX))
        return refuse(409, "There is no team " + std::to_string(r.team) + " in this run (" +
                               std::to_string(std::max(facts.teams, 0)) + " teams)");
    if (r.command == "lap") {
        if (facts.counts[team] <= 0)
            return refuse(409, "Team " + std::to_string(r.team) + " has no laps to go");
        return Verdict{Act::Lap, 0, std::string()};
    }
    if (facts.counts[team] >= facts.loops)
        return refuse(409, "Team " + std::to_string(r.team) + " has all its laps to go");
    return Verdict{Act::GiveBack, 0, std::string()};
}
