#pragma once

#include "RunState.h"
#include "EventSource.h"
#include "GpiBindReport.h"
#include "GpiLineSet.h"
#include "NoticeList.h"
#include "Teams.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a team's input tells the operator, as a notice under `cause`.
struct InputNews {
    std::string cause;
    Notice::Level level = Notice::Warning;
    std::string text;
    bool unhealthy = false; // /health says so while it is open
};

// The teams' inputs as the operator follows them: which gpiN= line feeds each
// team and its state, each team's last event and where it came from, lines
// whose device went away and lines gone quiet. It raises nothing itself: it
// says what is news, and the session tells it.
class TeamInputs {
public:
    explicit TeamInputs(const GpiLineSet& lines) : m_lines(lines) {}

    // For reading config.ini: what becomes of the teams' lines (starts afresh).
    GpiBindObserver Observer();
    // The teams with gpiN= lines of which none opened, as a box text ("" when none).
    std::string DeadLinesText() const { return m_report.DeadLinesText(m_lines); }
    // The source of a lap from team `team`'s line.
    EventSource LineSource(int team) const { return EventSource::FromLine(m_report.Name(team)); }

    // An event of team `team` (a lap or a lap given back) at `wallMs`.
    void Note(int team, const EventSource& source, int64_t wallMs);
    int64_t LastEventMs(int team) const { return m_events[team].lastMs; }

    void BeginRun(int64_t wallMs) { m_runStartMs = wallMs; }
    // What the run's lines did counts as earlier runs from now on.
    void EndRun();
    int64_t RunStartMs() const { return m_runStartMs; }
    // Whether a line of the first `teams` teams took laps in an earlier run
    // (only such a line can turn quiet).
    bool AnyLineTookLapsBefore(int teams) const;

    // The team's input as /lines shows it.
    TeamLine LineOf(int team) const;
    std::array<bool, TEAM_COUNT_MAX> Lost() const;
    // What the operator is told when pointing at team `team`'s row: its line
    // and the line's state, a line gone quiet, the last event and its source.
    std::string RowText(int team, int64_t nowMs) const;

    // Lines lost or back since the last call: a notice for each. False when
    // none changed (the title and the web view stay as they are).
    bool TakeLostNews(std::vector<InputNews>* news);
    // The quiet watch of the first `teams` teams at `nowMs`: a line silent for
    // a while of this run though it took laps before is said once, and again
    // when it has events again (`notices`: what is said already).
    std::vector<InputNews> Watch(int teams, int64_t nowMs, const NoticeList& notices) const;
    // The causes of what is only true during a run.
    static std::string QuietCause(int team) { return "quiet " + std::to_string(team + 1); }

private:
    bool Quiet(int team, int64_t nowMs) const;
    std::string LineText(int team) const; // "gpi3=udp:7400/lane3"

    // Each team's last event and its line's, wall clock; whether the line took
    // laps in this run and in earlier ones.
    struct TeamEvents {
        int64_t lastMs = 0;
        std::string lastSource;
        int64_t lineMs = 0;
        bool lineThisRun = false;
        bool lineEarlier = false;
    };
    const GpiLineSet& m_lines;
    GpiBindReport m_report; // the teams' bound lines, and the ones that failed
    std::array<TeamEvents, TEAM_COUNT_MAX> m_events{};
    std::array<bool, TEAM_COUNT_MAX> m_shownLost{};
    int64_t m_runStartMs = 0;
};
