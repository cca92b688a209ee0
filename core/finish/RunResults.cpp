/*
 * Keeps each team's lap times and the order in which teams finished, and works out the results
 * from them. Begin has to come first, as Lap and GiveBack do nothing before it. These two push and
 * pop a team's times, moments and sum, which have to change together, while a team's position in
 * m_finished is its place. Replay feeds journal events through the same two methods, so a run read
 * back follows the same rules as a live one.
 */
#include "RunResults.h"

#include <algorithm>
#include <cstdio>

namespace {
// The tick counts less than the wall clock across a restart of the machine (it
// was down meanwhile) and more when the wall clock was set back. Ticks that
// count less than the wall clock by more than this, or more by more than an
// hour (a tick that wrapped at a restart), are not trusted.
constexpr int64_t SAME_CLOCK_MS = 2000;
constexpr int64_t MOST_SET_BACK_MS = 3600 * 1000;

std::string JsonMs(int64_t ms) {
    return ms < 0 ? "null" : std::to_string(ms);
}

// The milliseconds are padded to three digits, so 61034 becomes "61.034" and not "61.34". A time
// that is absent (-1) leaves its CSV field empty.
std::string Seconds(int64_t ms) {
    if (ms < 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}
} // namespace

int64_t ElapsedMs(const Moment& from, const Moment& to) {
    const int64_t wall = to.wallMs - from.wallMs;
    if (from.tick && to.tick) {
        // The unsigned 32-bit subtraction holds across the wrap: from 4294967040 to 256 gives 512.
        const int64_t tick = static_cast<uint32_t>(*to.tick - *from.tick); // wraps like the tick
        // After a restart the wall clock may give 60000 ms and the tick 5000; that is below 58000,
        // so the wall clock is used. With the wall clock set back ten minutes during a lap of 5000
        // ms, wall is -595000 and the tick is within the hour allowed, so the tick is used.
        if (tick >= wall - SAME_CLOCK_MS && tick <= wall + MOST_SET_BACK_MS)
            return tick;
    }
    return std::max<int64_t>(wall, 0);
}

void RunResults::Begin(int teams, const Moment& start) {
    Clear();
    m_begun = true;
    m_teams = std::clamp(teams, 0, TEAM_COUNT_MAX);
    m_start = start;
}

void RunResults::Lap(int team, const Moment& at, int32_t countAfter) {
    if (!m_begun || team < 0 || team >= TEAM_COUNT_MAX)
        return;
    TeamLaps& laps = m_laps[team];
    // Timed from the moment stored last, so this has to be worked out before `at` is pushed.
    const int64_t time = ElapsedMs(laps.moments.empty() ? m_start : laps.moments.back(), at);
    laps.times.push_back(time);
    laps.moments.push_back(at);
    laps.sum += time;
    // The Place test keeps a team from entering m_finished twice should another lap arrive with
    // the count at 0.
    if (countAfter == 0 && !Place(team))
        m_finished.push_back(team);
}

Moment RunResults::LastMoment(int team) const {
    if (team < 0 || team >= TEAM_COUNT_MAX || m_laps[team].moments.empty())
        return m_start;
    return m_laps[team].moments.back();
}

void RunResults::GiveBack(int team, int32_t countAfter) {
    if (!m_begun || team < 0 || team >= TEAM_COUNT_MAX)
        return;
    TeamLaps& laps = m_laps[team];
    // The next lap is then timed from the lap before: with laps at 60 s and 120 s, giving back the
    // second and counting one at 130 s makes that lap 70 s.
    if (!laps.times.empty()) {
        laps.sum -= laps.times.back();
        laps.times.pop_back();
        laps.moments.pop_back();
    }
    if (countAfter != 0)
        m_finished.erase(std::remove(m_finished.begin(), m_finished.end(), team), m_finished.end());
}

void RunResults::Replay(const JournalRun& run, const std::vector<JournalEvent>& events) {
    // The start has no tick, so ElapsedMs times each team's first lap by the wall clock. Later
    // laps can use the journal's ticks, cut to 32 bits below so that they wrap like live ones.
    Begin(run.teams, Moment{std::nullopt, run.startWallMs});
    for (const JournalEvent& e : events) {
        const Moment at{static_cast<uint32_t>(e.monotonicMs), e.wallMs};
        if (e.change < 0)
            Lap(e.team, at, e.count);
        else
            GiveBack(e.team, e.count);
    }
}

int RunResults::Place(int team) const {
    const auto at = std::find(m_finished.begin(), m_finished.end(), team);
    return at == m_finished.end() ? 0 : static_cast<int>(at - m_finished.begin()) + 1;
}

std::array<int, TEAM_COUNT_MAX> RunResults::Places() const {
    std::array<int, TEAM_COUNT_MAX> places{};
    for (size_t i = 0; i < m_finished.size(); ++i)
        places[m_finished[i]] = static_cast<int>(i) + 1;
    return places;
}

TeamResult RunResults::Team(int team) const {
    TeamResult result;
    if (team < 0 || team >= TEAM_COUNT_MAX)
        return result;
    const TeamLaps& laps = m_laps[team];
    result.laps = static_cast<int>(laps.times.size());
    if (result.laps > 0) {
        result.lastMs = laps.times.back();
        result.bestMs = *std::min_element(laps.times.begin(), laps.times.end());
        // Adding half the divisor rounds to the nearest: 200 ms over 3 laps is 201 / 3 = 67, not
        // 66.
        result.averageMs = (laps.sum + result.laps / 2) / result.laps;
    }
    result.place = Place(team);
    result.totalMs = result.place ? laps.sum : -1; // no lap comes after the finish
    return result;
}

std::vector<int> RunResults::Order() const {
    std::vector<int> order(m_finished.begin(), m_finished.end());
    std::vector<int> others;
    for (int team = 0; team < m_teams; ++team)
        if (!Place(team))
            others.push_back(team);
    // The sort is stable, so teams with equal laps stay in the team order they were collected in.
    std::stable_sort(others.begin(), others.end(), [this](int a, int b) {
        return m_laps[a].times.size() > m_laps[b].times.size();
    });
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

std::string RunResults::AsJson() const {
    std::string json = "[";
    for (int team : Order()) {
        const TeamResult r = Team(team);
        // The text is longer than its opening bracket from the second team on, which is when a
        // comma is due. Teams count from 0 inside and from 1 in the output.
        json += std::string(json.size() > 1 ? "," : "") + "{\"team\":" + std::to_string(team + 1) +
                ",\"place\":" + (r.place ? std::to_string(r.place) : "null") +
                ",\"laps\":" + std::to_string(r.laps) + ",\"last\":" + JsonMs(r.lastMs) +
                ",\"best\":" + JsonMs(r.bestMs) + ",\"average\":" + JsonMs(r.averageMs) +
                ",\"total\":" + JsonMs(r.totalMs) + "}";
    }
    return json + "]";
}

std::string RunResults::AsCsv() const {
    std::string csv = "place,team,laps,last,best,average,total\n";
    for (int team : Order()) {
        const TeamResult r = Team(team);
        csv += (r.place ? std::to_string(r.place) : std::string()) + "," +
               std::to_string(team + 1) + "," + std::to_string(r.laps) + "," + Seconds(r.lastMs) +
               "," + Seconds(r.bestMs) + "," + Seconds(r.averageMs) + "," + Seconds(r.totalMs) +
               "\n";
    }
    return csv;
}
