#pragma once

#include <array>
#include <cstdint>

// The run state and the six counters of laps still to go. Each operation answers
// whether a counter changed, so the caller knows to update the text and the board.
class RunControl {
public:
    static constexpr int TEAMS = 6;

    bool Running() const { return m_running; }
    int32_t Counter(int team) const { return m_counters[team]; }
    const std::array<int32_t, TEAMS>& Counters() const { return m_counters; }

    // START: every counter (teams beyond the team count too) gets the loop count.
    void Start(int32_t loopCount);
    // Goes on with a run that was under way (from the journal): running, with
    // these counters.
    void Resume(const std::array<int32_t, TEAMS>& counters) {
        m_running = true;
        m_counters = counters;
    }
    // STOP: counters keep their values.
    void Stop() { m_running = false; }

    // One lap taken: only while running and only above zero.
    bool TakeLap(int team);
    // One lap given back: only while running and only below the loop count.
    bool GiveLapBack(int team, int32_t loopCount);

private:
    bool m_running = false;
    std::array<int32_t, TEAMS> m_counters{};
};
