// --check-config: each wrong line named with its reason, and a verdict that is
// the real loader's (and the board windows' mirror rule), not a copy of them.
#include "QtCheckFacts.h"
#include "ConfigLoader.h"
#include "FakeGpi.h"
#include "InstanceLock.h"
#include "qt/app/LockFolder.h"
#include "MirrorPlan.h"
#include "TestBroker.h"
#include "TestFiles.h"
#include "UdpGpiSource.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

// Holds what one run of the config check gave, so that a test can assert on verdict and text
// together. The tests write a config.ini into a temporary folder, pass its path to Check and
// search the report for fixed texts. Two of them also run the real loader on the same file through
// WouldStart and demand the same answer, so a check that drifts away from the loader fails here.
struct Checked {
    // True for the Starts verdict alone. HeldByRunning gives false too, though nothing may be
    // wrong with the file itself.
    bool ok;
    std::string report;
    CheckVerdict verdict;
};

// Runs the check with the Qt program's own facts and collects its output in a string stream, so
// nothing is printed and the whole report can be searched.
Checked Check(const std::string& path) {
    std::ostringstream out;
    const CheckVerdict verdict = CheckConfig(path, out, QtCheckFacts());
    return {verdict == CheckVerdict::Starts, out.str(), verdict};
}

// Whether the program would start: the loader, then the mirrors the board
// windows would make.
bool WouldStart(const std::string& path) {
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES];
    std::vector<MirrorPlan> mirrors;
    char mirrorError[1024];
    // The order matters: mirrors are planned from the config that the loader has just filled, and
    // && skips the planning when loading failed. The error texts are dropped, because the callers
    // compare only the yes or no.
    return LoadConfigFile(path, config, lines, error) && PlanMirrors(config, &mirrors, mirrorError);
}

// Covers accepted, ignored and fatal lines in one table. An ignored line such as "x0 = 5" leaves
// the 24 good ones in place, so the file would still start. The byte-order mark spoils the first
// line's key, which leaves 24 - 1 = 23 recognised lines, one too few.
TEST(ConfigCheck, NamesEachWrongLineAndItsReason) {
    // Check is given no GPI object, so the fake acts through shared state. It is declared outside
    // the loop to stay alive for all the cases.
    FakeGpi gpi;
    // The one line that exists here: gpi1=lane1 opens, while gpi2=nothing gets "no such line". A
    // GPI line that can't be opened does not keep the program from starting.
    gpi.AddLine("lane1");
    const struct {
        const char* what;
        std::string extra; // after 24 good lines, or instead of them
        bool replaceAll;
        // Each text is searched for on its own, anywhere in the report; their order in this list
        // is not tested.
        std::vector<std::string> expected; // texts the report must hold
    } cases[] = {
        {"valid",
         "gpi1=lane1\ngpi2=nothing\n",
         false,
         {"26  gpi2=nothing", "recognised as gpi2=", "24 needed", "\"lane1\" (opens here)",
          "\"nothing\" (cannot be opened here: no such line)", "would start"}},
        {"spaces",
         "x0 = 5\n y0=3\n",
         false,
         {"25  x0 = 5", "no spaces are allowed around the key (\"x0=\")", "26   y0=3",
          "no spaces are allowed around the key (\"y0=\")", "would start"}},
        {"colour without #",
         "color1=FF0000\n",
         false,
         {"a colour needs '#' after '=' (\"color1=#RRGGBB\")"}},
        {"case",
         "X0=5\nCopyx1=3\n",
         false,
         {"keys are case-sensitive, write \"x0=\"", "keys are case-sensitive, write \"copyX1=\""}},
        {"unknown",
         "key7=1\nfoo=bar\nhello\n",
         false,
         {"unknown key \"key7\"", "unknown key \"foo\"", "no '=' in it"}},
        {"comment and empty", "// x0=1\n\n", false, {"comment", "empty"}},
        {"too few lines",
         "x0=1\ny0=2\nloop=3\n",
         true,
         {"3 recognised lines, 24 needed", "would not start: \"Wrang data into config file"}},
        {"mirror too large",
         "copyX1=0\ncopyY1=0\ncopyS1=100\n",
         false,
         {"would not start: \"Mirror 1 is too large: 20800 x 10400 pixels\""}},
        {"long line",
         "font=" + std::string(1100, 'a') + "\n",
         false,
         {"continues a line longer than 1023 bytes"}},
        {"byte-order mark",
         "\xEF\xBB\xBF" + ConfigText(),
         true,
         {"1  <BOM>x0=10", "the file starts with a byte-order mark", "23 recognised lines",
          "would not start"}},
        {"CR-only line ends",
         [] {
             std::string text = ConfigText();
             // With every \n turned into \r the file has no line end that the reader splits at.
             // Its 24 lines are read as a single one, so 1 line is recognised where 24 are needed,
             // and the report has to name the CRs as the cause.
             std::replace(text.begin(), text.end(), '\n', '\r');
             return text;
         }(),
         true,
         {"The file has 24 line ends of CR alone", "1 recognised lines"}},
        {"line numbers after a NUL byte",
         std::string("x0=5\0junk\ny0=6\n", 14),
         false,
         {"25  x0=5\n", "26  y0=6\n"}},
        {"a key given as a letter, a black team in use",
         "key1=A\ncolor2=#000000\ncolor6=#000000\n",
         false,
         {"a key is given by its code, not its letter",
          "Team 2: colour #000000 (black on the black board", "Team 6: colour #000000, key"}},
        {"web view port out of range",
         "http=99999\n",
         false,
         {"Web view: 99999 (can't be used: \"99999\" is not <port> or <address>:<port>; the "
          "program "
          "starts without the web view)",
          "would start"}},
        {"keys by name",
         "key1=116\nkey2=49\nkey3=97\nkey4=0\n",
         false,
         {"key 116 (F5)", "key 49 (1)", "key 97 (Num 1)", "key 0 (none)"}},
        {"team keys in the background",
         "globalkeys=1\n",
         false,
         {"recognised as globalkeys= (does not count toward the 24)",
          "Team keys in the background: on (globalkeys=1)"}},
        {"team keys only in the program", "", false, {"Team keys in the background: off"}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no file of an earlier case can affect this one.
        TempDir dir;
        const std::string path =
            dir.Write("config.ini", c.replaceAll ? c.extra : ConfigText(c.extra));
        const Checked checked = Check(path);
        // The expected verdict is not written in the table: it comes from the loader and the
        // mirror planning run on the very same file. A new case therefore needs only its report
        // texts.
        EXPECT_EQ(checked.ok, WouldStart(path)) << c.what;
        for (const std::string& text : c.expected)
            EXPECT_NE(checked.report.find(text), std::string::npos)
                << c.what << ": no \"" << text << "\" in\n"
                << checked.report;
    }
}

// The remote control's line is recognised and judged, and its secret is
// never in the report, whatever the line looks like.
TEST(ConfigCheck, RemoteControlIsJudgedAndItsSecretNeverShown) {
    // 10 digits, 6 letters and XYZ make 19 characters, above the least length of 16. Cut to its
    // first 12 it is refused. In "Control = " the space after '=' counts as part of the value,
    // hence 20 there.
    const std::string secret = "0123456789abcdefXYZ";
    const struct {
        const char* what;
        std::string extra;
        std::vector<std::string> expected;
    } cases[] = {
        {"on",
         "http=8080\ncontrol=" + secret + "\ncontrol_stop=1\n",
         {"25  http=8080", "26  control=<secret, 19 characters>\n",
          "recognised as control= (does not count toward the 24)",
          "recognised as control_stop= (does not count toward the 24)",
          "Remote control: on, through the web view, with a secret of 19 characters; STOP by "
          "remote control allowed (control_stop=1)",
          "would start"}},
        {"stop not allowed",
         "http=8080\ncontrol=" + secret + "\n",
         {"STOP by remote control not allowed"}},
        {"too short",
         "http=8080\ncontrol=" + secret.substr(0, 12) + "\n",
         {"Remote control: refused (the secret has 12 characters, at least 16 are needed: "
          "remote control is off)",
          "would start"}},
        {"no web view", "control=" + secret + "\n", {"there is no http= line"}},
        {"wrong case and spaces",
         "Control = " + secret + "\n",
         {"Control =<secret, 20 characters>", "ignored", "Remote control: off (no control= line)"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("config.ini", ConfigText(c.extra));
        const Checked checked = Check(path);
        // A refused or ignored control= line turns off the remote control only; the verdict must
        // still be the loader's.
        EXPECT_EQ(checked.ok, WouldStart(path)) << c.what;
        for (const std::string& text : c.expected)
            EXPECT_NE(checked.report.find(text), std::string::npos)
                << c.what << ": no \"" << text << "\" in\n"
                << checked.report;
        // Looks for the first 12 characters and not the whole secret. That also finds a report
        // that shows only the beginning, and it fits the "too short" case, whose file holds no
        // more than these 12.
        EXPECT_EQ(checked.report.find(secret.substr(0, 12)), std::string::npos)
            << c.what << ": the secret is shown\n"
            << checked.report;
    }
}

// The lap stations are listed by name and teams, a refused one with why, and
// their secrets are never in the report.
TEST(ConfigCheck, StationsAreListedAndTheirSecretsNeverShown) {
    // Both secrets have 24 characters: 14 up to the second dash and 10 digits. Each begins with
    // its station's name, which the report does show, so the search below has to use the whole
    // secret and not a prefix.
    const std::string north = "north-marshal-0123456789", south = "south-marshal-0123456789";
    TempDir dir;
    const std::string path = dir.Write(
        "config.ini", ConfigText("http=8080\nstation1=north:" + north +
                                 ":1,2\nstation2=south:" + south + ":3\nstation3=west:short:4\n"));
    const Checked checked = Check(path);
    // Every element is spelled as std::string because a braced list in a range-for needs one
    // common type; a bare literal among them would not compile.
    for (const std::string& text :
         {std::string("station1=north:<secret, 24 characters>:1,2"),
          std::string("recognised as station1= (does not count toward the 24)"),
          std::string("Lap stations: north (station1=, teams 1, 2), south (station2=, team 3); "
                      "each may take laps for its teams and give back its own last lap"),
          std::string("refused: station3=: the secret has 5 characters, at least 16 are needed: "
                      "the station is off"),
          std::string("would start")})
        EXPECT_NE(checked.report.find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                                << checked.report;
    // The refused secret must stay hidden as well. As it is the plain word "short", the report
    // can't use that word anywhere, not even to give the reason for the refusal.
    for (const std::string& secret : {north, south, std::string("short")})
        EXPECT_EQ(checked.report.find(secret), std::string::npos) << secret << " is shown\n"
                                                                  << checked.report;
}

// Doubtful laps: off without minlap=; with it, each team's shortest lap, one
// that can't be read refused with why. The keys don't count toward the 24.
TEST(ConfigCheck, DoubtfulLapsAreSaidPerTeam) {
    // All cases share this folder and the file name, so only the extra lines differ between them.
    TempDir dir;
    const struct {
        const char* lines;
        const char* said;
    } cases[] = {
        {"", "Doubtful laps: none held (no minlap= line)"},
        {"minlap=30\n", "Doubtful laps: a lap sooner than 30 s after the team's last one, from "
                        "any input, is held for the operator to count or drop"},
        {"minlap=30\nminlap2=12.5\nminlap4=0\n",
         "a lap sooner than team 1: 30 s, team 2: 12.5 s, team 3: 30 s, team 4: none after"},
        {"minlap=soon\n", "refused: minlap=soon: not a number of seconds"},
        {"minlap3=20\n", "recognised as minlap3= (does not count toward the 24)"},
    };
    // In the third case minlap=30 holds for teams 1 and 3, minlap2= replaces it with 12.5 for team
    // 2, and minlap4=0 turns holding off for team 4, where the list ends.
    for (const auto& c : cases) {
        const Checked checked = Check(dir.Write("config.ini", ConfigText(c.lines)));
        // Unlike the first tests this one fixes the verdict: even the unreadable minlap=soon must
        // not keep the program from starting.
        EXPECT_TRUE(checked.ok) << c.lines << checked.report;
        EXPECT_NE(checked.report.find(c.said), std::string::npos) << "no \"" << c.said << "\" in\n"
                                                                  << checked.report;
    }
}

// The broker: off without mqtt=; with it, where and as whom, reached from
// here or not (a real mosquitto), and a line that can't be used refused. The
// password is never shown.
TEST(ConfigCheck, TheBrokerIsSaidAndTried) {
    TempDir dir;
    TestBroker broker;
    // An ASSERT, since without a running broker the "reached from here" case would fail for a
    // reason that has nothing to do with the check.
    ASSERT_TRUE(broker.Start());
    TestBroker away; // never started: its port takes no connection
    // Lies beside config.ini, under the bare name that mqtt_password_file= gives.
    dir.Write("broker.pw", "hunter2-secret\n");
    // The port is known only at run time. The expected texts are fixed literals, so they leave out
    // the address and begin after it.
    const std::string here = "mqtt=127.0.0.1:" + std::to_string(broker.Port()) + "\n";
    const struct {
        std::string lines;
        const char* said;
    } cases[] = {
        {"", "Broker: off (no mqtt= line)"},
        {here + "mqtt_name=track\n",
         "topics zentrel/..., this PC as track, the event's owner (reached from here)"},
        {here + "mqtt_name=standby\nfollow=1\nmqtt_user=z\nmqtt_password_file=broker.pw\n",
         "following the owner (follow=1): it takes over by hand; user z, the password from "
         "broker.pw"},
        {here + "mqtt_laps=1\nmqtt_topic=venue/a\n",
         "laps sent to venue/a/laps count (mqtt_laps=1)"},
        {"mqtt=127.0.0.1:" + std::to_string(away.Port()) + "\n",
         "can't be reached from here now: Connection refused"},
        {"mqtt=ws://hub\n", "Broker: refused (mqtt=ws://hub: only mqtt:// and mqtts:// brokers"},
    };
    for (const auto& c : cases) {
        const Checked checked = Check(dir.Write("config.ini", ConfigText(c.lines)));
        // A broker that refuses the connection, or an mqtt= line that can't be used, costs only
        // the broker link: the file still starts the program.
        EXPECT_TRUE(checked.ok) << c.lines << checked.report;
        EXPECT_NE(checked.report.find(c.said), std::string::npos) << "no \"" << c.said << "\" in\n"
                                                                  << checked.report;
        // Searched in every case, and by the first part only, so that a shortened password would
        // be found too.
        EXPECT_EQ(checked.report.find("hunter2"), std::string::npos) << checked.report;
    }
}

TEST(ConfigCheck, FileThatCannotBeOpened) {
    TempDir dir;
    const Checked missing = Check(dir.Path() + "/config.ini");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.report.find("Can't open config file"), std::string::npos) << missing.report;
    // 2 is ENOENT, and the words in brackets are the system's text for it.
    EXPECT_NE(missing.report.find("error = 2\" (No such file or directory)"), std::string::npos)
        << missing.report;
    // A folder is a case of its own: on Linux fopen can open a directory for reading, and only the
    // read fails. The check must still say that the file can't be opened, but the error number is
    // not tested.
    std::filesystem::create_directory(dir.Path() + "/folder.ini");
    const Checked folder = Check(dir.Path() + "/folder.ini");
    EXPECT_FALSE(folder.ok);
    EXPECT_NE(folder.report.find("Can't open config file"), std::string::npos) << folder.report;
}

// The team's line is the first one that opens, and a port held by a running
// Zentrel with the same file is named as such, with its process.
TEST(ConfigCheck, NamesTheLineInUseAndWhoHoldsAPort) {
    SetGpiManagerFactory(nullptr); // the program's own sources
    TempDir dir;
    // A port held by "the running program", another socket than the check's.
    QUdpSocket running;
    // Port 0 lets the system choose a free port, so localPort() is meaningful only after this
    // call. The socket lives to the end of the test and keeps the port busy for both checks.
    ASSERT_TRUE(running.bind(QHostAddress::LocalHost, 0));
    const uint16_t port = running.localPort();
    // Nothing in this test binds this port, so the check itself can open it.
    const std::string free = "udp:" + std::to_string(port + 200) + "/lane1";
    const std::string busy = "udp:" + std::to_string(port) + "/lane2";
    // Three gpi1= lines show the rule: the first is malformed and passed over, the second opens
    // and becomes the team's line, and the third, which differs only by its final x, is no longer
    // tried. gpi2= names the busy port.
    const std::string path =
        dir.Write("config.ini", ConfigText("gpi1=udp:bad/lane1\ngpi1=" + free + "\ngpi1=" + free +
                                           "x\ngpi2=" + busy + "\n"));
    {
        // This check has to run before the lock below is taken: the port is busy, but no instance
        // is registered for the file yet.
        const Checked checked = Check(path);
        for (const std::string& text : std::vector<std::string>{
                 std::string("gpi1=udp:bad/lane1\n       -> recognised as gpi1= (can't be opened "
                             "here: not udp:"),
                 "gpi1=" + free + "\n       -> recognised as gpi1= (opens here)",
                 "recognised as gpi1= (not used: the team's line is already open)",
                 "GPI line \"" + free + "\" (opens here)",
                 "\"" + busy + "\" (cannot be opened here: port " + std::to_string(port) +
                     " is in use)"})
            EXPECT_NE(checked.report.find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                                    << checked.report;
        // A busy port alone must not be blamed on a running Zentrel; the holder is named only once
        // the file's lock is held.
        EXPECT_EQ(checked.report.find("held by"), std::string::npos);
    }
    // Stands in for a running program with this config file. The lock must be made for the same
    // path that is checked, and stay in scope until the second check is done.
    InstanceLock lock(InstanceLockFolder(), path);
    int64_t holder = 0;
    ASSERT_TRUE(lock.Acquire(&holder));
    const Checked checked = Check(path);
    // The lock was acquired in this process, so the holder that the report names has to be the
    // test's own process id.
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    for (const std::string& text : std::vector<std::string>{
             std::string("is in use (held by the running Zentrel, process ") + pid + ")",
             "A Zentrel with this file is running (process " + pid + ")"})
        EXPECT_NE(checked.report.find(text), std::string::npos) << "no \"" << text << "\" in\n"
                                                                << checked.report;
    // One verdict: not "would start" beside "would not start".
    EXPECT_EQ(checked.verdict, CheckVerdict::HeldByRunning);
    // Looks for the whole sentence, as the file is still a valid one and only the running instance
    // stands in the way.
    EXPECT_EQ(checked.report.find("The program would start with this file."), std::string::npos)
        << checked.report;
}

} // namespace
