#pragma once

#include "Teams.h"
#include "RunJournal.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The journal as the main window keeps it, the same on every platform: opened
// as config.ini says, runs begun and ended, counted events recorded and
// committed, and a failure told once. When to commit and to sync is the front
// end's (before the next repaint; within a sync period).
class JournalKeeper {
public:
    // Opens the journal config.ini names (`configValue`: "", "default" or a
    // path, relative to config.ini's folder). One that can't be used leaves
    // OpenProblem() for the operator; the program counts without it.
    // `vfs`: the SQLite VFS to use, null for the system's own.
    void Open(const std::string& configValue, const std::string& configPath,
              const char* vfs = nullptr);
    bool IsOpen() const { return m_journal.IsOpen(); }
    const std::string& Path() const { return m_path; }
    const std::string& OpenProblem() const { return m_problem; }
    RunJournal& Journal() { return m_journal; }

    // A run the program did not end, to be offered at start: continued, or
    // marked abandoned.
    std::optional<JournalRun> UnfinishedRun() { return m_journal.UnfinishedRun(); }
    void Continue(const JournalRun& run) { m_journal.ContinueRun(run.id, run.counts); }
    // The unfinished run of a journal that can't be written (read-only), with
    // its events, once: it can go on without a journal.
    struct ReadOnlyRun {
        JournalRun run;
        std::vector<JournalEvent> events;
    };
    std::optional<ReadOnlyRun> TakeReadOnlyRun();
    // A run the journal failed in (found at Open), once; its run as the journal
    // has it, when it has it.
    std::optional<FailedRunMark> TakeFailedRun() { return m_journal.TakeFailedRun(); }
    std::optional<JournalRun> Run(int64_t id) { return m_journal.Run(id); }
    void Abandon(const JournalRun& run);

    // What is offered at start, once, in this order: a run the journal
    // failed in (only shown when it was stopped; else it may go on from the
    // board's last counts as a new run of the journal), the unfinished run of
    // a read-only journal (it may go on without a journal) or an unfinished
    // run (continued, or marked abandoned when declined).
    struct Offer {
        enum Kind { Shown, FailedRun, ReadOnly, Unfinished };
        Kind kind = Unfinished;
        std::string text; // what is shown, or the question
        // The run as it goes on (a failed run's counts the board's); none
        // for a failed run the journal does not have.
        std::optional<JournalRun> run;
        std::vector<JournalEvent> events;             // a read-only journal's, read already
        std::array<int32_t, TEAM_COUNT_MAX> counts{}; // without a run: the board's
        // The journal begins a new run for it (BeginRun).
        bool NewRun() const { return kind == FailedRun; }
    };
    std::optional<Offer> TakeOffer(int teams);
    // The operator's answer to an offer that asked. Accepted: the run's
    // events, read only now (a long run's are many).
    std::vector<JournalEvent> Accept(const Offer& offer);
    void Decline(const Offer& offer);

    // A new run. A journal that failed is tried again first: TakeFailure or
    // TakeRecovery tell how that went.
    // `startWallMs`: its START (-1: now; a followed run's is its owner's).
    void BeginRun(int teams, int loops, const std::array<int32_t, TEAM_COUNT_MAX>& counts,
                  int64_t startWallMs = -1);
    void EndRun();
    // A counted event, kept until Commit, at `tick` and `wallMs` (-1: the
    // wall clock now). False when there is no journal.
    bool Record(uint32_t tick, int team, int change, int32_t count, const std::string& source,
                int64_t wallMs = -1, const std::string& key = std::string());
    // A notice the operator was shown, with the run it came in.
    void Notice(int64_t wallMs, const std::string& level, const std::string& text) {
        m_journal.RecordNotice(wallMs, level, text);
    }
    bool HasPending() const { return m_journal.HasPending(); }
    // Writes what was recorded, in one transaction. True when something was
    // written: it is to be synced within the sync period.
    bool Commit();
    void Sync();

    // Why the journal stopped taking events, once (then empty): for the
    // operator.
    std::string TakeFailure();
    // That a journal which had failed is written again, once.
    std::string TakeRecovery();

    // The question that offers an unfinished run at start (`note`: said
    // before the question).
    static std::string ResumeQuestion(const JournalRun& run, const std::string& note = "");
    // What is known of a run the journal failed in: the counts it has (when
    // it has the run), the counts the board showed last, and that laps may be
    // missing. Asks to resume it with the board's counts when it was not ended.
    static std::string FailedRunText(const FailedRunMark& mark,
                                     const std::optional<JournalRun>& run, int teams);

private:
    void Retry();

    RunJournal m_journal;
    std::string m_path;
    std::string m_problem;
    bool m_reported = false;
    bool m_retry = false; // it failed: tried again at the next run
    const char* m_vfs = nullptr;
    std::string m_retryFailure;
    std::string m_recovery;
    std::optional<ReadOnlyRun> m_readOnlyRun;
};
