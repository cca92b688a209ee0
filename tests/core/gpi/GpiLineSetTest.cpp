/*
 * Binds named lines to team slots and checks that a slot keeps its first line, that a failed
 * binding leaves it empty, and that lines are released with the set.
 */
#include "GpiLineSet.h"
#include "FakeGpi.h"

#include <gtest/gtest.h>

namespace {

TEST(BindGpiLine, FirstBindingWins) {
    FakeGpi gpi;
    gpi.AddLine("a");
    gpi.AddLine("b");
    auto manager = gpi.MakeManager();
    GpiLineSet lines;
    EXPECT_TRUE(BindGpiLine(lines, 0, manager.get(), "a"));
    IGpiLine* first = lines[0].get();
    EXPECT_FALSE(BindGpiLine(lines, 0, manager.get(), "b"));
    EXPECT_EQ(lines[0].get(), first);
    // "b" is missing here because a taken slot is refused before the manager is asked to open
    // anything.
    EXPECT_EQ(gpi.openCalls, std::vector<std::string>{"a"});
}

TEST(BindGpiLine, UnknownNameAndNullManagerLeaveNoLine) {
    FakeGpi gpi;
    auto manager = gpi.MakeManager();
    GpiLineSet lines;
    EXPECT_FALSE(BindGpiLine(lines, 2, manager.get(), "nothing"));
    EXPECT_FALSE(lines[2]);
    EXPECT_FALSE(BindGpiLine(lines, 2, nullptr, "a"));
    EXPECT_FALSE(lines[2]);
    // An unknown name does not block a later binding of the same team.
    gpi.AddLine("late");
    EXPECT_TRUE(BindGpiLine(lines, 2, manager.get(), "late"));
}

TEST(BindGpiLine, EachLineIsReleasedOnce) {
    FakeGpi gpi;
    auto state = gpi.AddLine("a");
    {
        auto manager = gpi.MakeManager();
        GpiLineSet lines;
        BindGpiLine(lines, 0, manager.get(), "a");
        BindGpiLine(lines, 1, manager.get(), "a");
        // The manager goes first on purpose: the lines must stay open without it until the set is
        // destroyed. Two slots bound to "a" hold separate lines, hence two releases.
        manager.reset();
        EXPECT_EQ(state->releases, 0);
    }
    EXPECT_EQ(state->releases, 2);
}

} // namespace
