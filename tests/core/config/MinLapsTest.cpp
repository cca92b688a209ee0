/*
 * Checks that MinLapsOf turns seconds written as text into milliseconds for six teams, a team's
 * own value going before the common one, and that MinLapText writes milliseconds back as seconds.
 */
#include "MinLaps.h"

#include <gtest/gtest.h>

// minlap= for every team, minlap<N>= for one of its own (0: none for it);
// a value that can't be read holds nothing and says why.
TEST(MinLaps, EveryTeamsAndATeamsOwn) {
    // With " 12.5 " for all and "45" for team 3, index 2 gets 45000 and the others 12500. An own
    // value that can't be read leaves the common one in force, as in "20" with "x".
    const struct {
        const char* all;
        const char* third; // minlap3=
        std::array<int64_t, 6> laps;
        size_t problems;
    } cases[] = {
        {"", "", {0, 0, 0, 0, 0, 0}, 0},
        {"30", "", {30000, 30000, 30000, 30000, 30000, 30000}, 0},
        {" 12.5 ", "45", {12500, 12500, 45000, 12500, 12500, 12500}, 0},
        {"0.25", "0", {250, 250, 0, 250, 250, 250}, 0},
        {"", "7.125", {0, 0, 7125, 0, 0, 0}, 0},
        {"86400", "", {86400000, 86400000, 86400000, 86400000, 86400000, 86400000}, 0},
        {"86400.001", "", {0, 0, 0, 0, 0, 0}, 1},
        {"1.2345", "", {0, 0, 0, 0, 0, 0}, 1},
        {"-3", "", {0, 0, 0, 0, 0, 0}, 1},
        {"30s", "abc", {0, 0, 0, 0, 0, 0}, 2},
        {".", "", {0, 0, 0, 0, 0, 0}, 1},
        {"20", "x", {20000, 20000, 20000, 20000, 20000, 20000}, 1},
        {"99999999999999999999", "", {0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.minLap = c.all;
        // Teams count from 0 here, so index 2 is minlap3=.
        config.minLapTeam[2] = c.third;
        std::vector<std::string> problems;
        EXPECT_EQ(MinLapsOf(config, &problems), c.laps) << c.all << " / " << c.third;
        EXPECT_EQ(problems.size(), c.problems) << c.all << " / " << c.third;
        for (const std::string& problem : problems)
            EXPECT_NE(problem.find("no lap is held for it"), std::string::npos) << problem;
    }
    // Trailing zeros are dropped: 12500 is "12.5 s", not "12.500 s".
    EXPECT_EQ(MinLapText(30000), "30 s");
    EXPECT_EQ(MinLapText(12500), "12.5 s");
    EXPECT_EQ(MinLapText(7125), "7.125 s");
}
