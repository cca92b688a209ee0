#pragma once

#include "Teams.h"
#include "FileLock.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One counted event of a run: a lap taken (-1) or given back (+1).
struct JournalEvent {
    int64_t monotonicMs = 0; // the program's millisecond tick when it was counted
    int64_t wallMs = 0;      // wall-clock time, milliseconds since 1970 (UTC)
    int team = 0;            // 0..5
    int change = 0;          // -1 or +1
    int32_t count = 0;       // the team's count after it
    std::string source;      // "key 49", "button", "gpi udp:7400/lane1", ...
    std::string key{};       // the Idempotency-Key of the remote request that made it, or ""
};

// A remote request's idempotency key and the answer it got, kept with the
// laps of its run.
struct KeptKey {
    std::string key;
    int status = 0;
    std::string answer;
};

// A lap held as doubtful (minlap=), kept until it is decided: its number in
// the run, and what became of it.
struct HeldLapRow {
    int64_t number = 0;  // 1.. in its run
    int team = 0;        // 0..5
    int64_t wallMs = 0;  // when it came
    int64_t sinceMs = 0; // after the team's last lap
    std::string source;
    std::string decision{};  // "" (undecided), "counted" or "dropped"
    std::string decidedBy{}; // "the operator", "STOP"
};

struct JournalRun {
    int64_t id = 0;
    int64_t startWallMs = 0;
    std::optional<int64_t> endWallMs;
    int teams = 0;
    int loops = 0;
    std::array<int32_t, TEAM_COUNT_MAX> counts{}; // now: after the last event
    std::string state; // "open", "ended", "abandoned", or "failed" (the journal could take no more)
};

// What is known of a run the journal could not keep whole. It is written into
// a small file of its own beside the journal (made at its full size when the
// journal is opened, so that writing it later needs no room on the disk), and
// read at the next start.
struct FailedRunMark {
    int64_t run = 0;                             // the run in the journal
    int64_t failedWallMs = 0;                    // when the journal took no more
    bool stopped = false;                        // the operator ended it afterwards
    std::array<int32_t, TEAM_COUNT_MAX> shown{}; // the counts the board showed last
};

// The run journal: every run and every counted event, in an SQLite database in
// WAL mode, so that a run survives the program being killed and a disputed lap
// can be looked up. Events are gathered in memory and written by Commit() in
// one transaction; Sync() makes everything committed durable on the disk.
// Nothing here throws: a journal that cannot be written says so once in
// Error() and takes nothing more (counting never depends on it).
class RunJournal {
public:
    RunJournal();
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Opens the journal at `path`, making it (and its folder) when there is
    // none. A file that is not a journal of this program (another database, not
    // a database at all) is left as it is: false, with the reason. While it is
    // open, the journal is this program's alone: another program (whatever its
    // config.ini) is refused it, with the holder's process id.
    // `vfs` names the SQLite VFS to use (null: the system's own).
    bool Open(const std::string& path, std::string* error, const char* vfs = nullptr);
    // Only for reading (the lap log); nothing is made or changed.
    bool OpenForReading(const std::string& path, std::string* error, const char* vfs = nullptr);
    bool IsOpen() const { return m_db != nullptr; }
    // Open refused the journal because it can't be written (it may still be
    // read).
    bool RefusedReadOnly() const { return m_refusedReadOnly; }
    // Closes it (what was recorded is committed and synced first) and lets it
    // go for others; Open may open it again.
    void Close();

    // A run the journal failed in, found at Open: marked failed in the journal
    // (never offered as an unfinished run), told once.
    std::optional<FailedRunMark> TakeFailedRun();

    // The last run, when it has no end (the program went away during it).
    std::optional<JournalRun> UnfinishedRun();
    std::optional<JournalRun> Run(int64_t id);
    std::optional<int64_t> LastRunId();
    std::vector<JournalEvent> Events(int64_t runId);

    // A new run, written at once.
    bool BeginRun(int64_t startWallMs, int teams, int loops,
                  const std::array<int32_t, TEAM_COUNT_MAX>& counts);
    // Goes on with an unfinished run, at its counts.
    void ContinueRun(int64_t id, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        m_run = id;
        m_counts = counts;
    }
    int64_t CurrentRun() const { return m_run; }
    // Kept until the next Commit.
    void Record(const JournalEvent& event);
    // A request's key and its answer, kept until the next Commit, which
    // writes it with the events it counted (nothing between runs).
    void RecordKey(const KeptKey& key);
    // A doubtful lap held, and what became of it, written with the events.
    void RecordHeld(const HeldLapRow& lap);
    void RecordDecision(int64_t number, const std::string& decision, const std::string& by,
                        int64_t wallMs);
    // A run's held laps not decided yet, oldest first; `last`: the number of
    // its last held lap, decided or not (0: none).
    std::vector<HeldLapRow> Undecided(int64_t runId, int64_t* last);
    // The keys of a run (to go on with it), and the run a key was used in.
    std::vector<KeptKey> Keys(int64_t runId);
    std::optional<int64_t> RunOfKey(const std::string& key);
    // Events to commit, or (after a failure) the board's counts to mark.
    bool HasPending() const {
        return !m_pending.empty() || !m_pendingKeys.empty() || !m_pendingHeld.empty() ||
               m_markChanged;
    }
    // Writes what was recorded in one transaction.
    bool Commit();
    // A notice the operator was shown, written at once, with the current run
    // (none between runs). False when it could not be written; a notice that
    // can't be written does not stop the journal.
    bool RecordNotice(int64_t wallMs, const std::string& level, const std::string& text);
    // Why the run is not whole, for the lap log and the results: empty for a
    // run the journal kept whole.
    static std::string FailedRunNote(const JournalRun& run);
    // A run's notices, oldest first: their time and "level: text".
    std::vector<std::pair<int64_t, std::string>> Notices(int64_t runId);
    // The run ends (STOP) or is given up (not resumed): committed and synced.
    bool EndRun(int64_t endWallMs);
    bool AbandonRun(int64_t id, int64_t wallMs);
    // Makes every committed change durable: the log is synced even where a
    // reader's snapshot holds up the checkpoint.
    bool Sync();

    // The first failure, in words; empty while all is well. After one, the
    // journal writes nothing more.
    const std::string& Error() const { return m_error; }

    // Up to `limit` events of a run that come after the event `afterEvent` (0:
    // from the first); returns the last one's id, to go on from.
    int64_t EventsAfter(int64_t runId, int64_t afterEvent, int limit,
                        std::vector<JournalEvent>* events);

    // The events of a run as CSV: time,team,change,count,source with a header,
    // fields quoted where they need it.
    static std::string EventsAsCsv(const std::vector<JournalEvent>& events);
    static const char* const CSV_HEADER;
    static std::string EventAsCsv(const JournalEvent& event);

    // Where journal=default keeps the journal on this system, for this user.
    static std::string DefaultPath();

    // Why `path` can't be a journal whatever it holds (a folder, a device, a
    // pipe): "it is a folder". Empty for a regular file or none.
    static std::string PathProblem(const std::string& path);
    // Why another program has it ("it is in use by Zentrel, process 1234"),
    // or empty.
    static std::string InUseProblem(const std::string& path);
    // The lock beside the journal at `path`: beside the file itself, where
    // the path goes through symbolic links, so that every way to the journal
    // meets the same lock.
    static std::string LockPath(const std::string& path);
    // The file beside the journal that keeps a failed run's mark.
    static std::string FallbackPath(const std::string& path);

private:
    bool Fail(const std::string& what, bool withReason = true);
    void GiveUpRun();
    bool Exec(const char* sql);
    bool OpenFallback(std::string* why);
    bool WriteFallback(bool sync);
    bool SyncLog();
    bool Moved();

    std::unique_ptr<FileLock> m_lock; // held while the journal is open for writing
    sqlite3* m_db = nullptr;
    // Prepared once: a turn's commit parses nothing.
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    int64_t m_run = 0;
    int64_t m_lastWallMs = 0; // of the last event recorded (or the run's start)
    int64_t m_failedRun = 0;  // given up, and not yet marked so in the journal
    std::vector<JournalEvent> m_pending;
    std::vector<KeptKey> m_pendingKeys;
    // Held laps (and decisions: a row with a decision updates its lap's).
    std::vector<HeldLapRow> m_pendingHeld;
    std::string m_error;
    std::string m_path;
    std::array<int32_t, TEAM_COUNT_MAX> m_counts{}; // the run's counts as counted, journaled or not
    // The failed run's mark: its file, kept open, and what it holds.
    std::FILE* m_fallback = nullptr;
    FailedRunMark m_mark;                 // run 0: no run failed
    bool m_markUnsynced = false;          // written since its last sync
    bool m_markChanged = false;           // the board's counts changed since it was written
    std::optional<FailedRunMark> m_found; // found at Open
    bool m_refusedReadOnly = false;
    bool m_keyColumn = false; // the events have their request's key (older journals don't)
};

// The lap log of one run (CSV, as EventsAsCsv makes it), read in pieces from
// the journal as they are asked for: a long run is never in memory whole, and
// the journal's program goes on writing meanwhile.
class LapLogReader {
public:
    enum Outcome { Opened, CantRead, NoRun };
    // The run `run` (0: the last) of the journal at `path`, only read.
    Outcome Open(const std::string& path, int64_t run, std::string* why);
    int64_t Run() const { return m_run; }
    // The run's state and times, as the journal has them.
    const JournalRun& RunInfo() const { return m_info; }
    // The next piece, of about `bytes` or the rest (the header first); false
    // once everything was given.
    bool Next(std::string* piece, std::size_t bytes = 16 * 1024);

private:
    enum State { Header, Events, Done };
    RunJournal m_journal;
    int64_t m_run = 0;
    JournalRun m_info;
    int64_t m_after = 0;
    State m_state = Done;
};
