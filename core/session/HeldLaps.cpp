/*
 * Keeps a first-in, first-out queue of laps for each team, indexed from 0, and words the texts
 * about them with teams counted from 1; a team out of range is refused or reads as empty.
 */
#include "HeldLaps.h"

bool HeldLaps::Hold(int team, const Lap& lap) {
    // The range is tested first because the size test indexes the array; a full queue keeps its
    // laps and refuses the new one.
    if (team < 0 || team >= TEAM_COUNT_MAX || m_laps[team].size() >= MOST_PER_TEAM)
        return false;
    m_laps[team].push_back(lap);
    return true;
}

std::optional<HeldLaps::Lap> HeldLaps::Take(int team) {
    if (team < 0 || team >= TEAM_COUNT_MAX || m_laps[team].empty())
        return std::nullopt;
    Lap lap = m_laps[team].front();
    m_laps[team].pop_front();
    return lap;
}

size_t HeldLaps::Count(int team) const {
    return team < 0 || team >= TEAM_COUNT_MAX ? 0 : m_laps[team].size();
}

std::array<std::deque<HeldLaps::Lap>, TEAM_COUNT_MAX> HeldLaps::TakeAll() {
    std::array<std::deque<Lap>, TEAM_COUNT_MAX> all;
    // Swapping with empty queues hands out the laps and clears the members in one step.
    all.swap(m_laps);
    return all;
}

std::string HeldLaps::Seconds(int64_t ms) {
    ms = ms < 0 ? 0 : ms;
    // Chosen before rounding, so 9960 ms still gives "10.0 s".
    if (ms < 10000) {
        const int64_t tenths = (ms + 50) / 100;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    const int64_t s = (ms + 500) / 1000;
    // Chosen after rounding: 119499 ms gives "119 s", 119500 gives "2 min 0 s".
    if (s < 120)
        return std::to_string(s) + " s";
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

std::string HeldLaps::Text(int team) const {
    const size_t count = Count(team);
    if (count == 0)
        return std::string();
    const Lap& lap = m_laps[team].front();
    std::string text = "Team " + std::to_string(team + 1) + ": a lap " + Seconds(lap.sinceLastMs) +
                       " after its last one is held (" + lap.source.Text() +
                       "): count it or drop it";
    if (count > 1)
        text += " (" + std::to_string(count) + " held)";
    return text;
}

std::string HeldLaps::DecisionText(int team, const Lap& lap, const std::string& decision) {
    return "Team " + std::to_string(team + 1) + ": the lap held " + Seconds(lap.sinceLastMs) +
           " after its last one (" + lap.source.Text() + ") was " + decision;
}
