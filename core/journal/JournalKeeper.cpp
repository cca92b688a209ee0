#include "JournalKeeper.h"

#include "JournalPath.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {
// Milliseconds since 1970 (UTC): the journal's wall-clock times.
int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

std::string JournalKeeper::ResumeQuestion(const JournalRun& run) {
    const std::time_t started = static_cast<std::time_t>(run.startWallMs / 1000);
    char when[64] = "";
    if (const std::tm* local = std::localtime(&started))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    std::string text = std::string("A run was not ended: it started ") + when + " with " +
                       std::to_string(run.teams) + " teams and " + std::to_string(run.loops) +
                       " laps.\n\nCounts:";
    for (int i = 0; i < std::clamp(run.teams, 1, 6); ++i)
        text += "\nTeam " + std::to_string(i + 1) + ": " + std::to_string(run.counts[i]);
    return text + "\n\nResume this run?";
}

void JournalKeeper::Open(const std::string& configValue, const std::string& configPath) {
    m_path = JournalPathFor(configValue, configPath);
    m_problem.clear();
    if (m_path.empty())
        return;
    std::string why;
    if (!m_journal.Open(m_path, &why))
        m_problem = "Can't use the journal '" + m_path + "': " + why +
                    "\nThe program counts without it; nothing is written.";
}

void JournalKeeper::Abandon(const JournalRun& run) {
    m_journal.AbandonRun(run.id, WallClockMs());
}

void JournalKeeper::BeginRun(int teams, int loops, const std::array<int32_t, 6>& counts) {
    if (m_journal.IsOpen())
        m_journal.BeginRun(WallClockMs(), teams, loops, counts);
}

void JournalKeeper::EndRun() {
    if (m_journal.IsOpen())
        m_journal.EndRun(WallClockMs());
}

bool JournalKeeper::Record(uint32_t tick, int team, int change, int32_t count,
                           const std::string& source, int64_t wallMs) {
    if (!m_journal.IsOpen())
        return false;
    m_journal.Record({static_cast<int64_t>(tick), wallMs < 0 ? WallClockMs() : wallMs, team, change,
                      count, source});
    return true;
}

bool JournalKeeper::Commit() {
    return m_journal.HasPending() && m_journal.Commit();
}

void JournalKeeper::Sync() {
    m_journal.Sync();
}

std::string JournalKeeper::TakeFailure() {
    if (m_reported || m_journal.Error().empty())
        return std::string();
    m_reported = true;
    return "The journal '" + m_path + "' can't be written: " + m_journal.Error() +
           "\nCounting goes on without it.";
}
