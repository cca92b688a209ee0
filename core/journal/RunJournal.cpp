#include "RunJournal.h"

#include "ConfigPaths.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Marks a database as this program's journal (PRAGMA application_id).
constexpr int32_t JOURNAL_APPLICATION_ID = 0x5A4E544C; // "ZNTL"
constexpr int JOURNAL_VERSION = 1;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  start_wall_ms INTEGER NOT NULL,
  end_wall_ms INTEGER,
  teams INTEGER NOT NULL,
  loops INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'open',
  c1 INTEGER NOT NULL, c2 INTEGER NOT NULL, c3 INTEGER NOT NULL,
  c4 INTEGER NOT NULL, c5 INTEGER NOT NULL, c6 INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id),
  monotonic_ms INTEGER NOT NULL,
  wall_ms INTEGER NOT NULL,
  team INTEGER NOT NULL,
  change INTEGER NOT NULL,
  count INTEGER NOT NULL,
  source TEXT NOT NULL,
  request_key TEXT
);
)sql";

// What the operator was told during a run; made in older journals too (a
// program that does not know the table leaves it alone).
const char* const kNoticeSchema = R"sql(
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY,
  run INTEGER REFERENCES runs(id),
  wall_ms INTEGER NOT NULL,
  level TEXT NOT NULL,
  text TEXT NOT NULL
);
)sql";

// The idempotency keys of remote lap requests and the answer each got, written
// with the laps they counted; made in older journals too.
const char* const kKeySchema = R"sql(
CREATE TABLE IF NOT EXISTS request_keys (
  key TEXT PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id),
  status INTEGER NOT NULL,
  answer TEXT NOT NULL
);
)sql";

// The laps held as doubtful and their decisions; made in older journals too.
const char* const kHeldSchema = R"sql(
CREATE TABLE IF NOT EXISTS held_laps (
  run INTEGER NOT NULL REFERENCES runs(id),
  number INTEGER NOT NULL,
  team INTEGER NOT NULL,
  wall_ms INTEGER NOT NULL,
  since_ms INTEGER NOT NULL,
  source TEXT NOT NULL,
  decision TEXT,
  decided_by TEXT,
  decided_wall_ms INTEGER,
  PRIMARY KEY (run, number)
);
)sql";

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    bool Ok() const { return m_stmt != nullptr; }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool Null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text ? std::string(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

int64_t ScalarInt(sqlite3* db, const char* sql) {
    Statement s(db, sql);
    return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

// Whether the journal's events have the column of their request's key.
bool HasKeyColumn(sqlite3* db) {
    return ScalarInt(db, "SELECT count(*) FROM pragma_table_info('events') WHERE name = "
                         "'request_key'") > 0;
}

JournalRun RunFrom(const Statement& s) {
    JournalRun run;
    run.id = s.Int(0);
    run.startWallMs = s.Int(1);
    if (!s.Null(2))
        run.endWallMs = s.Int(2);
    run.teams = static_cast<int>(s.Int(3));
    run.loops = static_cast<int>(s.Int(4));
    run.state = s.Text(5);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        run.counts[i] = static_cast<int32_t>(s.Int(6 + i));
    return run;
}

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string IsoTime(int64_t wallMs) {
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96]; // room for any int the fields may hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(wallMs % 1000));
    return text;
}

} // namespace

namespace {
std::string InUseText(int64_t holder) {
    return "it is in use by Zentrel, " +
           (holder > 0 ? "process " + std::to_string(holder) : std::string("another process"));
}

// The failed run's mark: one block of a fixed size, always written whole, so
// that it never needs more room than it was made with.
constexpr std::size_t FALLBACK_BYTES = 512;
constexpr const char* FALLBACK_HEADER = "Zentrel journal fallback 1\n";

std::string FallbackText(const FailedRunMark& mark) {
    std::string text = FALLBACK_HEADER;
    if (mark.run == 0)
        return text;
    text += "run=" + std::to_string(mark.run) + " failed=" + std::to_string(mark.failedWallMs) +
            " stopped=" + (mark.stopped ? "1" : "0") + " shown=";
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        text += (i ? "," : "") + std::to_string(mark.shown[i]);
    return text + "\n";
}

// The mark in a fallback file, read from its start; `whole`: the file was
// made to its full size.
std::optional<FailedRunMark> ReadMark(std::FILE* file, bool* whole) {
    char data[FALLBACK_BYTES] = {};
    const std::size_t size = std::fread(data, 1, sizeof data, file);
    *whole = size == FALLBACK_BYTES;
    const std::string text(data, std::find(data, data + size, '\0'));
    const std::size_t header = std::strlen(FALLBACK_HEADER);
    if (text.compare(0, header, FALLBACK_HEADER) != 0)
        return std::nullopt;
    long long run = 0, failed = 0;
    int stopped = 0;
    int c[6] = {};
    if (std::sscanf(text.c_str() + header,
                    "run=%lld failed=%lld stopped=%d shown=%d,%d,%d,%d,%d,%d", &run, &failed,
                    &stopped, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) != 9 ||
        run <= 0)
        return std::nullopt;
    FailedRunMark mark;
    mark.run = run;
    mark.failedWallMs = failed;
    mark.stopped = stopped != 0;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        mark.shown[i] = c[i];
    return mark;
}

bool SyncFile(std::FILE* file) {
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// A new file's name in its folder is on the disk once the folder is synced.
void SyncFolderOf(const std::string& path) {
#ifndef _WIN32
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)path;
#endif
}

// The file the path leads to, through symbolic links (as far as they exist).
std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec || resolved.empty() ? path : resolved.string();
}

// SQLite's own look at the file: "ok", or the first fault it found.
std::string QuickCheck(sqlite3* db) {
    Statement s(db, "PRAGMA quick_check(1)");
    if (s.Step() != SQLITE_ROW)
        return sqlite3_errmsg(db);
    return s.Text(0);
}
} // namespace

RunJournal::RunJournal() = default;

RunJournal::~RunJournal() {
    Close();
}

void RunJournal::Close() {
    if (m_db) {
        Commit();
        Sync();
        for (sqlite3_stmt** s : {&m_begin, &m_insert, &m_commit}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    if (m_fallback) {
        if (m_markUnsynced)
            SyncFile(m_fallback);
        std::fclose(m_fallback);
        m_fallback = nullptr;
    }
    m_lock.reset();
    m_run = 0;
    m_failedRun = 0;
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingHeld.clear();
    m_error.clear();
    m_mark = FailedRunMark();
    m_markUnsynced = false;
    m_found.reset();
}

std::optional<FailedRunMark> RunJournal::TakeFailedRun() {
    std::optional<FailedRunMark> found;
    found.swap(m_found);
    return found;
}

bool RunJournal::Fail(const std::string& what, bool withReason) {
    if (m_error.empty()) {
        m_error =
            what + (m_db && withReason ? std::string(": ") + sqlite3_errmsg(m_db) : std::string());
        GiveUpRun();
    }
    return false;
}

// Made at its full size when the journal is opened. A mark found in it is kept
// until the journal itself says that run failed.
bool RunJournal::OpenFallback(std::string* why) {
    const std::string path = FallbackPath(m_path);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file) {
        bool whole = false;
        m_found = ReadMark(file, &whole);
        if (whole) {
            m_fallback = file;
            if (m_found)
                m_mark = *m_found;
            return true;
        }
        std::fclose(file); // cut short while it was made: made again
    }
    file = std::fopen(path.c_str(), "w+b");
    if (!file) {
        *why = "can't make the file " + path + " beside it: " + std::strerror(errno);
        return false;
    }
    m_fallback = file;
    if (!WriteFallback(true)) {
        *why = "can't write the file " + path + " beside it: " + std::strerror(errno);
        std::fclose(m_fallback);
        m_fallback = nullptr;
        return false;
    }
    SyncFolderOf(path);
    return true;
}

bool RunJournal::WriteFallback(bool sync) {
    if (!m_fallback)
        return false;
    char data[FALLBACK_BYTES] = {};
    const std::string text = FallbackText(m_mark);
    std::memcpy(data, text.data(), std::min(text.size(), sizeof data - 1));
    const bool written = std::fseek(m_fallback, 0, SEEK_SET) == 0 &&
                         std::fwrite(data, 1, sizeof data, m_fallback) == sizeof data &&
                         std::fflush(m_fallback) == 0;
    if (!written)
        return false;
    if (!sync) {
        m_markUnsynced = true;
        return true;
    }
    m_markUnsynced = false;
    return SyncFile(m_fallback);
}

// The journal takes nothing more: the run it was keeping misses what is counted
// from now on, and must never be offered for resuming with the counts it has.
// It is marked failed as well as the disk lets it: a full disk still has room
// for one small write into a log that starts over.
void RunJournal::GiveUpRun() {
    if (m_run != 0) {
        m_failedRun = m_run;
        // First where no room is needed: the next start must not offer this
        // run as whole even if the journal can't be written at all.
        m_mark.run = m_run;
        m_mark.failedWallMs = m_lastWallMs;
        m_mark.stopped = false;
        m_mark.shown = m_counts;
        WriteFallback(true);
    }
    m_run = 0;
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingHeld.clear();
    if (!m_db || m_failedRun == 0)
        return;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // It ended when the journal last knew of it.
    Statement s(m_db, "UPDATE runs SET state = 'failed', end_wall_ms = max(?, start_wall_ms, "
                      "ifnull((SELECT max(wall_ms) FROM events WHERE run = ?), 0)) WHERE id = ?");
    s.Bind(1, m_lastWallMs).Bind(2, m_failedRun).Bind(3, m_failedRun);
    if (s.Step() != SQLITE_DONE)
        return; // tried again at STOP
    m_failedRun = 0;
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

bool RunJournal::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    const std::string why = message ? message : "unknown error";
    sqlite3_free(message);
    if (m_error.empty())
        m_error = why;
    return false;
}

bool RunJournal::Open(const std::string& path, std::string* error, const char* vfs) {
    std::error_code ec;
    const std::filesystem::path file(path);
    m_refusedReadOnly = false;
    bool refusedReadOnly = false;
    *error = PathProblem(path);
    if (!error->empty())
        return false;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    // One program a journal: two writing into one run would interleave their
    // counts, and one would offer the other's live run for resuming.
    auto lock = std::make_unique<FileLock>(LockPath(path));
    int64_t holder = 0;
    if (lock->Acquire(&holder) == FileLock::HeldByOther) {
        *error = InUseText(holder);
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) !=
        SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, 2000);
    // Whatever is there must be a journal of ours, or nothing at all: another
    // program's database or a damaged file is not touched.
    const int64_t application = ScalarInt(m_db, "PRAGMA application_id");
    const int64_t tables = ScalarInt(m_db, "SELECT count(*) FROM sqlite_master");
    const bool notADatabase = sqlite3_errcode(m_db) == SQLITE_NOTADB;
    std::string why;
    if (notADatabase)
        why = "not a journal (not an SQLite database); it is left as it is";
    else if (application != JOURNAL_APPLICATION_ID && (tables > 0 || application != 0))
        why = "not a journal of this program (another database); it is left as it is";
    // Everything that refuses the file comes before the first write to it.
    else if (ScalarInt(m_db, "PRAGMA user_version") > JOURNAL_VERSION)
        why = "written by a newer version of the program; it is left as it is";
    else if (sqlite3_db_readonly(m_db, "main") == 1) {
        why = "the file can't be written (read-only)";
        refusedReadOnly = true;
    } else if (QuickCheck(m_db) != "ok")
        why = "damaged (" + QuickCheck(m_db) + "); it is left as it is";
    // Small pages: a turn's events are one small write to the log.
    else if ((tables == 0 && !Exec("PRAGMA page_size=1024")) || !Exec("PRAGMA journal_mode=WAL") ||
             !Exec("PRAGMA synchronous=NORMAL"))
        why = m_error;
    else if (application == 0 &&
             (!Exec(("PRAGMA application_id=" + std::to_string(JOURNAL_APPLICATION_ID)).c_str()) ||
              !Exec(kSchema) ||
              !Exec(("PRAGMA user_version=" + std::to_string(JOURNAL_VERSION)).c_str())))
        why = m_error;
    else if (!Exec(kNoticeSchema) || !Exec(kKeySchema) || !Exec(kHeldSchema))
        why = m_error;
    // An older journal's events get the column of their request's key (an
    // older program leaves it empty). Where the column can't be added the
    // journal works as before, its events without their keys.
    if (why.empty() && !HasKeyColumn(m_db) &&
        ScalarInt(m_db, "SELECT count(*) FROM sqlite_master WHERE name = 'events'") > 0)
        sqlite3_exec(m_db, "ALTER TABLE events ADD COLUMN request_key TEXT", nullptr, nullptr,
                     nullptr);
    m_keyColumn = HasKeyColumn(m_db);
    if (why.empty()) {
        m_path = path;
        if (OpenFallback(&why) && m_found) {
            // The run the journal failed in is never an unfinished run to
            // resume: the journal says so before the mark goes.
            Statement s(m_db, "UPDATE runs SET state = 'failed', end_wall_ms = "
                              "ifnull(end_wall_ms, max(?, start_wall_ms)) WHERE id = ? AND "
                              "state = 'open'");
            s.Bind(1, m_found->failedWallMs).Bind(2, m_found->run);
            const int marked = s.Step();
            const int code = sqlite3_errcode(m_db) & 0xFF;
            if (marked == SQLITE_DONE ? !Sync()
                                      : code == SQLITE_FULL || code == SQLITE_IOERR ||
                                            code == SQLITE_BUSY || code == SQLITE_READONLY)
                // No room yet: the mark stays, and so does the journal's run.
                why = std::string("a run it could not keep whole can't be marked so: ") +
                      sqlite3_errmsg(m_db);
            else if (marked == SQLITE_DONE) {
                m_mark = FailedRunMark();
                WriteFallback(true);
            }
            // Else its tables are not as this program makes them: the mark
            // stays, and its run is never offered.
        }
    }
    if (!why.empty()) {
        *error = why;
        m_refusedReadOnly = refusedReadOnly;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (m_fallback)
            std::fclose(m_fallback);
        m_fallback = nullptr;
        m_mark = FailedRunMark();
        m_found.reset();
        m_error.clear();
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

std::string RunJournal::LockPath(const std::string& path) {
    return ResolvedPath(path) + ".lock";
}

std::string RunJournal::FallbackPath(const std::string& path) {
    return ResolvedPath(path) + ".fallback";
}

std::string RunJournal::PathProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
        return std::string();
    case fs::file_type::directory:
        return "it is a folder";
    case fs::file_type::block:
    case fs::file_type::character:
        return "it is a device, not a file";
    case fs::file_type::fifo:
        return "it is a pipe, not a file";
    case fs::file_type::socket:
        return "it is a socket, not a file";
    default:
        return ec ? "it can't be looked at: " + ec.message() : "it is not a file";
    }
}

std::string RunJournal::InUseProblem(const std::string& path) {
    const int64_t holder = FileLock::Holder(LockPath(path));
    return holder == 0 ? std::string() : InUseText(holder);
}

bool RunJournal::OpenForReading(const std::string& path, std::string* error, const char* vfs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, vfs) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, 2000);
    m_keyColumn = HasKeyColumn(m_db);
    // Readers go through a run once, front to back: a small cache is enough, and
    // a few of them at once (the web view's downloads) stay small.
    sqlite3_exec(m_db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    if (ScalarInt(m_db, "PRAGMA application_id") != JOURNAL_APPLICATION_ID) {
        *error = sqlite3_errcode(m_db) == SQLITE_NOTADB ? "not an SQLite database"
                                                        : "not a journal of this program";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // A run the journal failed in may be marked only beside it (the program
    // that failed has not started again): read as failed all the same.
    if (std::FILE* file = std::fopen(FallbackPath(path).c_str(), "rb")) {
        bool whole = false;
        if (const auto mark = ReadMark(file, &whole))
            m_mark = *mark;
        std::fclose(file);
    }
    return true;
}

std::optional<JournalRun> RunJournal::UnfinishedRun() {
    const auto last = LastRunId();
    if (!last || (m_mark.run != 0 && *last == m_mark.run))
        return std::nullopt;
    auto run = Run(*last);
    if (!run || run->state != "open")
        return std::nullopt;
    return run;
}

std::optional<JournalRun> RunJournal::Run(int64_t id) {
    if (!m_db)
        return std::nullopt;
    Statement s(m_db, "SELECT id, start_wall_ms, end_wall_ms, teams, loops, state, "
                      "c1, c2, c3, c4, c5, c6 FROM runs WHERE id = ?");
    s.Bind(1, id);
    if (s.Step() != SQLITE_ROW)
        return std::nullopt;
    JournalRun run = RunFrom(s);
    if (m_mark.run == id && run.state == "open") {
        run.state = "failed";
        run.endWallMs = m_mark.failedWallMs;
    }
    // The counts now: the last event of each team, over the counts at the start.
    Statement e(m_db, "SELECT team, count FROM events WHERE id IN "
                      "(SELECT max(id) FROM events WHERE run = ? GROUP BY team)");
    e.Bind(1, id);
    while (e.Step() == SQLITE_ROW) {
        const int64_t team = e.Int(0);
        if (team >= 0 && team < TEAM_COUNT_MAX)
            run.counts[team] = static_cast<int32_t>(e.Int(1));
    }
    return run;
}

std::optional<int64_t> RunJournal::LastRunId() {
    if (!m_db)
        return std::nullopt;
    Statement s(m_db, "SELECT max(id) FROM runs");
    if (s.Step() != SQLITE_ROW || s.Null(0))
        return std::nullopt;
    return s.Int(0);
}

std::vector<JournalEvent> RunJournal::Events(int64_t runId) {
    std::vector<JournalEvent> events;
    if (!m_db)
        return events;
    Statement s(m_db, m_keyColumn ? "SELECT monotonic_ms, wall_ms, team, change, count, source, "
                                    "ifnull(request_key, '') FROM events WHERE run = ? ORDER BY id"
                                  : "SELECT monotonic_ms, wall_ms, team, change, count, source, '' "
                                    "FROM events WHERE run = ? ORDER BY id");
    s.Bind(1, runId);
    while (s.Step() == SQLITE_ROW)
        events.push_back({s.Int(0), s.Int(1), static_cast<int>(s.Int(2)),
                          static_cast<int>(s.Int(3)), static_cast<int32_t>(s.Int(4)), s.Text(5),
                          s.Text(6)});
    return events;
}

bool RunJournal::BeginRun(int64_t startWallMs, int teams, int loops,
                          const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
    if (!m_db || !m_error.empty())
        return false;
    Statement s(m_db, "INSERT INTO runs (start_wall_ms, teams, loops, c1, c2, c3, c4, c5, c6) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, startWallMs).Bind(2, teams).Bind(3, loops);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        s.Bind(4 + i, counts[i]);
    if (s.Step() != SQLITE_DONE)
        return Fail("can't write a new run");
    m_run = sqlite3_last_insert_rowid(m_db);
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingHeld.clear();
    m_lastWallMs = startWallMs;
    m_counts = counts;
    return true;
}

void RunJournal::Record(const JournalEvent& event) {
    const bool teamKnown = event.team >= 0 && event.team < TEAM_COUNT_MAX;
    if (m_db && m_error.empty() && m_run != 0) {
        m_pending.push_back(event);
        m_lastWallMs = event.wallMs;
        if (teamKnown)
            m_counts[event.team] = event.count;
    } else if (m_mark.run != 0 && !m_mark.stopped && teamKnown) {
        // The journal failed in this run: the mark keeps what the board shows.
        m_counts[event.team] = event.count;
        m_mark.shown = m_counts;
        m_markChanged = true;
    }
}

bool RunJournal::Commit() {
    if (m_markChanged) {
        // The only account of the run on the disk now: synced at once.
        m_markChanged = false;
        WriteFallback(true);
    }
    if (m_pending.empty() && m_pendingKeys.empty() && m_pendingHeld.empty())
        return m_error.empty();
    if (!m_db || !m_error.empty()) {
        m_pending.clear();
        m_pendingKeys.clear();
        m_pendingHeld.clear();
        return false;
    }
    if (!m_insert) {
        sqlite3_prepare_v2(m_db, "BEGIN", -1, &m_begin, nullptr);
        sqlite3_prepare_v2(m_db, "COMMIT", -1, &m_commit, nullptr);
        sqlite3_prepare_v2(m_db,
                           m_keyColumn ? "INSERT INTO events (run, monotonic_ms, wall_ms, team, "
                                         "change, count, source, request_key) VALUES (?, ?, ?, "
                                         "?, ?, ?, ?, ?)"
                                       : "INSERT INTO events (run, monotonic_ms, wall_ms, team, "
                                         "change, count, source) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &m_insert, nullptr);
    }
    const auto run = [](sqlite3_stmt* s) {
        const int result = s ? sqlite3_step(s) : SQLITE_ERROR;
        sqlite3_reset(s);
        return result == SQLITE_DONE;
    };
    // A journal whose file was deleted or replaced takes nothing the disk
    // would keep.
    if (Moved()) {
        m_pending.clear();
        m_pendingKeys.clear();
        m_pendingHeld.clear();
        return Fail("its file was moved or deleted", false);
    }
    bool ok = m_insert && run(m_begin);
    for (std::size_t i = 0; ok && i < m_pending.size(); ++i) {
        const JournalEvent& e = m_pending[i];
        sqlite3_bind_int64(m_insert, 1, m_run);
        sqlite3_bind_int64(m_insert, 2, e.monotonicMs);
        sqlite3_bind_int64(m_insert, 3, e.wallMs);
        sqlite3_bind_int(m_insert, 4, e.team);
        sqlite3_bind_int(m_insert, 5, e.change);
        sqlite3_bind_int(m_insert, 6, e.count);
        sqlite3_bind_text(m_insert, 7, e.source.data(), static_cast<int>(e.source.size()),
                          SQLITE_STATIC);
        if (m_keyColumn) {
            if (e.key.empty())
                sqlite3_bind_null(m_insert, 8);
            else
                sqlite3_bind_text(m_insert, 8, e.key.data(), static_cast<int>(e.key.size()),
                                  SQLITE_STATIC);
        }
        ok = run(m_insert);
    }
    for (std::size_t i = 0; ok && i < m_pendingKeys.size(); ++i) {
        const KeptKey& k = m_pendingKeys[i];
        Statement insert(m_db, "INSERT OR IGNORE INTO request_keys (key, run, status, answer) "
                               "VALUES (?, ?, ?, ?)");
        insert.Bind(1, k.key).Bind(2, m_run).Bind(3, k.status).Bind(4, k.answer);
        ok = insert.Step() == SQLITE_DONE;
    }
    for (std::size_t i = 0; ok && i < m_pendingHeld.size(); ++i) {
        const HeldLapRow& h = m_pendingHeld[i];
        if (h.decision.empty()) {
            Statement insert(m_db, "INSERT OR IGNORE INTO held_laps (run, number, team, wall_ms, "
                                   "since_ms, source) VALUES (?, ?, ?, ?, ?, ?)");
            insert.Bind(1, m_run).Bind(2, h.number).Bind(3, h.team).Bind(4, h.wallMs);
            insert.Bind(5, h.sinceMs).Bind(6, h.source);
            ok = insert.Step() == SQLITE_DONE;
        } else {
            Statement update(m_db, "UPDATE held_laps SET decision = ?, decided_by = ?, "
                                   "decided_wall_ms = ? WHERE run = ? AND number = ?");
            update.Bind(1, h.decision).Bind(2, h.decidedBy).Bind(3, h.wallMs);
            update.Bind(4, m_run).Bind(5, h.number);
            ok = update.Step() == SQLITE_DONE;
        }
    }
    m_pending.clear();
    m_pendingKeys.clear();
    m_pendingHeld.clear();
    if (ok && run(m_commit))
        return true;
    Fail("can't write the run's events");
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

void RunJournal::RecordKey(const KeptKey& key) {
    if (m_db && m_error.empty() && m_run != 0)
        m_pendingKeys.push_back(key);
}

void RunJournal::RecordHeld(const HeldLapRow& lap) {
    if (m_db && m_error.empty() && m_run != 0) {
        HeldLapRow held = lap;
        held.decision.clear();
        m_pendingHeld.push_back(held);
    }
}

void RunJournal::RecordDecision(int64_t number, const std::string& decision, const std::string& by,
                                int64_t wallMs) {
    if (m_db && m_error.empty() && m_run != 0 && !decision.empty()) {
        HeldLapRow row;
        row.number = number;
        row.decision = decision;
        row.decidedBy = by;
        row.wallMs = wallMs;
        m_pendingHeld.push_back(row);
    }
}

std::vector<HeldLapRow> RunJournal::Undecided(int64_t runId, int64_t* last) {
    std::vector<HeldLapRow> held;
    *last = 0;
    if (!m_db)
        return held;
    Statement most(m_db, "SELECT ifnull(max(number), 0) FROM held_laps WHERE run = ?");
    most.Bind(1, runId);
    if (most.Ok() && most.Step() == SQLITE_ROW)
        *last = most.Int(0);
    Statement s(m_db, "SELECT number, team, wall_ms, since_ms, source FROM held_laps WHERE run "
                      "= ? AND decision IS NULL ORDER BY number");
    s.Bind(1, runId);
    while (s.Ok() && s.Step() == SQLITE_ROW) {
        HeldLapRow row;
        row.number = s.Int(0);
        row.team = static_cast<int>(s.Int(1));
        row.wallMs = s.Int(2);
        row.sinceMs = s.Int(3);
        row.source = s.Text(4);
        held.push_back(row);
    }
    return held;
}

std::vector<KeptKey> RunJournal::Keys(int64_t runId) {
    std::vector<KeptKey> keys;
    if (!m_db)
        return keys;
    Statement s(m_db, "SELECT key, status, answer FROM request_keys WHERE run = ?");
    s.Bind(1, runId);
    while (s.Ok() && s.Step() == SQLITE_ROW)
        keys.push_back({s.Text(0), static_cast<int>(s.Int(1)), s.Text(2)});
    return keys;
}

std::optional<int64_t> RunJournal::RunOfKey(const std::string& key) {
    if (!m_db)
        return std::nullopt;
    Statement s(m_db, "SELECT run FROM request_keys WHERE key = ?");
    s.Bind(1, key);
    if (s.Ok() && s.Step() == SQLITE_ROW)
        return s.Int(0);
    return std::nullopt;
}

bool RunJournal::RecordNotice(int64_t wallMs, const std::string& level, const std::string& text) {
    if (!m_db || !m_error.empty())
        return false;
    Statement s(m_db, "INSERT INTO notices (run, wall_ms, level, text) VALUES (?, ?, ?, ?)");
    if (m_run != 0)
        s.Bind(1, m_run);
    s.Bind(2, wallMs).Bind(3, level).Bind(4, text);
    return s.Step() == SQLITE_DONE;
}

std::vector<std::pair<int64_t, std::string>> RunJournal::Notices(int64_t runId) {
    std::vector<std::pair<int64_t, std::string>> notices;
    if (!m_db)
        return notices;
    Statement s(m_db,
                "SELECT wall_ms, level || ': ' || text FROM notices WHERE run = ? ORDER BY id");
    s.Bind(1, runId);
    while (s.Step() == SQLITE_ROW)
        notices.emplace_back(s.Int(0), s.Text(1));
    return notices;
}

bool RunJournal::EndRun(int64_t endWallMs) {
    if (!m_error.empty()) {
        if (m_mark.run != 0 && !m_mark.stopped) {
            m_mark.stopped = true;
            WriteFallback(true);
        }
        GiveUpRun(); // once more: the disk may have room again
        return false;
    }
    if (!Commit() || m_run == 0)
        return false;
    Statement s(m_db, "UPDATE runs SET end_wall_ms = ?, state = 'ended' WHERE id = ?");
    s.Bind(1, endWallMs).Bind(2, m_run);
    if (s.Step() != SQLITE_DONE)
        return Fail("can't end the run");
    m_run = 0;
    return Sync();
}

bool RunJournal::AbandonRun(int64_t id, int64_t wallMs) {
    if (!m_db || !m_error.empty())
        return false;
    Statement s(m_db, "UPDATE runs SET end_wall_ms = ?, state = 'abandoned' WHERE id = ?");
    s.Bind(1, wallMs).Bind(2, id);
    if (s.Step() != SQLITE_DONE)
        return Fail("can't mark the run abandoned");
    return Sync();
}

bool RunJournal::Sync() {
    if (m_fallback && m_markUnsynced) {
        m_markUnsynced = false;
        SyncFile(m_fallback);
    }
    if (!m_db || !m_error.empty())
        return false;
    // In WAL mode with synchronous=NORMAL a commit is safe from the program
    // dying but reaches the disk only at a checkpoint; a checkpoint syncs the
    // log and the database.
    int logFrames = 0;
    int copied = 0;
    const int result =
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    if (result != SQLITE_OK && result != SQLITE_BUSY)
        return Fail("can't write the journal to the disk");
    // A reader's snapshot (a program looking into the journal) or another
    // checkpoint keeps the newest frames in the log: the log itself is synced.
    if ((result == SQLITE_BUSY || copied < logFrames) && !SyncLog())
        return Fail("can't write the journal's log to the disk");
    return true;
}

bool RunJournal::SyncLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods)
        return false;
    return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

bool RunJournal::Moved() {
    int moved = 0;
    return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

std::string RunJournal::FailedRunNote(const JournalRun& run) {
    if (run.state != "failed")
        return std::string();
    return "run " + std::to_string(run.id) + " could not be journaled whole: the journal failed" +
           (run.endWallMs ? " at " + IsoTime(*run.endWallMs) : std::string()) +
           ", and laps counted after that are missing";
}

const char* const RunJournal::CSV_HEADER =
    "time,team,change,count,source,station,key,held,decided\r\n";

std::string RunJournal::EventAsCsv(const JournalEvent& e) {
    // The audit's columns, from what the program wrote: the station in the
    // source ("http <address> station <name>"), a held lap in its note
    // ("(held 0.3 s after its last lap, counted by the operator)").
    std::string station, held, decided;
    if (e.source.rfind("http ", 0) == 0) {
        const size_t at = e.source.find(" station ");
        if (at != std::string::npos) {
            const size_t begin = at + 9;
            station = e.source.substr(begin, e.source.find_first_of(" (", begin) - begin);
        }
    }
    if (const size_t note = e.source.find("(held "); note != std::string::npos) {
        held = "held";
        const size_t by = e.source.find("counted by ", note);
        if (by != std::string::npos) {
            const size_t begin = by + 11;
            decided = e.source.substr(begin, e.source.find_first_of(",)", begin) - begin);
        }
    }
    return IsoTime(e.wallMs) + "," + std::to_string(e.team + 1) + "," +
           (e.change > 0 ? "+1" : "-1") + "," + std::to_string(e.count) + "," + Quoted(e.source) +
           "," + station + "," + Quoted(e.key) + "," + held + "," + Quoted(decided) + "\r\n";
}

std::string RunJournal::EventsAsCsv(const std::vector<JournalEvent>& events) {
    std::string csv = CSV_HEADER;
    for (const JournalEvent& e : events)
        csv += EventAsCsv(e);
    return csv;
}

int64_t RunJournal::EventsAfter(int64_t runId, int64_t afterEvent, int limit,
                                std::vector<JournalEvent>* events) {
    events->clear();
    if (!m_db)
        return afterEvent;
    Statement s(m_db, m_keyColumn
                          ? "SELECT monotonic_ms, wall_ms, team, change, count, source, id, "
                            "ifnull(request_key, '') FROM events WHERE run = ? AND id > ? "
                            "ORDER BY id LIMIT ?"
                          : "SELECT monotonic_ms, wall_ms, team, change, count, source, id, '' "
                            "FROM events WHERE run = ? AND id > ? ORDER BY id LIMIT ?");
    s.Bind(1, runId).Bind(2, afterEvent).Bind(3, limit);
    while (s.Step() == SQLITE_ROW) {
        events->push_back({s.Int(0), s.Int(1), static_cast<int>(s.Int(2)),
                           static_cast<int>(s.Int(3)), static_cast<int32_t>(s.Int(4)), s.Text(5),
                           s.Text(7)});
        afterEvent = s.Int(6);
    }
    return afterEvent;
}

LapLogReader::Outcome LapLogReader::Open(const std::string& path, int64_t run, std::string* why) {
    if (!m_journal.OpenForReading(path, why))
        return CantRead;
    const std::optional<int64_t> id = run > 0 ? std::optional<int64_t>(run) : m_journal.LastRunId();
    const std::optional<JournalRun> info = id ? m_journal.Run(*id) : std::nullopt;
    if (!info)
        return NoRun;
    m_run = *id;
    m_info = *info;
    m_after = 0;
    m_state = Header;
    return Opened;
}

bool LapLogReader::Next(std::string* piece, std::size_t bytes) {
    piece->clear();
    if (m_state == Header) {
        *piece = RunJournal::CSV_HEADER;
        m_state = Events;
    }
    std::vector<JournalEvent> events;
    while (m_state == Events && piece->size() < bytes) {
        m_after = m_journal.EventsAfter(m_run, m_after, 256, &events);
        for (const JournalEvent& e : events)
            *piece += RunJournal::EventAsCsv(e);
        if (events.size() < 256)
            m_state = Done;
    }
    return !piece->empty();
}

std::string RunJournal::DefaultPath() {
    return UserStateFolder() + "journal.sqlite";
}
