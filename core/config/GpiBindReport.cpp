/*
 * Records how each team's GPI lines fared during the parse and words it for the operator. The
 * observer fills the record that DeadLinesText reads later, while MainWindowTitle needs only the
 * flags it is given.
 */
#include "GpiBindReport.h"

GpiBindObserver GpiBindReport::Observer() {
    // The observer holds `this`, so the report must stay in place while it is in use.
    return [this](int team, const std::string& name, const std::string& error, bool skipped) {
        if (skipped || team < 0 || team >= TEAM_COUNT_MAX)
            return;
        // A later try replaces an earlier one, so the last failure is the one told.
        m_tried[team] = "gpi" + std::to_string(team + 1) + "=" + name;
        m_why[team] = error;
        if (error.empty())
            m_names[team] = name;
    };
}

std::string GpiBindReport::DeadLinesText(const GpiLineSet& lines) const {
    std::string dead;
    // A team with no gpiN= line has nothing tried and is left out.
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        if (!lines[i] && !m_tried[i].empty())
            dead += "\n" + m_tried[i] + ": " + m_why[i];
    if (dead.empty())
        return dead;
    return "These GPI lines can't be used; their teams take laps from keys and buttons only:\n" +
           dead;
}

std::string MainWindowTitle(const std::array<bool, TEAM_COUNT_MAX>& lost) {
    std::string title = "Zentrel", teams;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        if (lost[i])
            teams += (teams.empty() ? "" : ", ") + std::to_string(i + 1);
    if (!teams.empty())
        title += " - GPI line lost: team " + teams;
    return title;
}
