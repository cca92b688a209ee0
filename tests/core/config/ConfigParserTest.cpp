/*
 * Checks the parser behind the config loader, from single numbers and colours up to whole files.
 * Most tests hand a short text to Parse, which puts it in a temporary file, runs ParseConfigLines
 * and returns the count of recognised lines with the resulting config. That count matters because
 * ParseConfig accepts or refuses a file by it. The tests that need the bound GPI lines or the pass
 * mark call the parser directly with their own line set.
 */
#include "ConfigParser.h"
#include "FakeGpi.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Holds what outlives a parse; the GPI lines are left out, as Parse drops them when it returns.
struct Parsed {
    int recognised;
    AppConfig config;
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// An open file holding exactly `text`, read from its start.
File FileWith(const std::string& text) {
    // tmpfile opens in binary update mode, so CR and LF bytes reach the parser unchanged on every
    // platform, and the file is deleted when the deleter closes it.
    File file(std::tmpfile(), &std::fclose);
    std::fwrite(text.data(), 1, text.size(), file.get());
    // C requires a repositioning call between writing and reading the same stream; it also puts
    // the parser at the first byte.
    std::rewind(file.get());
    return file;
}

Parsed Parse(const std::string& text, IGpiManager* manager = nullptr) {
    Parsed parsed{0, AppConfig()};
    GpiLineSet lines;
    // The temporary File lives to the end of this full expression, so the raw pointer stays valid
    // for the whole parse and the file is closed right after.
    parsed.recognised = ParseConfigLines(FileWith(text).get(), manager, parsed.config, lines);
    return parsed;
}

std::string Repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

// Leading blanks and one sign are accepted, then digits up to the first other character, so
// "12abc" gives 12 and "- 5" gives 0. Values beyond 32 bits stop at the nearest limit instead of
// wrapping.
TEST(ParseDecimal, FollowsAtoiAndSaturates) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"\t 7 9", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
}

// The first digit pair lands in the lowest byte: FF8000 becomes FF + (80 << 8) + (00 << 16) =
// 0x000080FF. A lone digit is the high half of its pair, so "1" gives 0x10. Reading stops at the
// first character that is not a hex digit, and after six digits.
TEST(ParseHexColor, ShiftsDigitPairsIntoBgr) {
    const struct {
        const char* text;
        Colour expected;
    } cases[] = {
        {"FF8000", 0x000080FF},
        {"ff8000", 0x000080FF},
        {"00ff00", 0x0000FF00},
        {"12", 0x00000012},
        {"1", 0x00000010},
        {"zz", 0},
        {"", 0},
        {"12345678", 0x00563412},
        {"12G456", 0x00000012},
        {"0000FF", 0x00FF0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHexColor(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParseConfig, DefaultsStayForMissingKeys) {
    const Parsed p = Parse("loop=5\n");
    EXPECT_EQ(p.recognised, 1);
    EXPECT_EQ(p.config.loopCount, 5);
    EXPECT_EQ(p.config.boardLeft, 0);
    EXPECT_EQ(p.config.mirrorX[0], -1);
    EXPECT_EQ(p.config.mirrorY[8], -1);
    EXPECT_EQ(p.config.mirrorScale[4], 1);
    EXPECT_TRUE(p.config.onclose[1]);
    EXPECT_EQ(p.config.teamColours[0], 0u);
}

// Numbered keys start at 1 and their arrays at 0, so key6 sets teamKeys[5] and copyX9 sets
// mirrorX[8]. Any nonzero number, here 2, turns bold on.
TEST(ParseConfig, EveryKeySetsItsField) {
    const Parsed p =
        Parse("x0=-5\ny0=7\nteam=3\nloop=12\nfont=DejaVu Sans\nbold=2\nkey6=27\nsize3=-40\n"
              "copyX9=11\ncopyY9=12\ncopyS9=4\ncolor6=#102030\nonclose2=0\n");
    EXPECT_EQ(p.recognised, 13);
    const AppConfig& c = p.config;
    EXPECT_EQ(c.boardLeft, -5);
    EXPECT_EQ(c.boardTop, 7);
    EXPECT_EQ(c.teamCount, 3);
    EXPECT_EQ(c.loopCount, 12);
    EXPECT_STREQ(c.fontFace.data(), "DejaVu Sans");
    EXPECT_TRUE(c.bold);
    EXPECT_EQ(c.teamKeys[5], 27);
    EXPECT_EQ(c.fontSizes[2], -40);
    EXPECT_EQ(c.mirrorX[8], 11);
    EXPECT_EQ(c.mirrorY[8], 12);
    EXPECT_EQ(c.mirrorScale[8], 4);
    EXPECT_EQ(c.teamColours[5], 0x00302010u);
    EXPECT_FALSE(c.onclose[1]);
    EXPECT_TRUE(c.onclose[0]);
}

TEST(ParseConfig, TwentyThreeLinesFailTwentyFourPass) {
    // None of these lines counts: comments, blank lines, a space before the equals sign and a key
    // in capitals are all passed over.
    const std::string comments = "// a comment\n//x0=5\n\n   \nloop = 5\nLOOP=5\n";
    // 22 loop lines and one team line make 23 recognised lines, one short of the 24 needed.
    const std::string text23 = comments + Repeat("loop=3\n", 22) + "team=2\n" + comments;
    AppConfig config;
    GpiLineSet lines;
    EXPECT_FALSE(ParseConfig(FileWith(text23).get(), nullptr, config, lines));
    // One more line, even a repeat of a key already given, makes it pass.
    EXPECT_TRUE(ParseConfig(FileWith(text23 + "team=2\n").get(), nullptr, config, lines));
}

TEST(ParseConfig, LaterValuesWin) {
    EXPECT_EQ(Parse("loop=3\nloop=9\n").config.loopCount, 9);
    EXPECT_EQ(Parse("bold=1\nbold=0\n").config.bold, false);
}

// Without the mark the line is not recognised at all, so it changes no colour and also doesn't
// help the file reach its line count.
TEST(ParseConfig, ColourNeedsTheHashMark) {
    const Parsed with = Parse("color1=#00ff00\n");
    EXPECT_EQ(with.recognised, 1);
    EXPECT_EQ(with.config.teamColours[0], 0x0000FF00u);
    const Parsed without = Parse("color1=00ff00\n");
    EXPECT_EQ(without.recognised, 0);
    EXPECT_EQ(without.config.teamColours[0], 0u);
}

// An empty value still counts as a recognised line, because the key alone decides that, and it
// reads as the number 0.
TEST(ParseConfig, EmptyValueCountsAndGivesZero) {
    const Parsed p = Parse("size3=\n");
    EXPECT_EQ(p.recognised, 1);
    EXPECT_EQ(p.config.fontSizes[2], 0);
}

TEST(ParseConfig, LineEndingsCrLfAndLfAgree) {
    const Parsed lf = Parse("x0=1\ny0=2\nloop=3\n");
    const Parsed crlf = Parse("x0=1\r\ny0=2\r\nloop=3\r\n");
    EXPECT_EQ(lf.recognised, 3);
    EXPECT_EQ(crlf.recognised, 3);
    EXPECT_EQ(crlf.config.boardTop, 2);
    EXPECT_EQ(crlf.config.loopCount, 3);
}

TEST(ParseConfig, CarriageReturnOnlyFileIsOneLongLine) {
    // Without line feeds only the text before the first CR of each 1023-byte
    // piece is seen.
    const Parsed p = Parse("x0=1\ry0=2\rloop=3\r");
    EXPECT_EQ(p.recognised, 1);
    EXPECT_EQ(p.config.boardLeft, 1);
    EXPECT_EQ(p.config.boardTop, 0);

    std::string text = "x0=1\r";
    // Blanks fill the first piece to exactly 1023 bytes, so "loop=7" opens the second piece and is
    // seen, while "team=2" sits behind a CR and is lost.
    text += std::string(1023 - text.size(), ' ');
    text += "loop=7\rteam=2\r";
    const Parsed split = Parse(text);
    EXPECT_EQ(split.recognised, 2);
    EXPECT_EQ(split.config.loopCount, 7);
    EXPECT_EQ(split.config.teamCount, 0);
}

// The three mark bytes become part of the first key, which then matches nothing; the following
// lines are unaffected.
TEST(ParseConfig, ByteOrderMarkHidesTheFirstLine) {
    const Parsed p = Parse("\xEF\xBB\xBFx0=5\ny0=6\n");
    EXPECT_EQ(p.recognised, 1);
    EXPECT_EQ(p.config.boardLeft, 0);
    EXPECT_EQ(p.config.boardTop, 6);
}

TEST(ParseConfig, LongLinesAreReadIn1023BytePieces) {
    // The rest of an over-long line is read as a line of its own.
    std::string text = "font=" + std::string(1018, 'a') + "loop=4\n";
    // "font=" is 5 bytes and the face 1018, so "loop=4" starts right at the second piece. If this
    // offset moved, the test would no longer check the split.
    ASSERT_EQ(text.find("loop="), 1023u);
    const Parsed p = Parse(text);
    EXPECT_EQ(p.recognised, 2);
    EXPECT_EQ(p.config.loopCount, 4);
    // The face name is cut to the 511 bytes its field holds.
    EXPECT_EQ(std::string(p.config.fontFace.data()), std::string(511, 'a'));
}

TEST(ParseConfig, GpiLinesBindFirstWinsAndAlwaysCount) {
    FakeGpi gpi;
    auto lane1 = gpi.AddLine("lane1");
    auto lane2 = gpi.AddLine("lane2");
    std::unique_ptr<IGpiManager> manager = gpi.MakeManager();

    AppConfig config;
    GpiLineSet lines;
    // All five lines count, even those whose open fails. "unknown" can't be opened, which leaves
    // team 1 free for lane1 on the next line.
    EXPECT_EQ(ParseConfigLines(
                  FileWith("gpi1=unknown\ngpi1=lane1\ngpi1=lane2\ngpi3=lane2\ngpi6=\n").get(),
                  manager.get(), config, lines),
              5);

    // A team that has its line opens no other; "gpi1=lane2" asks for nothing.
    EXPECT_EQ(gpi.openCalls, (std::vector<std::string>{"unknown", "lane1", "lane2", ""}));
    ASSERT_TRUE(lines[0]);
    ASSERT_TRUE(lines[2]);
    EXPECT_FALSE(lines[5]);
    // Changing the fake lane1 and reading the value back through lines[0] proves which line team 1
    // holds.
    lane1->second = 7;
    int32_t a, b, c;
    ASSERT_EQ(lines[0]->ReadLine(&a, &b, &c), 0);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(lane2->releases, 0);
}

TEST(ParseConfig, GpiLinesWithoutManagerStillCount) {
    const Parsed p = Parse("gpi1=lane1\ngpi2=lane2\n", nullptr);
    EXPECT_EQ(p.recognised, 2);
}

} // namespace
