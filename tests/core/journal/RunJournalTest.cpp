// The journal through a real SQLite file: runs and events, the unfinished run,
// the lap log, and journals that cannot be used, which are reported and left as
// they are.
#include "RunJournal.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

    again.ContinueRun(run->id);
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
    };
    EXPECT_EQ(RunJournal::EventsAsCsv(events),
              "time,team,change,count,source\r\n"
              "2025-12-15T12:00:00.123Z,1,-1,9,key 49\r\n"
              "2025-12-15T12:00:01.005Z,6,+1,10,\"gpi udp:7400/a,b\"\r\n"
              "2025-12-15T12:00:02.000Z,3,-1,0,\"say \"\"hi\"\"\"\r\n");
    EXPECT_EQ(RunJournal::EventsAsCsv({}), "time,team,change,count,source\r\n");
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

} // namespace
