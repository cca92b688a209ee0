/*
 * Checks how the config file beside the executable is found, opened and turned into settings, and
 * which error text comes back when that fails. Each LoadConfig test works in its own temporary
 * folder, writes a config.ini there when it needs one, and passes in an executable path, from
 * which the config path is derived. Results come back through the caller's config, line set and
 * error buffer. A file that can't be opened and a file with too few usable lines give different
 * messages.
 */
#include "ConfigLoader.h"
#include "FakeGpi.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Both slash kinds count as separators whatever the platform, and a bare name with no folder gives
// a bare config.ini.
TEST(ConfigPathBeside, ReplacesTheFileName) {
    EXPECT_EQ(ConfigPathBeside("/opt/zentrel/zentrel"), "/opt/zentrel/config.ini");
    EXPECT_EQ(ConfigPathBeside("C:\\Events\\zentrel.exe"), "C:\\Events\\config.ini");
    EXPECT_EQ(ConfigPathBeside("zentrel"), "config.ini");
}

TEST(LoadConfig, MissingFileReportsPathAndErrorNumber) {
    TempDir dir;
    AppConfig config;
    GpiLineSet lines;
    // The array goes in by reference to its full size, so the callee knows the bound without a
    // length argument.
    char error[ERROR_TEXT_BYTES] = "";
    EXPECT_FALSE(LoadConfig(dir.ExecutablePath(), config, lines, error));
    EXPECT_EQ(std::string(error),
              "Can't open config file '" + dir.Path() + "/config.ini', error = 2");
}

// A folder named config.ini can be opened on some systems (the read then fails
// with EISDIR) and not on others (EACCES): either way it cannot be opened as a
// config file, which is not the same as wrong data.
TEST(LoadConfig, FolderNamedConfigIniCannotBeOpened) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/config.ini"));
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    EXPECT_FALSE(LoadConfig(dir.ExecutablePath(), config, lines, error));
    const std::string prefix = "Can't open config file '" + dir.Path() + "/config.ini', error = ";
    EXPECT_TRUE(std::string(error) == prefix + std::to_string(EISDIR) ||
                std::string(error) == prefix + std::to_string(EACCES))
        << error;
}

TEST(LoadConfig, TooFewLinesIsWrongData) {
    TempDir dir;
    std::string text = ConfigText();
    // Erasing from the last "key6=" to the end of the text also drops whatever follows it, which
    // leaves fewer recognised lines than the parser demands.
    text.erase(text.rfind("key6="));
    dir.Write("config.ini", text);
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    EXPECT_FALSE(LoadConfig(dir.ExecutablePath(), config, lines, error));
    EXPECT_EQ(std::string(error), "Wrang data into config file '" + dir.Path() + "/config.ini'");
}

TEST(LoadConfig, ValidFileFillsConfigAndReleasesItsManager) {
    TempDir dir;
    FakeGpi gpi;
    gpi.AddLine("lane1");
    dir.Write("config.ini", ConfigText("gpi2=lane1\n"));
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    ASSERT_TRUE(LoadConfig(dir.ExecutablePath(), config, lines, error));
    EXPECT_EQ(config.teamCount, 4);
    EXPECT_EQ(config.loopCount, 10);
    // Keys count teams from 1 and the set from 0, so gpi2 fills lines[1].
    EXPECT_TRUE(lines[1]);
    // The manager lives only while the file is parsed; its lines stay.
    EXPECT_EQ(gpi.managersCreated, 1);
    EXPECT_EQ(gpi.managersReleased, 1);
    EXPECT_EQ(gpi.lines["lane1"]->releases, 0);
}

// GPI that can't be reached is no reason to refuse the config: loading still succeeds and the
// team's line is just empty.
TEST(LoadConfig, NoManagerLeavesLinesUnbound) {
    TempDir dir;
    FakeGpi gpi;
    gpi.Unavailable();
    dir.Write("config.ini", ConfigText("gpi1=lane1\n"));
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    EXPECT_TRUE(LoadConfig(dir.ExecutablePath(), config, lines, error));
    EXPECT_FALSE(lines[0]);
}

// Values outside 0 to 6 move to the nearer end instead of failing the load. 99999999999 doesn't
// fit 32 bits, yet it ends at 6 like 7 does, and -1 becomes 0.
TEST(LoadConfig, TeamCountIsClampedToSixTeams) {
    const struct {
        const char* line;
        int32_t expected;
    } cases[] = {{"team=7\n", 6},
                 {"team=99999999999\n", 6},
                 {"team=-1\n", 0},
                 {"team=6\n", 6},
                 {"team=0\n", 0}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("config.ini", ConfigText(c.line));
        AppConfig config;
        GpiLineSet lines;
        char error[ERROR_TEXT_BYTES] = "";
        ASSERT_TRUE(LoadConfig(dir.ExecutablePath(), config, lines, error));
        EXPECT_EQ(config.teamCount, c.expected) << c.line;
    }
}

TEST(LoadConfig, VeryLongPathIsCutNotOverflowed) {
    const std::string path = "/" + std::string(3000, 'p') + "/zentrel";
    AppConfig config;
    GpiLineSet lines;
    // The buffer is 16 bytes longer than the function is told. Those bytes are filled with X
    // beforehand, so a write past the bound would show up in the loop below.
    char error[ERROR_TEXT_BYTES + 16];
    std::memset(error, 'X', sizeof error);
    EXPECT_FALSE(
        LoadConfig(path, config, lines, reinterpret_cast<char(&)[ERROR_TEXT_BYTES]>(error)));
    // A full buffer holds ERROR_TEXT_BYTES - 1 characters and the terminating zero, so the cut
    // message is still a proper C string.
    EXPECT_EQ(std::strlen(error), ERROR_TEXT_BYTES - 1);
    EXPECT_EQ(std::string(error).rfind("Can't open config file '/ppp", 0), 0u);
    for (size_t i = ERROR_TEXT_BYTES; i < sizeof error; ++i)
        EXPECT_EQ(error[i], 'X');
}

} // namespace
