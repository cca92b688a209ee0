#pragma once

#include "JournalKeeper.h"
#include "SessionView.h"

#include <functional>
#include <string>

// When the journal writes: the events of a turn of the event loop are
// committed at its end, before anything shows them (a repaint, the web view),
// and synced SYNC_MS after the first commit since the last sync. What went
// wrong, or right again, is told on a later turn, once the lap that ran into
// it is counted and shown.
class JournalPacer {
public:
    // Within half a second, with room left for a timer that fires late and
    // for the sync itself (scripts/bench-journal-sync).
    static constexpr unsigned SYNC_MS = 300;

    // `told(failed, text)`: the journal failed (true) or is written again.
    JournalPacer(JournalKeeper& journal, EventLoop& loop,
                 std::function<void(bool failed, const std::string& text)> told)
        : m_journal(journal), m_loop(loop), m_told(std::move(told)) {}

    // An event was recorded: committed at the end of this turn.
    void Recorded();
    bool CommitPending() const { return m_commitPending; }
    // What was recorded is committed (and its sync timed).
    void Commit();
    // SessionTimer::JournalSync.
    void SyncNow();
    // The run ended: committed, synced, no sync left to time.
    void EndRun();
    // The program is ending: what was counted is on the disk.
    void Close();
    // A failure or recovery of the journal, told on a later turn.
    void Report();

private:
    JournalKeeper& m_journal;
    EventLoop& m_loop;
    std::function<void(bool, const std::string&)> m_told;
    bool m_commitPending = false;
    bool m_syncPending = false;
};
