/*
 * Keeps each team's last event, with the events of its GPI line held apart, and turns them into
 * row texts, line states and news. Note fills the records, and EndRun folds the run's line
 * activity into that of earlier runs, which AnyLineTookLapsBefore reads. Line states are taken
 * from the line set and the bind report at each call. TakeLostNews remembers what it reported
 * last, while Watch stores nothing and compares with the notices it is given.
 */
#include "TeamInputs.h"

#include <algorithm>

GpiBindObserver TeamInputs::Observer() {
    m_report = GpiBindReport();
    return m_report.Observer();
}

void TeamInputs::Note(int team, const EventSource& source, int64_t wallMs) {
    TeamEvents& events = m_events[team];
    events.lastMs = wallMs;
    events.lastSource = source.Text();
    // Laps from keys and buttons leave the line's own time alone, so they can't hide a line that
    // has gone silent.
    if (source.IsLine()) {
        events.lineMs = wallMs;
        events.lineThisRun = true;
    }
}

void TeamInputs::EndRun() {
    m_runStartMs = 0;
    for (TeamEvents& events : m_events) {
        // Once set, this stays set: a line that took laps in the first run and none in the second
        // still counts as one that worked.
        events.lineEarlier = events.lineEarlier || events.lineThisRun;
        events.lineThisRun = false;
    }
}

bool TeamInputs::AnyLineTookLapsBefore(int teams) const {
    return std::any_of(m_events.begin(), m_events.begin() + std::clamp(teams, 0, TEAM_COUNT_MAX),
                       [](const TeamEvents& events) { return events.lineEarlier; });
}

TeamLine TeamInputs::LineOf(int team) const {
    TeamLine line;
    const TeamEvents& events = m_events[team];
    line.lastEventMs = events.lastMs;
    line.lastSource = events.lastSource;
    line.lastLineMs = events.lineMs;
    line.earlierRuns = events.lineEarlier;
    if (m_lines[team]) {
        line.line = m_report.Name(team);
        line.state = m_lines[team]->Lost() ? "lost (the device went away; it is opened again "
                                             "when it is back)"
                                           : "open";
    } else if (!m_report.Tried(team).empty()) {
        const std::string& tried = m_report.Tried(team);
        // Only the text after the first '=' is kept. Without one, npos + 1 wraps to 0 and the
        // whole text stays.
        line.line = tried.substr(tried.find('=') + 1);
        line.state = "can't be opened: " + m_report.Why(team);
    }
    return line;
}

std::array<bool, TEAM_COUNT_MAX> TeamInputs::Lost() const {
    std::array<bool, TEAM_COUNT_MAX> lost{};
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        lost[i] = m_lines[i] && m_lines[i]->Lost();
    return lost;
}

bool TeamInputs::Quiet(int team, int64_t nowMs) const {
    // LineQuiet judges a whole board state, so one is filled with just what it needs for this
    // team; a run start of 0 means no run.
    BoardState state;
    state.running = m_runStartMs != 0;
    state.runStartMs = m_runStartMs;
    state.lines[team] = LineOf(team);
    return LineQuiet(state, team, nowMs);
}

std::string TeamInputs::LineText(int team) const {
    return "gpi" + std::to_string(team + 1) + "=" + LineOf(team).line;
}

std::string TeamInputs::RowText(int team, int64_t nowMs) const {
    if (team < 0 || team >= TEAM_COUNT_MAX)
        return std::string();
    const TeamLine line = LineOf(team);
    std::string text = line.line.empty()
                           ? "No GPI line"
                           : "gpi" + std::to_string(team + 1) + "=" + line.line + ": " + line.state;
    // Silence counts from the later of the line's last event and the run's start: with an event at
    // 9:50, a start at 10:00 and the time now 10:12:30, the text says 12 minutes, not 22.
    if (Quiet(team, nowMs))
        text += "; no event on it for " +
                std::to_string((nowMs - std::max(line.lastLineMs, m_runStartMs)) / 60000) +
                " minutes of this run";
    if (line.lastEventMs != 0)
        text += "\nLast event " + ClockTime(line.lastEventMs) + " from " + line.lastSource;
    return text;
}

bool TeamInputs::TakeLostNews(std::vector<InputNews>* news) {
    const std::array<bool, TEAM_COUNT_MAX> lost = Lost();
    // Compared with the last call only, so a line lost and back between two calls makes no news.
    if (lost == m_shownLost)
        return false;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        if (lost[i] == m_shownLost[i])
            continue;
        const std::string line = "gpi" + std::to_string(i + 1) + "=" + m_report.Name(i);
        const std::string cause = "line " + std::to_string(i + 1);
        if (lost[i])
            news->push_back({cause, Notice::Error,
                             line + " is lost: its device went away. Team " +
                                 std::to_string(i + 1) +
                                 " takes laps from its key and buttons until it is back.",
                             true});
        else // said under the same cause: the loss is over
            news->push_back({cause, Notice::Info, line + " is back.", false});
    }
    m_shownLost = lost;
    return true;
}

std::vector<InputNews> TeamInputs::Watch(int teams, int64_t nowMs,
                                         const NoticeList& notices) const {
    std::vector<InputNews> news;
    for (int i = 0; i < std::clamp(teams, 0, TEAM_COUNT_MAX); ++i) {
        const std::string cause = QuietCause(i);
        const bool quiet = Quiet(i, nowMs);
        // An open notice under the cause is what stops a repeat at the next tick, so the caller
        // has to raise what is returned here.
        if (quiet && !notices.IsOpen(cause))
            news.push_back(
                {cause, Notice::Warning,
                 LineText(i) + " has had no event for " + std::to_string(LINE_QUIET_MS / 60000) +
                     " minutes of this run, though it took laps before: is its cable "
                     "off? Team " +
                     std::to_string(i + 1) + " takes laps from its key and buttons meanwhile.",
                 true});
        else if (!quiet && notices.IsOpen(cause) && notices.OpenLevel(cause) == Notice::Warning)
            news.push_back({cause, Notice::Info, LineText(i) + " has events again.", false});
    }
    return news;
}
