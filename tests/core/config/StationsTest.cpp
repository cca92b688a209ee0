/*
 * Checks how StationsOf turns the station values of a config into usable stations, with a problem
 * for each refused one, and how HideSecret masks such a line before it is shown. Stations depend
 * on two other settings: they need a web view, and may not share the secret of control=. The tests
 * therefore set these first, then look at single lines, at clashes between lines, and at the
 * masking.
 */
#include "ConfigParser.h"
#include "Stations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What station<N>= lines make: the stations that can be used, and each that
// can't refused with its reason while the others work.
TEST(Stations, WhatAStationLineMakesAndItsRefusals) {
    const std::string secret = "north-0123456789-secret";
    // The name ends at the first colon and the teams start after the last, so a secret may hold
    // colons itself: "east:a:b:c:0123456789abcdef:6" has the secret "a:b:c:0123456789abcdef" and
    // team 6. Spaces around the parts are dropped, but one inside a name is refused.
    const struct {
        const char* what;
        std::string value;
        std::string made;    // "<name> <teams>" of the station, or ""
        std::string refused; // a part of the reason, or ""
    } cases[] = {
        {"two teams", "north:" + secret + ":1,2", "north teams 1, 2", ""},
        {"one team, spaces", " south : " + secret + "x : 3 ", "south team 3", ""},
        {"a secret with colons", "east:a:b:c:0123456789abcdef:6", "east team 6", ""},
        {"short secret", "west:short:1", "", "the secret has 5 characters, at least 16"},
        {"no teams", "west:" + secret + "y:", "", "the teams are a list like 1,2"},
        {"team 7", "west:" + secret + "y:7", "", "the teams are a list like 1,2"},
        {"a team twice", "west:" + secret + "y:1,1", "", "each once"},
        {"no secret part", "west:1,2", "", "it is station1=<name>:<secret>:<teams>"},
        {"a name with a space", "lane two:" + secret + "y:1", "", "the name \"lane two\" is not"},
        {"control='s secret", "west:control-secret-0123456789:1", "", "its secret is control='s"},
    };
    for (const auto& c : cases) {
        AppConfig config;
        // Without http= every row would be refused for that instead; the control secret is there
        // for the last row to clash with.
        std::strcpy(config.httpListen.data(), "8080");
        std::strcpy(config.controlSecret.data(), "control-secret-0123456789");
        config.stations[0] = c.value;
        std::vector<std::string> problems;
        const std::vector<Station> stations = StationsOf(config, &problems);
        if (c.made.empty()) {
            EXPECT_TRUE(stations.empty()) << c.what;
            ASSERT_EQ(problems.size(), 1u) << c.what;
            // rfind from position 0 finds the text only at the very start, so this checks that the
            // problem opens with the line it is about.
            EXPECT_EQ(problems[0].rfind("station1=: ", 0), 0u) << problems[0];
            EXPECT_NE(problems[0].find(c.refused), std::string::npos)
                << c.what << ": " << problems[0];
            EXPECT_NE(problems[0].find(": the station is off"), std::string::npos) << problems[0];
        } else {
            ASSERT_EQ(stations.size(), 1u)
                << c.what << ": " << (problems.empty() ? "" : problems[0]);
            EXPECT_EQ(stations[0].name + " " + stations[0].TeamsText(), c.made) << c.what;
            EXPECT_EQ(stations[0].number, 1);
            EXPECT_TRUE(problems.empty()) << c.what;
        }
    }
}

// Between stations: a name or a secret taken already is refused; without a
// web view there are none.
TEST(Stations, EachHasItsOwnNameAndSecret) {
    AppConfig config;
    std::strcpy(config.httpListen.data(), "8080");
    // The slots count from 0 and the lines from 1: slots 2 and 15 are station3 and station16. The
    // first repeats station1's name with a new secret, the other its secret with a new name, so
    // each has one reason to be refused.
    config.stations[0] = "north:north-secret-0123456789:1";
    config.stations[2] = "north:other-secret-0123456789:2";
    config.stations[15] = "south:north-secret-0123456789:2";
    std::vector<std::string> problems;
    const std::vector<Station> stations = StationsOf(config, &problems);
    ASSERT_EQ(stations.size(), 1u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("station3=: the name north is station1='s already"),
              std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("station16=: its secret is station1='s"), std::string::npos)
        << problems[1];
    // An empty first character makes the whole value empty, which is how a missing http= line
    // looks.
    config.httpListen[0] = '\0';
    problems.clear();
    EXPECT_TRUE(StationsOf(config, &problems).empty());
    EXPECT_NE(problems[0].find("there is no http= line"), std::string::npos) << problems[0];
}

// The masked text keeps the secret's length, 23 here, so a wrong line can still be recognised
// without showing the secret.
TEST(Stations, TheirSecretsAreHiddenWhereLinesAreShown) {
    EXPECT_EQ(HideSecret("station2=north:north-secret-0123456789:1,2"),
              "station2=north:<secret, 23 characters>:1,2");
    // Without colons nothing tells which part is the secret, so all 16 characters after the equals
    // sign are hidden.
    EXPECT_EQ(HideSecret("station12=no-colons-secret"),
              "station12=<16 characters, hidden: they may hold a secret>");
    // No number follows "station", so this is another key and stays as written, colons and all.
    EXPECT_EQ(HideSecret("stationery=a:b:c"), "stationery=a:b:c");
}

} // namespace
