#include "JournalKeeper.h"

#include "JournalPath.h"
#include "JournalSession.h"

void JournalKeeper::Open(const std::string& configValue, const std::string& configPath) {
    m_path = JournalPathFor(configValue, configPath);
    m_problem.clear();
    if (m_path.empty())
        return;
    std::string why;
    if (!m_journal.Open(m_path, &why))
        m_problem = JournalOpenProblem(m_path, why);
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
                           const std::string& source) {
    if (!m_journal.IsOpen())
        return false;
    m_journal.Record({static_cast<int64_t>(tick), WallClockMs(), team, change, count, source});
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
    return JournalWriteProblem(m_path, m_journal.Error());
}

std::function<std::string()> JournalKeeper::LapLog() const {
    return LapLogSource(m_path);
}
