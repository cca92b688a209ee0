/*
 * Gathers recorded events into one commit per turn and spaces the disk syncs by a timer. Recorded
 * queues Commit, Commit starts the timer, and SyncNow does the sync that was timed; EndRun and
 * Close finish both at once.
 */
#include "JournalPacer.h"

void JournalPacer::Recorded() {
    if (m_commitPending)
        return;
    m_commitPending = true;
    m_loop.RunLater([this] { Commit(); });
}

void JournalPacer::Commit() {
    m_commitPending = false;
    // A sync already timed covers this commit too; restarting the timer would let steady events
    // put the sync off for ever.
    if (m_journal.Commit() && !m_syncPending) {
        std::string why;
        m_syncPending = m_loop.StartTimer(SessionTimer::JournalSync, SYNC_MS, &why);
        if (!m_syncPending)
            m_journal.Sync(); // no timer to wait for: on the disk now
    }
    Report();
}

void JournalPacer::SyncNow() {
    m_loop.StopTimer(SessionTimer::JournalSync);
    m_syncPending = false;
    m_journal.Sync();
    Report();
}

void JournalPacer::EndRun() {
    m_journal.EndRun(); // commits and syncs
    Report();
    m_loop.StopTimer(SessionTimer::JournalSync);
    m_syncPending = false;
}

void JournalPacer::Close() {
    m_commitPending = false;
    if (m_journal.Commit())
        m_journal.Sync();
    m_syncPending = false;
}

void JournalPacer::Report() {
    const std::string back = m_journal.TakeRecovery();
    if (!back.empty())
        m_loop.RunLater([this, back] { m_told(false, back); });
    const std::string text = m_journal.TakeFailure();
    if (!text.empty())
        m_loop.RunLater([this, text] { m_told(true, text); });
}
