// What the program tells the operator about a file it does start with: the
// lines it dropped and why, and values nobody would see; once in a box.
#include "ConfigLoader.h"
#include "StartupNotes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The notes for a file of ConfigText(extra), loaded as the program loads it, on
// a display of `screens` (one monitor of 1920 x 1080 unless said).
std::vector<std::string> NotesOf(const std::string& text,
                                 const std::vector<PixelRect>& screens = {{0, 0, 1920, 1080}}) {
    TempDir dir;
    const std::string path = dir.Write("config.ini", text);
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    StartupNotes notes;
    EXPECT_TRUE(LoadConfigFile(path, config, lines, error, notes.Observer())) << error;
    notes.Review(config, screens);
    return notes.Notes();
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string all;
    for (const std::string& note : notes)
        all += note + "\n";
    return all;
}

TEST(StartupNotes, AGoodFileHasNone) {
    EXPECT_EQ(Joined(NotesOf(ConfigText("// a comment\n\n   \nhttp=8080\r\n"))), "");
    EXPECT_EQ(Joined(NotesOf(ConfigText("http=8080\ncontrol=0123456789abcdef\ncontrol_stop=1\n"))),
              "");
}

TEST(StartupNotes, NameWhatTheOperatorWouldNotSee) {
    const struct {
        const char* what;
        std::string text;
        std::string note; // must be among the notes
    } cases[] = {
        {"key in the wrong case", ConfigText("Loop=10\n"),
         "line 25 (Loop=10): ignored: keys are case-sensitive, write \"loop=\""},
        {"spaces around the key", ConfigText("x0 = 1920\n"),
         "line 25 (x0 = 1920): ignored: no spaces are allowed around the key (\"x0=\")"},
        {"colour without #", ConfigText("color1=FF4040\n"),
         "line 25 (color1=FF4040): ignored: a colour needs '#' after '='"},
        {"unknown key", ConfigText("mirror=2\n"),
         "line 25 (mirror=2): ignored: unknown key \"mirror\""},
        {"key as a letter", ConfigText("key1=A\n"), "line 25 (key1=A): a key is given by its code"},
        {"black numbers of a team in use", ConfigText("color3=#000000\n"),
         "team 3: colour #000000 (color3=#RRGGBB): its numbers are black on the black board"},
        {"no laps", ConfigText("loop=0\n"), "no laps (loop=0): every team starts with 0"},
        {"no teams", ConfigText("team=0\n"), "no teams (team=0): the board stays empty"},
        {"board off the screen", ConfigText("x0=1920\n"),
         "the board at (1920, 20) (off every screen of this display, 1920 x 1080"},
        {"mirror off the screen", ConfigText("copyX1=100\ncopyY1=2000\ncopyS1=2\n"),
         "mirror 1 at (100, 2000) (off every screen"},
        {"a short remote control secret", ConfigText("http=8080\ncontrol=short-secret\n"),
         "control=: the secret has 12 characters, at least 16 are needed: remote control is off"},
        {"remote control without the web view", ConfigText("control=0123456789abcdefXYZ\n"),
         "there is no http= line: remote control is off"},
        {"a remote control line in the wrong case, its secret hidden",
         ConfigText("Control=0123456789abcdefXYZ\n"),
         "line 25 (Control=<secret, 19 characters>): ignored: keys are case-sensitive, write "
         "\"control=\""},
    };
    for (const auto& c : cases) {
        const std::string notes = Joined(NotesOf(c.text));
        EXPECT_NE(notes.find(c.note), std::string::npos)
            << c.what << ": no \"" << c.note << "\" in\n"
            << notes;
    }
    // A black colour of a team not in use, a board partly on the screen: nothing.
    EXPECT_EQ(Joined(NotesOf(ConfigText("color6=#000000\nx0=1800\n"))), "");
}

// The monitors as the desktop has them: a second monitor left of or above the
// first has negative coordinates, and there may be gaps between monitors.
TEST(StartupNotes, BoardsAreOffScreenOnlyWhereNoMonitorIs) {
    const std::vector<PixelRect> leftAndPrimary{{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    const std::vector<PixelRect> aboveAndPrimary{{0, -1200, 1600, 1200}, {0, 0, 1920, 1080}};
    const std::vector<PixelRect> withGap{{0, 0, 1920, 1080}, {1920, 300, 1280, 720}};
    const struct {
        const char* what;
        std::string lines;
        std::vector<PixelRect> screens;
        std::string note; // "" when nothing may be said
    } cases[] = {
        {"board on the monitor left of the primary", "x0=-1500\ny0=200\n", leftAndPrimary, ""},
        {"mirror on the monitor above", "copyX1=100\ncopyY1=-1100\ncopyS1=2\n", aboveAndPrimary,
         ""},
        {"board across the two monitors' edge", "x0=-100\n", leftAndPrimary, ""},
        {"board further left than any monitor", "x0=-5000\n", leftAndPrimary,
         "the board at (-5000, 20) (off every screen of this display, from (-1920, 0), 3840 x "
         "1080: nobody will see it)"},
        {"board in the gap under the smaller monitor", "x0=2000\ny0=100\n", withGap,
         "the board at (2000, 100) (off every screen of this display, 3200 x 1080: nobody will "
         "see it)"},
        {"board on the smaller monitor", "x0=2000\ny0=400\n", withGap, ""},
        {"no screen known: nothing said", "x0=-5000\n", {}, ""},
    };
    for (const auto& c : cases) {
        std::string off;
        for (const std::string& note : NotesOf(ConfigText(c.lines), c.screens))
            if (note.find("off every screen") != std::string::npos)
                off += note;
        EXPECT_EQ(off, c.note) << c.what;
    }
}

TEST(StartupNotes, TheBoxComesOnceForTheSameFindings) {
    TempDir dir;
    const std::string memory = dir.Path() + "/state/zentrel/startup-notes-shown";
    EXPECT_TRUE(StartupNotes::FirstTimeShown(memory, "/a/config.ini", "line 25: ignored"));
    EXPECT_FALSE(StartupNotes::FirstTimeShown(memory, "/a/config.ini", "line 25: ignored"));
    // Other findings, or the same for another file: once more.
    EXPECT_TRUE(StartupNotes::FirstTimeShown(memory, "/a/config.ini", "line 26: ignored"));
    EXPECT_TRUE(StartupNotes::FirstTimeShown(memory, "/b/config.ini", "line 25: ignored"));
    EXPECT_FALSE(StartupNotes::FirstTimeShown(memory, "/b/config.ini", "line 25: ignored"));
    // A memory that can't be kept (its folder is a file): the box every time.
    const std::string blocked = dir.Write("file", "") + "/startup-notes-shown";
    EXPECT_TRUE(StartupNotes::FirstTimeShown(blocked, "/a/config.ini", "x"));
    EXPECT_TRUE(StartupNotes::FirstTimeShown(blocked, "/a/config.ini", "x"));
}

} // namespace
