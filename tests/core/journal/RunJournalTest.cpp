// The journal through a real SQLite file: runs and events, the unfinished run,
// the lap log, and journals that cannot be used, which are reported and left as
// they are.
#include "JournalKeeper.h"
#include "RunJournal.h"
#include "TestFiles.h"
#include "TestVfs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RunJournal, RunsAndEventsSurviveReopening) {
    TempDir dir;
    const std::string path = dir.Path() + "/state/zentrel/journal.sqlite"; // folders made
    {
        RunJournal journal;
        std::string why;
        ASSERT_TRUE(journal.Open(path, &why)) << why;
        EXPECT_FALSE(journal.UnfinishedRun());
        ASSERT_TRUE(journal.BeginRun(1000, 2, 10, {10, 10, 10, 10, 10, 10}));
        journal.Record({5, 1100, 0, -1, 9, "key 49"});
        journal.Record({6, 1200, 1, -1, 9, "gpi udp:7400/lane2"});
        EXPECT_TRUE(journal.HasPending());
        ASSERT_TRUE(journal.Commit());
        journal.Record({7, 1300, 0, +1, 10, "button"});
        ASSERT_TRUE(journal.Commit());
        journal.Record({8, 1400, 0, -1, 9, "button"});
        // What the operator was told is kept with the run at once.
        ASSERT_TRUE(journal.RecordNotice(1350, "error", "gpi2=udp:7400/lane2 is lost"));
        // Not committed: as if the program died now.
    }
    RunJournal again;
    std::string why;
    ASSERT_TRUE(again.Open(path, &why)) << why;
    const auto run = again.UnfinishedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->teams, 2);
    EXPECT_EQ(run->loops, 10);
    EXPECT_EQ(run->startWallMs, 1000);
    // The destructor wrote the last event too: it was recorded, the program ended.
    EXPECT_EQ(run->counts, (std::array<int32_t, 6>{9, 9, 10, 10, 10, 10}));
    ASSERT_EQ(again.Events(run->id).size(), 4u);
    EXPECT_EQ(again.Events(run->id)[1].source, "gpi udp:7400/lane2");
    EXPECT_EQ(again.Notices(run->id), (std::vector<std::pair<int64_t, std::string>>{
                                          {1350, "error: gpi2=udp:7400/lane2 is lost"}}));

    again.ContinueRun(run->id, run->counts);
    again.Record({9, 1500, 1, -1, 8, "key 50"});
    ASSERT_TRUE(again.EndRun(1600));
    EXPECT_FALSE(again.UnfinishedRun());
    EXPECT_EQ(again.Run(run->id)->state, "ended");
    EXPECT_EQ(*again.Run(run->id)->endWallMs, 1600);
    EXPECT_EQ(again.Run(run->id)->counts[1], 8);

    ASSERT_TRUE(again.BeginRun(2000, 1, 5, {5, 5, 5, 5, 5, 5}));
    const int64_t second = again.CurrentRun();
    ASSERT_TRUE(again.AbandonRun(second, 2100));
    EXPECT_FALSE(again.UnfinishedRun());
    EXPECT_EQ(again.Run(second)->state, "abandoned");
    EXPECT_EQ(*again.LastRunId(), second);
}

TEST(RunJournal, LapLogIsCsvWithFieldsQuotedWhereNeeded) {
    const std::vector<JournalEvent> events = {
        {1, 1765800000123, 0, -1, 9, "key 49"},
        {2, 1765800001005, 5, +1, 10, "gpi udp:7400/a,b"},
        {3, 1765800002000, 2, -1, 0, "say \"hi\""},
        // The audit's columns: a station's lap with its request's key, and a
        // held lap the operator counted.
        {4, 1765800003000, 1, -1, 8, "http 192.0.2.7 station north (timed by its clock)",
         "north.17.a1,b"},
        {5, 1765800004000, 1, -1, 7,
         "key 50 (held 0.4 s after its last lap, counted by the operator)"},
    };
    EXPECT_EQ(RunJournal::EventsAsCsv(events),
              "time,team,change,count,source,station,key,held,decided\r\n"
              "2025-12-15T12:00:00.123Z,1,-1,9,key 49,,,,\r\n"
              "2025-12-15T12:00:01.005Z,6,+1,10,\"gpi udp:7400/a,b\",,,,\r\n"
              "2025-12-15T12:00:02.000Z,3,-1,0,\"say \"\"hi\"\"\",,,,\r\n"
              "2025-12-15T12:00:03.000Z,2,-1,8,http 192.0.2.7 station north (timed by its "
              "clock),north,\"north.17.a1,b\",,\r\n"
              "2025-12-15T12:00:04.000Z,2,-1,7,\"key 50 (held 0.4 s after its last lap, counted "
              "by the operator)\",,,held,the operator\r\n");
    EXPECT_EQ(RunJournal::EventsAsCsv({}),
              "time,team,change,count,source,station,key,held,decided\r\n");
}

// An event's request key is kept; a journal of an older program, whose
// events have no key, gets the column and its events read with none.
TEST(RunJournal, EventsKeepTheirRequestsKeyInOlderJournalsToo) {
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    std::string why;
    {
        RunJournal journal;
        ASSERT_TRUE(journal.Open(path, &why)) << why;
        ASSERT_TRUE(journal.BeginRun(1, 2, 10, {10, 10, 0, 0, 0, 0}));
        journal.Record({1, 1000, 0, -1, 9, "key 49"});
        ASSERT_TRUE(journal.Commit());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "ALTER TABLE events DROP COLUMN request_key", nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    {
        RunJournal older;
        ASSERT_TRUE(older.OpenForReading(path, &why)) << why;
        const std::vector<JournalEvent> events = older.Events(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].key, "");
    }
    RunJournal journal;
    ASSERT_TRUE(journal.Open(path, &why)) << why;
    ASSERT_TRUE(journal.BeginRun(2, 2, 10, {10, 10, 0, 0, 0, 0}));
    journal.Record({2, 2000, 1, -1, 9, "http 192.0.2.7 station north", "north.2.x.1"});
    journal.Record({3, 3000, 1, -1, 8, "button"});
    ASSERT_TRUE(journal.Commit());
    const std::vector<JournalEvent> events = journal.Events(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, "north.2.x.1");
    EXPECT_EQ(events[1].key, "");
    std::vector<JournalEvent> after;
    journal.EventsAfter(2, 0, 10, &after);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].key, "north.2.x.1");
    EXPECT_EQ(journal.Events(1).at(0).key, "");
}

// The lap log read in pieces is the lap log, byte for byte, however small
// the pieces; a run number that is not there, or no journal, is said.
TEST(RunJournal, LapLogInPiecesIsTheWholeLog) {
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    std::string why;
    {
        RunJournal journal;
        ASSERT_TRUE(journal.Open(path, &why)) << why;
        ASSERT_TRUE(journal.BeginRun(1, 2, 1000, {1000, 1000, 0, 0, 0, 0}));
        for (int i = 0; i < 1000; ++i)
            journal.Record({i, 1765800000000 + i * 7, i % 2, -1, 999 - i / 2,
                            i % 3 ? "key 49" : "gpi udp:7400/a,\"b\""});
        ASSERT_TRUE(journal.Commit());
    }
    RunJournal reader;
    ASSERT_TRUE(reader.OpenForReading(path, &why)) << why;
    const std::string whole = RunJournal::EventsAsCsv(reader.Events(1));
    for (const std::size_t bytes : {std::size_t(1), std::size_t(100), std::size_t(1) << 20}) {
        LapLogReader log;
        ASSERT_EQ(log.Open(path, 0, &why), LapLogReader::Opened) << why;
        std::string read, piece;
        int pieces = 0;
        while (log.Next(&piece, bytes)) {
            read += piece;
            ++pieces;
        }
        EXPECT_EQ(read, whole) << bytes;
        EXPECT_GT(pieces, bytes < 100000 ? 2 : 0) << bytes;
    }
    LapLogReader none;
    EXPECT_EQ(none.Open(path, 7, &why), LapLogReader::NoRun);
    EXPECT_EQ(none.Open(dir.Path() + "/absent.sqlite", 0, &why), LapLogReader::CantRead);
}

TEST(RunJournal, DefaultPathIsTheUsersStateFolder) {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    const std::string saved = local ? local : "";
    UseStateFolder("C:\\Users\\op\\AppData\\Local");
    EXPECT_EQ(RunJournal::DefaultPath(), "C:\\Users\\op\\AppData\\Local\\Zentrel\\journal.sqlite");
    UseStateFolder(saved);
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string saved = state ? state : "";
    setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(RunJournal::DefaultPath(), "/somewhere/state/zentrel/journal.sqlite");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RunJournal::DefaultPath(),
              std::string(std::getenv("HOME")) + "/.local/state/zentrel/journal.sqlite");
    if (state)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
#endif
}

// Journals that cannot be used: each says why, and a file that might be worth
// something to somebody is not changed.
TEST(RunJournal, UnusableJournalsAreReportedAndLeftAsTheyAre) {
    const struct {
        const char* what;
        std::function<std::string(TempDir&)> make; // the journal's path
        bool opens;
        const char* reason; // part of the error
    } cases[] = {
        {"empty file", [](TempDir& d) { return d.Write("j.sqlite", ""); }, true, ""},
        {"not a database", [](TempDir& d) { return d.Write("j.sqlite", std::string(8192, 'x')); },
         false, "not an SQLite database"},
        {"another program's database",
         [](TempDir& d) {
             const std::string p = d.Path() + "/other.sqlite";
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE invoices(id, total); INSERT INTO invoices VALUES(1, 9)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return p;
         },
         false, "another database"},
        {"a newer version's journal",
         [](TempDir& d) {
             const std::string p = d.Path() + "/newer.sqlite";
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db,
                          "PRAGMA application_id=1515082828; PRAGMA user_version=2; "
                          "CREATE TABLE runs(id INTEGER PRIMARY KEY, more_to_come)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return p;
         },
         false, "written by a newer version of the program"},
        {"a damaged journal (cut short)",
         [](TempDir& d) {
             const std::string p = d.Path() + "/cut.sqlite";
             {
                 RunJournal j;
                 std::string why;
                 j.Open(p, &why);
                 j.BeginRun(1, 1, 500, {500, 0, 0, 0, 0, 0});
                 for (int i = 0; i < 500; ++i)
                     j.Record({i, i, 0, -1, 499 - i, "a lap with a long enough source"});
                 j.Commit();
             }
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
             return p;
         },
         false, "damaged"},
        {"a folder",
         [](TempDir& d) {
             std::filesystem::create_directory(d.Path() + "/folder.sqlite");
             return d.Path() + "/folder.sqlite";
         },
         false, "is a folder"},
        {"read-only file",
         [](TempDir& d) {
             const std::string p = d.Path() + "/ro.sqlite";
             {
                 RunJournal j;
                 std::string why;
                 j.Open(p, &why);
             }
             std::filesystem::permissions(p, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
             return p;
         },
         false, "read-only"},
#ifndef _WIN32
        // Whatever it holds, a device or a pipe is no journal (SQLite would
        // make files beside /dev/null).
        {"a device", [](TempDir&) { return std::string("/dev/null"); }, false,
         "it is a device, not a file"},
        {"a pipe",
         [](TempDir& d) {
             const std::string p = d.Path() + "/pipe.sqlite";
             EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         false, "it is a pipe, not a file"},
#endif
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = c.make(dir);
        // Root (and Wine run by root) writes whatever the mode says.
        if (c.what == std::string("read-only file") && std::ofstream(path, std::ios::app))
            continue;
        const std::string before = std::filesystem::is_regular_file(path) ? Read(path) : "";
        RunJournal journal;
        std::string why;
        EXPECT_EQ(journal.Open(path, &why), c.opens) << c.what << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        if (!c.opens && std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(Read(path), before) << c.what << ": the file was changed";
        }
        // Nothing is recorded into a journal that is not open.
        if (!c.opens) {
            EXPECT_FALSE(journal.BeginRun(1, 1, 1, {}));
            journal.Record({1, 1, 0, -1, 0, "button"});
            EXPECT_FALSE(journal.HasPending()) << c.what;
        }
    }
}

int ThisProcess() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// One program a journal, whatever its config.ini: another is refused it with
// the holder's process id (the config check says the same), reading the lap
// log is not refused, and the journal is free once its program has let go.
TEST(RunJournal, OneProgramAJournal) {
    TempDir dir;
    const std::string path = dir.Path() + "/journal.sqlite";
    const std::string inUse = "it is in use by Zentrel, process " + std::to_string(ThisProcess());
    std::string why;
    {
        RunJournal first;
        ASSERT_TRUE(first.Open(path, &why)) << why;
        ASSERT_TRUE(first.BeginRun(1, 2, 10, {10, 10, 0, 0, 0, 0}));
        EXPECT_EQ(RunJournal::InUseProblem(path), inUse);

        RunJournal second;
        EXPECT_FALSE(second.Open(path, &why));
        EXPECT_EQ(why, inUse);
        EXPECT_FALSE(second.IsOpen());
        // The first one's run is neither offered nor touched by the second.
        EXPECT_FALSE(second.UnfinishedRun());
        EXPECT_EQ(RunJournal::InUseProblem(path), inUse) << "the probe let go of the lock";

        RunJournal reader;
        EXPECT_TRUE(reader.OpenForReading(path, &why)) << why;
        EXPECT_TRUE(reader.UnfinishedRun());
    }
    EXPECT_EQ(RunJournal::InUseProblem(path), "");
    RunJournal again;
    ASSERT_TRUE(again.Open(path, &why)) << why;
    const auto run = again.UnfinishedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->loops, 10);
}

// A full disk (here: a file-size limit) stops the journal with one error, and
// nothing that was committed before is lost.
TEST(RunJournal, FullDiskStopsTheJournalWithOneError) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit to stand in for a full disk";
#else
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    RunJournal journal;
    std::string why;
    ASSERT_TRUE(journal.Open(path, &why)) << why;
    ASSERT_TRUE(journal.BeginRun(1, 1, 100000, {100000, 0, 0, 0, 0, 0}));
    journal.Record({1, 1, 0, -1, 99999, "button"});
    ASSERT_TRUE(journal.Commit());
    ASSERT_TRUE(journal.Sync());

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path) + 16 * 1024);
    setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    for (int i = 0; i < 2000 && !failed; ++i) {
        journal.Record({i, i, 0, -1, 99998 - i, std::string(200, 'x')});
        failed = !journal.Commit() || !journal.Sync();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed) << "the limit never bit";
    EXPECT_FALSE(journal.Error().empty());
    const std::string first = journal.Error();
    journal.Record({1, 1, 0, -1, 0, "button"});
    EXPECT_FALSE(journal.Commit());
    EXPECT_EQ(journal.Error(), first) << "the error is said once, as it first was";

    // STOP after the failure: no error, nothing more is written.
    EXPECT_FALSE(journal.EndRun(2));

    RunJournal reader;
    ASSERT_TRUE(reader.OpenForReading(path, &why)) << why;
    const auto events = reader.Events(*reader.LastRunId());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().count, 99999);
    // The run misses what came after the failure: it is never offered for
    // resuming with the counts it has.
    EXPECT_FALSE(reader.UnfinishedRun());
    EXPECT_EQ(reader.Run(*reader.LastRunId())->state, "failed");
#endif
}

// Laps of two teams for the journal, with the counts the board shows.
struct Laps {
    std::array<int32_t, 6> board{1000, 1000, 0, 0, 0, 0};
    int next = 0;
    void Take(RunJournal& journal) {
        const int team = next % 2;
        --board[team];
        journal.Record({next, 1000 + next, team, -1, board[team], "key 49"});
        ++next;
    }
};

// Takes laps into a journal on the test VFS until the disk it stands for is
// full and the journal fails; then 30 more laps that the board shows. Frozen:
// from then on no write goes at all.
void FillTheDisk(RunJournal& journal, Laps& laps, bool frozen = false) {
    auto& vfs = testvfs::State();
    vfs.full = false;
    vfs.frozen = false;
    for (int i = 0; i < 20; ++i)
        laps.Take(journal);
    ASSERT_TRUE(journal.Commit());
    ASSERT_TRUE(journal.Sync());
    vfs.full = true;
    vfs.frozen = frozen;
    bool failed = false;
    for (int i = 0; i < 5000 && !failed; ++i) {
        laps.Take(journal);
        failed = !journal.Commit() || !journal.Sync();
    }
    ASSERT_TRUE(failed) << "the full disk never stopped the journal";
    for (int i = 0; i < 30; ++i) {
        laps.Take(journal);
        journal.Commit();
    }
    journal.Sync();
}

// The journal's files as a crash at this moment would leave them.
void CopyAsACrashLeavesIt(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(to).parent_path());
    for (const char* suffix : {"", "-wal", ".fallback"})
        if (fs::exists(from + suffix))
            fs::copy_file(from + suffix, to + suffix, fs::copy_options::overwrite_existing);
}

// On a full disk the run may not even be marked failed in the journal, whose
// log and database both need room. A crash then, or STOP and a normal end:
// the next start, with room again, offers nothing stale and shows the run for
// what it is, once.
class FullDisk : public testing::TestWithParam<bool> {};

TEST_P(FullDisk, NeverLeavesAStaleRunToResume) {
    const bool frozen = GetParam();
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    const std::string crashed = dir.Path() + "/crashed/j.sqlite";
    std::string why;
    Laps laps;
    std::array<int32_t, 6> atCrash{};
    int64_t run = 0;
    {
        RunJournal journal;
        ASSERT_TRUE(journal.Open(path, &why, testvfs::Name())) << why;
        ASSERT_TRUE(journal.BeginRun(1, 2, 1000, laps.board));
        run = journal.CurrentRun();
        FillTheDisk(journal, laps, frozen);
        EXPECT_FALSE(journal.Error().empty());
        atCrash = laps.board;
        CopyAsACrashLeavesIt(path, crashed);
        laps.Take(journal);
        journal.Commit();
        EXPECT_FALSE(journal.EndRun(99999)); // STOP, on the full disk still
    }
    testvfs::State().full = false;
    testvfs::State().frozen = false;

    struct Case {
        const char* name;
        std::string path;
        bool stopped;
        std::array<int32_t, 6> shown;
    };
    for (const Case& c :
         {Case{"crash", crashed, false, atCrash}, Case{"STOP and end", path, true, laps.board}}) {
        SCOPED_TRACE(c.name);
        {
            // Read before the program starts again (--laps): named failed.
            RunJournal reader;
            ASSERT_TRUE(reader.OpenForReading(c.path, &why)) << why;
            const auto read = reader.Run(run);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->state, "failed");
            EXPECT_NE(RunJournal::FailedRunNote(*read).find("laps counted after that are missing"),
                      std::string::npos);
        }
        RunJournal next;
        ASSERT_TRUE(next.Open(c.path, &why)) << why;
        EXPECT_FALSE(next.UnfinishedRun()) << "a run missing laps is offered as whole";
        const auto failed = next.TakeFailedRun();
        ASSERT_TRUE(failed) << "the failed run is not shown";
        EXPECT_EQ(failed->run, run);
        EXPECT_EQ(failed->stopped, c.stopped);
        EXPECT_EQ(failed->shown, c.shown);
        const auto inJournal = next.Run(run);
        ASSERT_TRUE(inJournal);
        EXPECT_EQ(inJournal->state, "failed");
        EXPECT_GT(inJournal->counts[0] + inJournal->counts[1], c.shown[0] + c.shown[1])
            << "the journal can't have the laps after the failure";
        next.Close();
        // Shown once: the journal itself says it now.
        ASSERT_TRUE(next.Open(c.path, &why)) << why;
        EXPECT_FALSE(next.TakeFailedRun());
        EXPECT_FALSE(next.UnfinishedRun());
    }
}

// No file may grow; or no write goes at all once the journal has failed.
INSTANTIATE_TEST_SUITE_P(RunJournal, FullDisk, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "NoWriteGoes" : "NoFileMayGrow";
                         });

// After the failure the mark follows the board, through the keeper as the
// program commits each turn: a crash then offers the counts it showed last.
TEST(RunJournal, AfterAFailureTheMarkFollowsTheBoard) {
    TempDir dir;
    JournalKeeper keeper;
    keeper.Open("j.sqlite", dir.Path() + "/config.ini", testvfs::Name());
    ASSERT_TRUE(keeper.IsOpen()) << keeper.OpenProblem();
    keeper.BeginRun(2, 1000, {1000, 1000, 0, 0, 0, 0});
    Laps laps;
    FillTheDisk(keeper.Journal(), laps, true);
    for (int i = 0; i < 3; ++i) {
        laps.Take(keeper.Journal());
        keeper.Commit(); // a turn of the program
    }
    const std::string crashed = dir.Path() + "/crashed/j.sqlite";
    CopyAsACrashLeavesIt(keeper.Path(), crashed);
    testvfs::State().full = false;
    testvfs::State().frozen = false;
    RunJournal next;
    std::string why;
    ASSERT_TRUE(next.Open(crashed, &why)) << why;
    const auto failed = next.TakeFailedRun();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->shown, laps.board) << "the mark is behind the board";
}

// A journal that failed is not off for good: the next run tries it again, says
// so when it still can't be written, and when it can.
TEST(RunJournal, TheJournalIsTriedAgainAtTheNextRun) {
    TempDir dir;
    auto& vfs = testvfs::State();
    vfs.full = false;
    vfs.frozen = false;
    JournalKeeper keeper;
    keeper.Open("j.sqlite", dir.Path() + "/config.ini", testvfs::Name());
    ASSERT_TRUE(keeper.IsOpen()) << keeper.OpenProblem();
    keeper.BeginRun(2, 1000, {1000, 1000, 0, 0, 0, 0});
    Laps laps;
    FillTheDisk(keeper.Journal(), laps);
    const std::string failure = keeper.TakeFailure();
    EXPECT_NE(failure.find("can't be written"), std::string::npos) << failure;
    EXPECT_NE(failure.find("tried again at the next START"), std::string::npos) << failure;
    keeper.EndRun();

    // Still full at the next START: said again.
    keeper.BeginRun(2, 1000, {1000, 1000, 0, 0, 0, 0});
    EXPECT_NE(keeper.TakeFailure().find("still can't be written"), std::string::npos);
    EXPECT_TRUE(keeper.TakeRecovery().empty());
    keeper.EndRun();

    // Room again.
    vfs.full = false;
    vfs.frozen = false;
    keeper.BeginRun(2, 1000, {1000, 1000, 0, 0, 0, 0});
    EXPECT_NE(keeper.TakeRecovery().find("written again"), std::string::npos);
    EXPECT_TRUE(keeper.TakeFailure().empty());
    ASSERT_TRUE(keeper.Record(1, 0, -1, 999, "key 49"));
    ASSERT_TRUE(keeper.Commit());
    keeper.Sync();
    RunJournal reader;
    std::string why;
    ASSERT_TRUE(reader.OpenForReading(keeper.Path(), &why)) << why;
    const int64_t last = *reader.LastRunId();
    EXPECT_EQ(reader.Events(last).size(), 1u);
    EXPECT_EQ(reader.Run(1)->state, "failed");
}

// A reader's snapshot (a database browser open during a dispute) keeps the
// checkpoint from copying the newest laps into the database: Sync makes them
// durable in the log itself.
TEST(RunJournal, SyncReachesTheDiskWhileAReaderHoldsASnapshot) {
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    auto& vfs = testvfs::State();
    vfs.full = false;
    RunJournal journal;
    std::string why;
    ASSERT_TRUE(journal.Open(path, &why, testvfs::Name())) << why;
    ASSERT_TRUE(journal.BeginRun(1, 2, 100, {100, 100, 0, 0, 0, 0}));
    journal.Record({1, 1, 0, -1, 99, "key 49"});
    ASSERT_TRUE(journal.Commit());
    ASSERT_TRUE(journal.Sync());

    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &browser, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(browser, "BEGIN; SELECT count(*) FROM events;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    for (int lap = 0; lap < 3; ++lap) {
        const int before = vfs.logSyncs;
        journal.Record({2 + lap, 2 + lap, 1, -1, 99 - lap, "key 50"});
        ASSERT_TRUE(journal.Commit());
        ASSERT_TRUE(journal.Sync());
        EXPECT_GT(vfs.logSyncs, before) << "lap " << lap << " is not on the disk after Sync";
    }
    sqlite3_exec(browser, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(browser);
}

// The journal's folder deleted during a run: the next commit notices, says so
// and takes nothing more.
TEST(RunJournal, ADeletedJournalIsNoticedAtTheNextCommit) {
    TempDir dir;
    const std::string folder = dir.Path() + "/laps";
    const std::string path = folder + "/j.sqlite";
    RunJournal journal;
    std::string why;
    ASSERT_TRUE(journal.Open(path, &why)) << why;
    ASSERT_TRUE(journal.BeginRun(1, 2, 100, {100, 100, 0, 0, 0, 0}));
    journal.Record({1, 1, 0, -1, 99, "key 49"});
    ASSERT_TRUE(journal.Commit());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec || std::filesystem::exists(folder))
        GTEST_SKIP() << "the system does not let an open journal's folder go: " << ec.message();
    journal.Record({2, 2, 0, -1, 98, "key 49"});
    EXPECT_FALSE(journal.Commit());
    EXPECT_NE(journal.Error().find("moved or deleted"), std::string::npos) << journal.Error();
}

// A second way to the same journal (a symbolic link) meets the same lock.
TEST(RunJournal, ALinkToAJournalInUseIsRefused) {
    TempDir dir;
    const std::string path = dir.Path() + "/j.sqlite";
    const std::string link = dir.Path() + "/link.sqlite";
    RunJournal first;
    std::string why;
    ASSERT_TRUE(first.Open(path, &why)) << why;
    ASSERT_TRUE(first.BeginRun(1, 2, 100, {100, 100, 0, 0, 0, 0}));
    std::error_code ec;
    std::filesystem::create_symlink(path, link, ec);
    if (ec)
        GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    RunJournal second;
    EXPECT_FALSE(second.Open(link, &why)) << "two programs in one journal";
    EXPECT_NE(why.find("in use by Zentrel"), std::string::npos) << why;
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(RunJournal::InUseProblem(link), RunJournal::InUseProblem(path));
}

// A journal that can't be written at the start after a crash still offers its
// unfinished run, read from it, to go on without a journal.
TEST(RunJournal, AReadOnlyJournalStillOffersItsUnfinishedRun) {
    TempDir dir;
    auto& vfs = testvfs::State();
    vfs.full = false;
    vfs.frozen = false;
    const std::string config = dir.Path() + "/config.ini";
    {
        JournalKeeper keeper;
        keeper.Open("j.sqlite", config, testvfs::Name());
        keeper.BeginRun(2, 100, {100, 100, 0, 0, 0, 0});
        keeper.Record(1, 0, -1, 99, "key 49");
        keeper.Record(2, 1, -1, 99, "key 50");
        keeper.Record(3, 0, -1, 98, "key 49");
        ASSERT_TRUE(keeper.Commit());
    } // gone during the run
    vfs.readOnly = true;
    JournalKeeper keeper;
    keeper.Open("j.sqlite", config, testvfs::Name());
    vfs.readOnly = false;
    EXPECT_FALSE(keeper.IsOpen());
    EXPECT_NE(keeper.OpenProblem().find("read-only"), std::string::npos) << keeper.OpenProblem();
    const auto offered = keeper.TakeReadOnlyRun();
    ASSERT_TRUE(offered) << "the unfinished run of a read-only journal is not offered";
    EXPECT_EQ(offered->run.counts, (std::array<int32_t, 6>{98, 99, 0, 0, 0, 0}));
    EXPECT_EQ(offered->events.size(), 3u);
    EXPECT_FALSE(keeper.TakeReadOnlyRun()) << "offered once";
    const std::string question = JournalKeeper::ResumeQuestion(offered->run, "read-only note");
    EXPECT_NE(question.find("Team 1: 98\nTeam 2: 99\n\nread-only note\n\nResume this run?"),
              std::string::npos)
        << question;
}

} // namespace
