#pragma once

#include "RunJournal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The journal as the main window keeps it, the same on every platform: opened
// as config.ini says, runs begun and ended, counted events recorded and
// committed, and a failure told once. When to commit and to sync is the front
// end's (before the next repaint; within a sync period).
class JournalKeeper {
public:
    // Opens the journal config.ini names (`configValue`: "", "default" or a
    // path, relative to config.ini's folder). One that can't be used leaves
    // OpenProblem() for the operator; the program counts without it.
    void Open(const std::string& configValue, const std::string& configPath);
    bool IsOpen() const { return m_journal.IsOpen(); }
    const std::string& Path() const { return m_path; }
    const std::string& OpenProblem() const { return m_problem; }
    RunJournal& Journal() { return m_journal; }

    // A run the program did not end, to be offered at start: continued, or
    // marked abandoned.
    std::optional<JournalRun> UnfinishedRun() { return m_journal.UnfinishedRun(); }
    void Continue(const JournalRun& run) { m_journal.ContinueRun(run.id); }
    void Abandon(const JournalRun& run);

    void BeginRun(int teams, int loops, const std::array<int32_t, 6>& counts);
    void EndRun();
    // A counted event, kept until Commit, at `tick` and `wallMs` (-1: the
    // wall clock now). False when there is no journal.
    bool Record(uint32_t tick, int team, int change, int32_t count, const std::string& source,
                int64_t wallMs = -1);
    // A notice the operator was shown, with the run it came in.
    void Notice(int64_t wallMs, const std::string& level, const std::string& text) {
        m_journal.RecordNotice(wallMs, level, text);
    }
    bool HasPending() const { return m_journal.HasPending(); }
    // Writes what was recorded, in one transaction. True when something was
    // written: it is to be synced within the sync period.
    bool Commit();
    void Sync();

    // Why the journal stopped taking events, once (then empty): for a box.
    std::string TakeFailure();

    // The question that offers an unfinished run at start.
    static std::string ResumeQuestion(const JournalRun& run);

private:
    RunJournal m_journal;
    std::string m_path;
    std::string m_problem;
    bool m_reported = false;
};
