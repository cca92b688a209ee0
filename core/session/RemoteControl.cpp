/*
 * Passes remote requests through a mutex-guarded queue to Take, which judges each one against the
 * facts of the moment, carries it out through OperatorActions and answers it. Queue stores a
 * request and then wakes the loop, so it may run on another thread than Take. Judge decides
 * without changing anything; Take does the acting and remembers the last lap each station had
 * counted, tied to its run, so that a station can give back that lap and no other. A request key
 * already used is settled before any judging, so a repeat does not act twice.
 */
#include "RemoteControl.h"

#include <algorithm>

bool RemoteControl::Queue(const BoardWebView::ControlRequest& request) {
    {
        // Stored before the wake is posted, so the woken side finds it. The lock ends with this
        // block: the mutex is taken again below and is not recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(request);
    }
    if (m_wake.Post())
        return true;
    // The wake failed, so the request is withdrawn and false tells the caller it will not be
    // handled. If an earlier wake already let Take collect it, it gets its answer there.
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
    // What still waits goes unanswered; a batch already swapped out by Take is not affected.
    m_waiting.clear();
}

void RemoteControl::Take(
    OperatorActions& actions,
    const std::function<void(uint64_t id, int status, std::string body)>& answer) {
    std::vector<BoardWebView::ControlRequest> requests;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The batch is moved out so that the lock is not held while actions run and answers are
        // sent; requests queued meanwhile wait for the next Take.
        requests.swap(m_waiting);
    }
    for (const BoardWebView::ControlRequest& request : requests) {
        // A key counts for these two commands alone, the ones that would change a lap count twice
        // if repeated.
        const bool keyed =
            !request.key.empty() && (request.command == "lap" || request.command == "giveback");
        if (keyed) {
            KeptKey first;
            // Looked up before judging, since the first request may have changed the facts: if it
            // counted a team's last lap, its repeat would be refused with "no laps to go" instead
            // of getting the first answer again.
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
        // Read anew for each request, because an earlier one in the same batch may have started
        // the run or used up a team's laps.
        OperatorActions::Facts facts = actions.RemoteFacts();
        const Station* station = StationOf(facts, request.station);
        if (station) {
            const auto last = m_lastLaps.find(station->number);
            // The run's start time must match, so a lap remembered from an earlier run can't be
            // given back in this one.
            if (last != m_lastLaps.end() && last->second.first == facts.runStartMs)
                facts.stationLastLap = last->second.second;
        }
        Verdict verdict = Judge(request, facts);
        EventSource source =
            request.broker
                ? EventSource::FromBroker()
                : EventSource::FromRemote(station ? request.client + " station " + station->name
                                                  : request.client);
        if (keyed)
            source.key = request.key;
        LapOutcome outcome = LapOutcome::Counted;
        switch (verdict.act) {
        case Act::Refuse:
            answer(request.id, verdict.status, std::move(verdict.body));
            continue;
        case Act::Describe:
            // The station can be dereferenced here: Judge returns Describe only after finding one
            // from the same facts.
            answer(request.id, 200,
                   WithStation(actions.StateAfterRemote(std::string(), 0), *station,
                               facts.stationLastLap));
            continue;
        case Act::Start:
        case Act::Stop:
            // One toggle serves both: Judge lets Start through only while no run is going and Stop
            // only while one is.
            actions.ToggleRun();
            break;
        case Act::TakeOver:
            actions.TakeOver();
            break;
        case Act::Lap:
            outcome =
                actions.TakeLapFrom(request.team - 1, source, TapAgeMs(request, facts.nowWallMs));
            // A held lap is not the station's to give back: it was not counted.
            if (station && outcome == LapOutcome::Counted)
                m_lastLaps[station->number] = {facts.runStartMs, request.team};
            break;
        case Act::GiveBack:
            actions.GiveLapBackFrom(request.team - 1, source);
            // Forgotten once given back, so the station can't give back a second lap until another
            // of its laps is counted.
            if (station)
                m_lastLaps.erase(station->number);
            break;
        }
        // A refused request keeps no key: sent again, it is judged anew.
        const bool held = verdict.act == Act::Lap && outcome == LapOutcome::Held;
        // A held lap is reported apart from a counted one: for team 3 it passes 0 as counted and 3
        // as held. Start, stop and takeover pass 0 for both.
        const bool counted = (verdict.act == Act::Lap || verdict.act == Act::GiveBack) && !held;
        answer(request.id, 200,
               actions.StateAfterRemote(keyed ? request.key : std::string(),
                                        counted ? request.team : 0, held ? request.team : 0));
    }
}

// Null for number 0, which means no station, and for a number not listed. The pointer leads into
// the list behind `facts`, so it must not outlive that list.
const Station* RemoteControl::StationOf(const OperatorActions::Facts& facts, int number) {
    if (number == 0 || !facts.stations)
        return nullptr;
    for (const Station& station : *facts.stations)
        if (station.number == number)
            return &station;
    return nullptr;
}

// How long ago the tap was made, or -1 when that can't be told. With an offset, a tap at 1000 and
// offset 500 is 1500 by this clock, so at 2000 its age is 500. Without one, the sender's two times
// are subtracted, so its clock need not agree with this one: tapped 4200, sent 5000 gives 800.
int64_t RemoteControl::TapAgeMs(const BoardWebView::ControlRequest& request, int64_t nowWallMs) {
    if (request.tappedMs < 0)
        return -1;
    int64_t tapped = 0; // by the program's clock
    if (request.offsetMs)
        tapped = request.tappedMs + *request.offsetMs;
    else if (request.sentMs >= request.tappedMs)
        tapped = nowWallMs - (request.sentMs - request.tappedMs);
    else
        return -1;
    // An offset can place the tap after now; that gives -1 rather than a negative age.
    return tapped <= nowWallMs ? nowWallMs - tapped : -1;
}

std::string RemoteControl::WithStation(std::string state, const Station& station, int lastLap) {
    // The station is spliced in before the closing brace, so a text without one is returned as it
    // came. The added part begins with a comma and relies on a member before it.
    if (state.empty() || state.back() != '}')
        return state;
    std::string teams;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        if (station.teams[i])
            teams += (teams.empty() ? "" : ",") + std::to_string(i + 1);
    // A station's name is letters, digits, '-' and '_': nothing to escape.
    state.pop_back();
    return state + ",\"station\":{\"name\":\"" + station.name + "\",\"teams\":[" + teams +
           "],\"lastLap\":" + std::to_string(lastLap) + "}}";
}

RemoteControl::Verdict RemoteControl::Judge(const BoardWebView::ControlRequest& r,
                                            const OperatorActions::Facts& facts) {
    const auto refuse = [](int status, const std::string& why) {
        return Verdict{Act::Refuse, status, "{\"error\":\"" + why + "\"}"};
    };
    // May be -1 or too large until the range check further down; nothing above that check may use
    // it as an index.
    const int team = r.team - 1;
    if (facts.ending)
        return refuse(503, "The program is ending");
    if (facts.settingsOpen)
        return refuse(409, "The settings dialog is open");
    const Station* station = StationOf(facts, r.station);
    if (r.station != 0 && !station)
        return refuse(403, "This station is not in config.ini");
    // Answered ahead of the follower and run checks, so a station can read its teams while no run
    // is going or while this PC follows.
    if (r.command == "station") {
        if (!station)
            return refuse(403, "This is the secret of control=, not of a station");
        return Verdict{Act::Describe, 0, std::string()};
    }
    if (station && r.command != "lap" && r.command != "giveback")
        return refuse(403, "Station " + station->name +
                               " may take laps and give back its own last lap, nothing else");
    // Must come before the refusal of followers, or a following PC could never take over.
    if (r.command == "takeover") {
        if (!facts.onBroker)
            return refuse(409, "This PC is on no broker (mqtt=): there is nothing to take over");
        if (!facts.following)
            return refuse(409, "This PC owns the event already");
        return Verdict{Act::TakeOver, 0, std::string()};
    }
    if (facts.following)
        return refuse(409, "This PC follows " +
                               (facts.owner.empty() ? std::string("the owner") : facts.owner) +
                               ": it takes no laps and runs nothing until it takes over "
                               "(POST /api/takeover)");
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
    // A tap made in an earlier run (an old tab after STOP and START) never
    // counts into this one.
    if (r.run >= 0 && r.run != facts.runStartMs)
        return refuse(409, "This was tapped in another run: nothing is counted");
    // Capped by TEAM_COUNT_MAX as well as the run's teams, because `team` indexes fixed arrays
    // from here on. Team 0 in a request becomes -1 and is refused.
    if (team < 0 || team >= std::min(facts.teams, TEAM_COUNT_MAX))
        return refuse(409, "There is no team " + std::to_string(r.team) + " in this run (" +
                               std::to_string(std::max(facts.teams, 0)) + " teams)");
    if (station && r.command == "lap" && !station->teams[team])
        return refuse(403, "Station " + station->name + " does not count team " +
                               std::to_string(r.team) + " (it counts " + station->TeamsText() +
                               ")");
    if (station && r.command == "giveback" && facts.stationLastLap != r.team)
        return refuse(403, "Station " + station->name + " gives back only its own last lap" +
                               (facts.stationLastLap
                                    ? " (team " + std::to_string(facts.stationLastLap) + ")"
                                    : std::string(", and it has none in this run")));
    if (r.command == "lap") {
        if (facts.counts[team] <= 0)
            return refuse(409, "Team " + std::to_string(r.team) + " has no laps to go");
        return Verdict{Act::Lap, 0, std::string()};
    }
    // The counts are laps still to go, so a team at the full number has nothing to give back: with
    // 10 loops, 10 is refused and 9 passes.
    if (facts.counts[team] >= facts.loops)
        return refuse(409, "Team " + std::to_string(r.team) + " has all its laps to go");
    return Verdict{Act::GiveBack, 0, std::string()};
}
