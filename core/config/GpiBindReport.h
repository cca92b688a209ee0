#pragma once

#include "ConfigParser.h"
#include "GpiLineSet.h"

#include <array>
#include <string>

// What became of the teams' gpiN= lines while config.ini was read, for the
// operator: the line each team uses (for the journal's sources) and, for a team
// whose every line failed, the last one tried with why.
class GpiBindReport {
public:
    // Pass this to LoadConfig.
    GpiBindObserver Observer();

    // The line team `team` uses ("" when none).
    const std::string& Name(int team) const { return m_names[team]; }
    // For a team without a line: the last one tried ("" when none) and why it
    // failed.
    const std::string& Tried(int team) const { return m_tried[team]; }
    const std::string& Why(int team) const { return m_why[team]; }
    // Empty when every team that has gpiN= lines got one; else the box text
    // that names the dead ones.
    std::string DeadLinesText(const GpiLineSet& lines) const;

private:
    std::array<std::string, TEAM_COUNT_MAX> m_names, m_tried, m_why;
};

// The main window's title: "Zentrel", with the teams whose GPI device went away
// ("Zentrel - GPI line lost: team 2, 5").
std::string MainWindowTitle(const std::array<bool, TEAM_COUNT_MAX>& lost);
