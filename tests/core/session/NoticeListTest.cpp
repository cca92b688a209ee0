// The notices of a run: what the line shows, what stays listed, what a flood
// of notices keeps.

#include "NoticeList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Notice Make(const std::string& cause, const std::string& text,
            Notice::Level level = Notice::Warning) {
    Notice notice;
    notice.cause = cause;
    notice.text = text;
    notice.level = level;
    notice.wallMs = 1'700'000'000'000;
    return notice;
}

TEST(NoticeList, TheLineShowsTheNewestOpenNoticeAndCountsTheOthers) {
    NoticeList list;
    EXPECT_EQ(list.Shown(), nullptr);
    list.Raise(Make("journal", "journal stopped", Notice::Error));
    list.Raise(Make("line 2", "gpi2 is lost", Notice::Error));
    list.Raise(Make("cues", "notify failed"));
    ASSERT_NE(list.Shown(), nullptr);
    EXPECT_EQ(list.Shown()->text, "notify failed");
    EXPECT_EQ(list.MoreShown(), 2);
    // A new notice of the same cause says what is true now: the old one is over.
    list.Raise(Make("line 2", "gpi2 is back", Notice::Info));
    EXPECT_EQ(list.Shown()->text, "gpi2 is back");
    EXPECT_EQ(list.MoreShown(), 2);
    EXPECT_FALSE(list.All()[1].open);
    // The cause is gone: off the line, still listed.
    EXPECT_TRUE(list.Resolve("line 2"));
    EXPECT_FALSE(list.Resolve("line 2"));
    EXPECT_EQ(list.Shown()->text, "notify failed");
    EXPECT_EQ(list.MoreShown(), 1);
    EXPECT_EQ(list.All().size(), 4u);
    // Cleared by the operator: the line is empty, an open cause stays open.
    list.ClearShown();
    EXPECT_EQ(list.Shown(), nullptr);
    EXPECT_EQ(list.MoreShown(), 0);
    EXPECT_TRUE(list.IsOpen("journal"));
    // Newest first, each with its level; what is over says so.
    const std::string text = list.ListText();
    EXPECT_EQ(text.find(" info: gpi2 is back (over)\n"), 8u) << text;
    EXPECT_LT(text.find("warning: notify failed\n"), text.find("error: gpi2 is lost (over)\n"))
        << text;
    EXPECT_LT(text.find("error: gpi2 is lost (over)\n"), text.find("error: journal stopped"))
        << text;
    EXPECT_EQ(text.back(), 'd') << "no line after the oldest";
    // A new run keeps only what is still open, and shows it again.
    list.BeginRun();
    ASSERT_EQ(list.All().size(), 2u);
    EXPECT_EQ(list.All()[0].cause, "journal");
    EXPECT_EQ(list.All()[1].cause, "cues");
}

// A line that comes and goes all day raises notices without end: the list
// stays bounded and keeps what is still open.
TEST(NoticeList, AFloodKeepsTheOpenOnesAndTheNewest) {
    NoticeList list;
    list.Raise(Make("journal", "journal stopped", Notice::Error));
    for (int i = 0; i < 5000; ++i)
        list.Raise(Make("line 1", "flap " + std::to_string(i)));
    EXPECT_EQ(list.All().size(), NoticeList::MAX_NOTICES);
    EXPECT_TRUE(list.IsOpen("journal"));
    EXPECT_EQ(list.Shown()->text, "flap 4999");
    EXPECT_EQ(list.MoreShown(), 1) << "one open notice per cause";
}

// What the main window's line shows, the same on every front end.
TEST(NoticeLine, SaysHowManyMoreAndIsColouredByLevel) {
    const struct {
        const char* newest;
        Notice::Level level;
        int more;
        const char* text;
        Colour background, foreground;
    } cases[] = {
        {"14:03:05  line 2 lost", Notice::Error, 2, "+2  14:03:05  line 2 lost", 0x1010B0,
         0xFFFFFF},
        {"14:03:05  quiet", Notice::Warning, 0, "14:03:05  quiet", 0x20B0F0, 0x000000},
        {"14:03:05  back", Notice::Info, 1, "+1  14:03:05  back", 0x308030, 0xFFFFFF},
        {"", Notice::Info, 0, "", 0x308030, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        NoticeLine line;
        line.newest = c.newest;
        line.level = c.level;
        line.more = c.more;
        EXPECT_EQ(line.Text(), c.text);
        EXPECT_EQ(line.Background(), c.background) << c.text;
        EXPECT_EQ(line.Foreground(), c.foreground) << c.text;
        EXPECT_EQ(line.Empty(), *c.text == 0);
    }
}

} // namespace
