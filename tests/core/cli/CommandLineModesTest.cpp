// The command line both front ends share: every mode, the usage errors (exit 2,
// never a crash on any argument) and the lap log of a journal.
#include "CommandLineModes.h"
#include "RunJournal.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Keeps the two output streams apart, so a case can demand that a message lands on the right one:
// reports on out, usage errors on err.
struct Answer {
    int code;
    std::string out, err;
};

// Runs the command line in this process, with string streams in place of the console. Each call
// gets a new host with only the executable path set, so nothing carries over between cases and no
// machine facts are supplied.
Answer Call(const std::vector<std::string>& arguments, const std::string& executable) {
    CommandLineHost host;
    host.executablePath = executable;
    std::ostringstream out, err;
    const int code = RunCommandLine(arguments, host, out, err);
    return {code, out.str(), err.str()};
}

// Two runs with known times are put in a journal, then a table of argument lists is run against
// it. Exit code 0 means done, 1 that the file, run or station asked for can't be used, and 2 that
// the arguments themselves are wrong.
TEST(CommandLineModes, EachModeAndEachUsageError) {
    TempDir dir;
    dir.Write("config.ini", ConfigText("journal=laps.sqlite\n"));
    // A lone x0= line is not enough to start with and names no journal, so this one file serves
    // the failing check as well as the failing --laps and --results.
    const std::string other = dir.Write("other.ini", "x0=1\n");
    // The last lap colour lacks its '#' on purpose: the check must still end with 0, yet list the
    // value as refused and name the colour used in its place.
    const std::string cues =
        dir.Write("cues.ini", ConfigText("lastlap=1\nlastlapcolor=FFFF00\nlastlapflash=1\n"
                                         "finish=place\nnotify=udp:127.0.0.1:9\n"));
    {
        // The journal lives only in this block, so it is destroyed before the first command line
        // opens the same file.
        RunJournal journal;
        std::string why;
        ASSERT_TRUE(journal.Open(dir.Path() + "/laps.sqlite", &why)) << why;
        // Times are in milliseconds and teams count from 0. Run 1 begins at 1000, so the record at
        // 1100 for team 0 is printed as 1.100Z, team 1, and its lap in the results is 1100 - 1000
        // = 0.100 s. Team 1's record at 1200 gives 0.200 s.
        ASSERT_TRUE(journal.BeginRun(1000, 2, 10, {10, 10, 10, 10, 10, 10}));
        journal.Record({5, 1100, 0, -1, 9, "key 49"});
        journal.Record({6, 1200, 1, -1, 9, "gpi udp:7400/lane2, \"b\""});
        ASSERT_TRUE(journal.Commit());
        // A second run with other numbers and another source lets the cases tell which run was
        // printed, with --run and without it.
        ASSERT_TRUE(journal.BeginRun(2000, 1, 5, {5, 5, 5, 5, 5, 5}));
        journal.Record({7, 2100, 0, -1, 4, "button"});
        ASSERT_TRUE(journal.Commit());
    }
    const std::string exe = dir.ExecutablePath();
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string out, err; // texts the answer must hold ("" for none)
    } cases[] = {
        {{"--help"}, 0, "--check-config", ""},
        {{"-h"}, 0, "Usage: zentrel", ""},
        {{"/?"}, 0, "Usage: zentrel", ""},
        {{"--version"}, 0, "zentrel " ZENTREL_TEST_VERSION "\n", ""},
        {{"--check-config"}, 0, "The program would start with this file.", ""},
        {{"--check-config", other}, 1, "The program would not start", ""},
        {{"--laps"}, 0, "time,team,change,count,source", ""},
        {{"--laps", "--run", "1"}, 0, "1.100Z,1,-1,9,key 49", ""},
        {{"--laps", "--run=2"}, 0, "2.100Z,1,-1,4,button", ""},
        {{"--laps", "--run", "3"}, 1, "", "has no run 3"},
        {{"--laps", other}, 1, "", "can't read the journal"},
        {{"--results", "--run", "1"},
         0,
         "place,team,laps,last,best,average,total\n,1,1,0.100,0.100,0.100,\n,2,1,0.200,0.200,"
         "0.200,\n",
         ""},
        {{"--results"}, 0, "total\n,1,1,0.100,0.100,0.100,\n", ""},
        {{"--results", "--run", "3"}, 1, "", "has no run 3"},
        {{"--results", other}, 1, "", "can't read the journal"},
        {{"--laps", "--results"}, 2, "", "go one at a time"},
        {{"--stations", "--laps"}, 2, "", "go one at a time"},
        {{"--stations"}, 1, "", "no lap station in"},
        {{"--check-config", cues},
         0,
         "lastlapflash=1\n       -> recognised as lastlapflash= (does not count toward the 24)",
         ""},
        {{"--check-config", cues},
         0,
         "Bell lap: from 1 lap to go, in #FFFF00, flashing with the team's own colour\n"
         "Finish: a finished team shows its place, in #00FF00\n"
         "Sound at the last lap: none\nSound at the finish: none\n"
         "Notices to other equipment: udp:127.0.0.1:9 (\"lastlap <team>\" at 1 to go, "
         "\"finish <team> <place>\")\n"
         "  refused: lastlapcolor=FFFF00: a colour is written #RRGGBB: the bell lap is shown in "
         "#FFFF00\n",
         ""},
        {{"--bogus"}, 2, "", "zentrel: Unknown option 'bogus'."},
        {{"---"}, 2, "", "Unknown option '---'."},
        {{"-display", ":0"}, 2, "", "Unknown option 'display'."},
        {{"--help-all"}, 2, "", "Unknown option 'help-all'."},
        {{"--check-config=" + other}, 2, "", "Unexpected value after '--check-config'."},
        {{"--check-config", "a", "b"}, 2, "", "more than one file to check"},
        {{"--check-config", "--laps"}, 2, "", "go one at a time"},
        {{"--laps", "--run"}, 2, "", "Missing value after '--run'."},
        {{"--laps", "--run", "x"}, 2, "", "--run needs a run number, not \"x\""},
        {{"--laps", "--run", "0"}, 2, "", "--run needs a run number"},
        {{"--run", "1"}, 2, "", "--run goes with --laps"},
        {{other}, 2, "", "unexpected argument"},
        {{"-"}, 2, "", "unexpected argument \"-\""},
        {{"--"}, 2, "", "no option given"},
        {{"--", "--check-config"}, 2, "", "unexpected argument \"--check-config\""},
        {{""}, 2, "", "unexpected argument \"\""},
    };
    for (const auto& c : cases) {
        std::string what;
        // The quotes keep an empty argument visible in a failure message, as ''.
        for (const std::string& a : c.arguments)
            what += "'" + a + "' ";
        const Answer answer = Call(c.arguments, exe);
        EXPECT_EQ(answer.code, c.code) << what << answer.out << answer.err;
        // The text may stand anywhere in the output. An empty one is found at position 0, so such
        // a case puts no demand on that stream.
        EXPECT_NE(answer.out.find(c.out), std::string::npos) << what << ":\n" << answer.out;
        EXPECT_NE(answer.err.find(c.err), std::string::npos) << what << ":\n" << answer.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test: each
        // usage error must open with the program's name.
        if (c.code == 2) {
            EXPECT_EQ(answer.err.rfind("zentrel: ", 0), 0u) << what << answer.err;
        }
    }
    // The last run by default.
    const Answer last = Call({"--laps"}, exe);
    // Run 2 holds the button record and run 1 the "key 49" one, so finding the first without the
    // second shows that only the latest run was printed.
    EXPECT_NE(last.out.find(",1,-1,4,button"), std::string::npos) << last.out;
    EXPECT_EQ(last.out.find("key 49"), std::string::npos) << last.out;
}

// --stations: each station's link with its secret in the fragment and its QR
// code, on the address phones reach this PC by.
TEST(CommandLineModes, StationsLinksAreGivenWithTheirCodes) {
    TempDir dir;
    // The second secret holds a percent sign and a space, which can't stand as they are in a link:
    // they must come out as %25 and %20.
    const std::string stations = "station1=north:north-marshal-0123456789:1,2\n"
                                 "station2=south:south%marshal 012345678:3\n";
    const struct {
        std::string http;
        std::vector<std::string> arguments;
        int code;
        std::string out, err;
    } cases[] = {
        {"http=8080\n",
         {"--stations"},
         0,
         "Station north (station1=, teams 1, 2):\n"
         "http://127.0.0.1:8080/station#k=north-marshal-0123456789\n",
         "http=8080 is reached from this PC only: for phones, write http=0.0.0.0:8080"},
        {"http=0.0.0.0:8080\n",
         {"--stations", "192.0.2.10"},
         0,
         "Station south (station2=, team 3):\n"
         "http://192.0.2.10:8080/station#k=south%25marshal%20012345678\n",
         ""},
        {"http=192.0.2.20:80\n",
         {"--stations"},
         0,
         "http://192.0.2.20:80/station#k=north-marshal-0123456789\n",
         ""},
        {"", {"--stations"}, 1, "", "there is no http= line"},
    };
    for (const auto& c : cases) {
        // The same file is written anew for each case, so only the http= line differs between
        // them.
        dir.Write("config.ini", ConfigText(c.http + stations));
        const Answer answer = Call(c.arguments, dir.ExecutablePath());
        EXPECT_EQ(answer.code, c.code) << c.http << answer.err;
        EXPECT_NE(answer.out.find(c.out), std::string::npos) << c.http << answer.out;
        EXPECT_NE(answer.err.find(c.err), std::string::npos) << c.http << answer.err;
        // The find above accepts any text when none is expected, so silence on the error stream
        // needs its own comparison. The first case ends with 0 and still expects a hint there.
        if (c.err.empty()) {
            EXPECT_EQ(answer.err, "");
        }
        // Codes are looked for only where links were printed; without an http= line there is
        // nothing to encode.
        if (c.code == 0) {
#ifdef _WIN32
            EXPECT_NE(answer.out.find("(this build has no QR codes)"), std::string::npos);
#else
            // Dark modules on light, the quiet zone all light.
            EXPECT_NE(answer.out.find("\u2588\u2588\u2588\u2588 "), std::string::npos)
                << answer.out;
#endif
        }
    }
}

// The host's callback counts its calls: --version must leave it alone, and --check-config must
// call it exactly once.
TEST(CommandLineModes, ACheckAsksForTheMachinesFactsOnlyForTheCheck) {
    TempDir dir;
    dir.Write("config.ini", ConfigText());
    int asked = 0;
    CommandLineHost host;
    host.executablePath = dir.ExecutablePath();
    host.checkFacts = [&] {
        ++asked;
        CheckFacts facts;
        // Answers with process 4242 for any file, so the check finds its file in use without a
        // second program running.
        facts.runningHolder = [](const std::string&) { return int64_t{4242}; };
        return facts;
    };
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLine({"--version"}, host, out, err), 0);
    EXPECT_EQ(asked, 0);
    // Held by a running program: one verdict, its own exit code.
    EXPECT_EQ(RunCommandLine({"--check-config"}, host, out, err), 3);
    // The count is still 1 after both calls, which share this host, so the facts are gathered once
    // per check.
    EXPECT_EQ(asked, 1);
    EXPECT_NE(out.str().find("A Zentrel with this file is running (process 4242)"),
              std::string::npos)
        << out.str();
    // A file in use must not also be reported as ready to start, or the operator would read two
    // opposite verdicts.
    EXPECT_EQ(out.str().find("The program would start with this file."), std::string::npos);
}

} // namespace
