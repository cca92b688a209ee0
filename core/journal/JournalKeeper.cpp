/*
 * Keeps the journal for the front end: opens it, hands runs and counted events on to it, and turns
 * its failures and leftover runs into texts for the operator. Open comes first, since it stores
 * the path and VFS that Retry uses again. Events go in through Record and are written by Commit.
 * TakeFailure reports a write error and arms a new attempt at the next BeginRun, whose result
 * waits in a string until a Take method empties it. At start TakeOffer picks one leftover run, and
 * Accept or Decline acts on the answer.
 */
#include "JournalKeeper.h"

#include "JournalPath.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace {
// Milliseconds since 1970 (UTC): the journal's wall-clock times.
int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

namespace {
// Whole seconds only: the division drops the rest, so 1999 ms is formatted as second 1. A time
// that localtime can't convert gives an empty string.
std::string LocalTime(int64_t wallMs, const char* format) {
    const std::time_t at = static_cast<std::time_t>(wallMs / 1000);
    char text[64] = "";
    if (const std::tm* local = std::localtime(&at))
        std::strftime(text, sizeof text, format, local);
    return text;
}

std::string CountsText(const std::array<int32_t, TEAM_COUNT_MAX>& counts, int teams) {
    std::string text;
    // The clamp keeps the index inside the array whatever the caller or the journal says; 0 teams
    // still prints a line for Team 1.
    for (int i = 0; i < std::clamp(teams, 1, TEAM_COUNT_MAX); ++i)
        text += "\nTeam " + std::to_string(i + 1) + ": " + std::to_string(counts[i]);
    return text;
}
} // namespace

std::string JournalKeeper::FailedRunText(const FailedRunMark& mark,
                                         const std::optional<JournalRun>& run, int teams) {
    // The caller's team count serves only for a run the journal does not have.
    if (run)
        teams = run->teams;
    std::string text = "The journal could take no more during ";
    text += run ? "the run that started " + LocalTime(run->startWallMs, "%Y-%m-%d %H:%M:%S")
                : std::string("run ") + std::to_string(mark.run);
    text += ", at " + LocalTime(mark.failedWallMs, "%H:%M:%S") +
            ". Laps counted after that may be missing from it.\n\n";
    if (run)
        text += "Counts in the journal:" + CountsText(run->counts, teams) + "\n\n";
    text += std::string(mark.stopped ? "The board showed at STOP:" : "The board showed last:") +
            CountsText(mark.shown, teams);
    if (!mark.stopped)
        text += "\n\nThe run was not ended. Resume it with the counts the board showed last?";
    return text;
}

std::string JournalKeeper::ResumeQuestion(const JournalRun& run, const std::string& note) {
    const std::string when = LocalTime(run.startWallMs, "%Y-%m-%d %H:%M:%S");
    std::string text = std::string("A run was not ended: it started ") + when + " with " +
                       std::to_string(run.teams) + " teams and " + std::to_string(run.loops) +
                       " laps.\n\nCounts:" + CountsText(run.counts, run.teams);
    if (!note.empty())
        text += "\n\n" + note;
    return text + "\n\nResume this run?";
}

void JournalKeeper::Open(const std::string& configValue, const std::string& configPath,
                         const char* vfs) {
    m_vfs = vfs;
    m_path = JournalPathFor(configValue, configPath);
    m_problem.clear();
    // Having no journal configured is not a problem to tell: m_problem stays empty.
    if (m_path.empty())
        return;
    std::string why;
    if (m_journal.Open(m_path, &why, m_vfs))
        return;
    m_problem = "Can't use the journal '" + m_path + "': " + why +
                "\nThe program counts without it; nothing is written.";
    // Its unfinished run can still be read, and go on without a journal.
    RunJournal reader;
    std::string unread;
    // A second connection, and only after a read-only refusal. m_problem stays set even when a run
    // is found, so the operator hears of both.
    if (m_journal.RefusedReadOnly() && reader.OpenForReading(m_path, &unread, m_vfs))
        if (std::optional<JournalRun> run = reader.UnfinishedRun())
            m_readOnlyRun = ReadOnlyRun{*run, reader.Events(run->id)};
}

std::optional<JournalKeeper::ReadOnlyRun> JournalKeeper::TakeReadOnlyRun() {
    std::optional<ReadOnlyRun> run;
    // The swap leaves the member empty, so a second call returns nothing.
    run.swap(m_readOnlyRun);
    return run;
}

void JournalKeeper::Abandon(const JournalRun& run) {
    m_journal.AbandonRun(run.id, WallClockMs());
}

void JournalKeeper::BeginRun(int teams, int loops,
                             const std::array<int32_t, TEAM_COUNT_MAX>& counts,
                             int64_t startWallMs) {
    // Before the IsOpen check, so that a journal reopened here already records this run.
    if (m_retry)
        Retry();
    if (m_journal.IsOpen())
        m_journal.BeginRun(startWallMs < 0 ? WallClockMs() : startWallMs, teams, loops, counts);
}

void JournalKeeper::EndRun() {
    if (m_journal.IsOpen())
        m_journal.EndRun(WallClockMs());
}

bool JournalKeeper::Record(uint32_t tick, int team, int change, int32_t count,
                           const std::string& source, int64_t wallMs, const std::string& key) {
    if (!m_journal.IsOpen())
        return false;
    m_journal.Record({static_cast<int64_t>(tick), wallMs < 0 ? WallClockMs() : wallMs, team, change,
                      count, source, key});
    return true;
}

bool JournalKeeper::Commit() {
    // False both when nothing was pending and when the write did not succeed; TakeFailure tells
    // the two apart.
    return m_journal.HasPending() && m_journal.Commit();
}

void JournalKeeper::Sync() {
    m_journal.Sync();
}

std::string JournalKeeper::TakeFailure() {
    // An error is told once. After that, or without one, this hands out the text of a failed
    // Retry, which leaves m_reported set and so ends up here.
    if (m_reported || m_journal.Error().empty())
        return std::exchange(m_retryFailure, std::string());
    m_reported = true;
    m_retry = true;
    return "The journal '" + m_path + "' can't be written: " + m_journal.Error() +
           "\nCounting goes on without it; it is tried again at the next START.";
}

std::string JournalKeeper::TakeRecovery() {
    return std::exchange(m_recovery, std::string());
}

// The disk may have room again, the folder may be back: the journal is opened
// anew. The run it failed in is marked so as it opens.
void JournalKeeper::Retry() {
    m_journal.Close();
    std::string why;
    if (!m_journal.Open(m_path, &why, m_vfs)) {
        m_retryFailure = "The journal '" + m_path + "' still can't be written: " + why +
                         "\nCounting goes on without it; it is tried again at the next START.";
        // m_retry stays set, so each further BeginRun tries again until an open succeeds.
        return;
    }
    m_journal.TakeFailedRun(); // the operator was told during that run
    m_retry = false;
    // Lets a later failure of the reopened journal be told too.
    m_reported = false;
    m_recovery = "The journal '" + m_path + "' is written again from this run on.";
}

std::optional<JournalKeeper::Offer> JournalKeeper::TakeOffer(int teams) {
    Offer offer;
    if (const std::optional<FailedRunMark> failed = TakeFailedRun()) {
        offer.run = Run(failed->run);
        // The text must be built before the counts are replaced below. With 12 laps in the journal
        // and 14 on the board it names both, and the run then goes on from 14.
        offer.text = FailedRunText(*failed, offer.run, teams);
        offer.kind = failed->stopped ? Offer::Shown : Offer::FailedRun;
        offer.counts = failed->shown;
        if (offer.run)
            offer.run->counts = failed->shown;
        return offer;
    }
    if (std::optional<ReadOnlyRun> readOnly = TakeReadOnlyRun()) {
        offer.kind = Offer::ReadOnly;
        offer.text = ResumeQuestion(readOnly->run,
                                    "The journal can't be written (read-only): the run would go "
                                    "on without it, and nothing more is written.");
        // Moved only now, because the question above still reads the run.
        offer.run = std::move(readOnly->run);
        offer.events = std::move(readOnly->events);
        return offer;
    }
    std::optional<JournalRun> run = UnfinishedRun();
    if (!run)
        return std::nullopt;
    offer.text = ResumeQuestion(*run);
    offer.run = std::move(run);
    return offer;
}

std::vector<JournalEvent> JournalKeeper::Accept(const Offer& offer) {
    // Only an unfinished run is continued under its own id. For a failed run the caller begins a
    // new one (NewRun), and the events returned below are those of the old id.
    if (offer.kind == Offer::Unfinished && offer.run)
        Continue(*offer.run);
    if (offer.kind == Offer::ReadOnly || !offer.run)
        return offer.events;
    return m_journal.Events(offer.run->id);
}

void JournalKeeper::Decline(const Offer& offer) {
    // Declining any other kind writes nothing to the journal.
    if (offer.kind == Offer::Unfinished && offer.run)
        Abandon(*offer.run);
}
