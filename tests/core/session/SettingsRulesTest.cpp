// The settings dialog's rules, which both front ends' dialogs follow.
#include "SettingsRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SettingsRules, TeamChoicesRoundTripAndOutsideValuesSelectNothing) {
    EXPECT_EQ(settings::TeamChoices(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // Goes through both functions, so it holds whatever index a count gets, as long as the way
    // back gives the same count.
    for (int32_t teams = 1; teams <= 6; ++teams)
        EXPECT_EQ(settings::TeamsOfChoice(settings::TeamChoiceFor(teams)), teams);
    // 0 and 7 lie just outside the range 1 to 6.
    for (int32_t outside : {0, -1, 7, 2147483647})
        EXPECT_EQ(settings::TeamChoiceFor(outside), -1) << outside;
    EXPECT_EQ(settings::TeamsOfChoice(-1), 0) << "nothing selected";
    // With six choices counted from 0, index 6 is one past the last; 0 is never a valid team
    // count, so it can stand for no choice.
    EXPECT_EQ(settings::TeamsOfChoice(6), 0);
}

// Only blank text falls back to the count passed in, here 30. Text without a leading number gives
// 0, "12abc" stops at the letters, and a number too large for int32_t ends at its maximum.
TEST(SettingsRules, AnEmptyLoopBoxKeepsTheCountAndANumberIsReadAsConfigIniReadsIt) {
    const struct {
        const char* text;
        int32_t loops;
    } cases[] = {
        {"", 30},
        {"   ", 30},
        {"\t", 30},
        {"12", 12},
        {" 12 ", 12},
        {"0", 0},
        {"-3", -3},
        {"12abc", 12},
        {"abc", 0},
        {"+7", 7},
        {"99999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::LoopsOf(c.text, 30), c.loops) << '"' << c.text << '"';
    // A result of 30 here would mean the written text was read as blank.
    EXPECT_EQ(settings::LoopsOf(settings::LoopText(-5), 30), -5);
}

} // namespace
