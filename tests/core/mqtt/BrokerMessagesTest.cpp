/*
 * Checks run events, owner words and laps for the owner as JSON, without any broker: the texts go
 * straight to the parsers. Events and owner words are written and read back, while laps are only
 * parsed from texts spelled out here. A refused event or lap must also leave a reason in `why`.
 */
#include "BrokerMessages.h"

#include <gtest/gtest.h>

// An event as it goes on the broker reads back as it was, whatever its text
// holds; what is not an event is refused with why.
TEST(BrokerMessages, EventsReadBackAsTheyWere) {
    RunEvent e;
    e.kind = RunEvent::Kind::Lap;
    e.run = 1767225600123;
    e.seq = 42;
    e.timeMs = 1767225612345;
    e.teams = 4;
    e.loops = 30;
    e.team = 3;
    // Six counts go out whatever `teams` is: with 4 teams the last two stay 0. A list of three is
    // refused below.
    e.counts = {29, 28, 27, 30, 0, 0};
    // The quotes, the backslash and the line break must be escaped in JSON, or the text would not
    // parse back.
    e.source = "http 192.0.2.7 station \"north\"\\\n(timed by its clock)";
    e.key = "north.1.abc.7";
    RunEvent back;
    std::string why;
    ASSERT_TRUE(ParseRunEvent(RunEventJson(e), &back, &why)) << why << RunEventJson(e);
    // Equal texts cover what the writer puts out; the direct comparisons after it would catch a
    // field the writer leaves out.
    EXPECT_EQ(RunEventJson(back), RunEventJson(e));
    EXPECT_EQ(back.source, e.source);
    EXPECT_EQ(back.counts, e.counts);

    RunEvent decided;
    decided.kind = RunEvent::Kind::Decided;
    decided.run = 5;
    decided.seq = 9;
    decided.team = 1;
    decided.held = 2;
    decided.sinceMs = 400;
    decided.decision = "counted";
    ASSERT_TRUE(ParseRunEvent(RunEventJson(decided), &back, &why)) << why;
    EXPECT_EQ(back.kind, RunEvent::Kind::Decided);
    EXPECT_EQ(back.held, 2);
    EXPECT_EQ(back.sinceMs, 400);
    EXPECT_EQ(back.decision, "counted");

    // From the fourth text on, one field is wrong at a time, such as teams 9, team 7 or a run
    // given as a string. Cut to 32 bits, the 4294967296 in the last text would pass for a count of
    // 0.
    const char* refused[] = {
        "",
        "[]",
        "{\"run\":1}",
        "{\"run\":1,\"seq\":1,\"event\":\"jump\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":1,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0]}",
        "{\"run\":1,\"seq\":-1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":1,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":9,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":\"1\",\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":1,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0],\"team\":7}",
        // Numbers no whole number of theirs holds (nlohmann would cut them).
        "{\"run\":1,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0],\"team\":92233720368547758070}",
        "{\"run\":1,\"seq\":1.5,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":18446744073709551615,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,"
        "\"loops\":1,\"counts\":[0,0,0,0,0,0]}",
        "{\"run\":1,\"seq\":1,\"event\":\"lap\",\"time\":0,\"teams\":1,\"loops\":1,"
        "\"counts\":[0,0,4294967296,0,0,0]}",
    };
    for (const char* text : refused) {
        // Cleared each time, so that a reason left by the text before can't satisfy the check.
        why.clear();
        EXPECT_FALSE(ParseRunEvent(text, &back, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(BrokerMessages, OwnersWordAndLapsSentToTheOwner) {
    OwnerWord w{"owner", "track-pc \"1\"", 3, 1767225600000};
    OwnerWord back;
    std::string why;
    ASSERT_TRUE(ParseOwnerWord(OwnerWordJson(w), &back, &why)) << why;
    EXPECT_EQ(back.id, w.id);
    EXPECT_EQ(back.term, 3);
    EXPECT_EQ(back.state, "owner");
    EXPECT_FALSE(ParseOwnerWord("{\"state\":\"owner\"}", &back, &why));

    // Both ends of the range are tried: 6 is taken, 0 and 7 are not. 3.0 is refused although its
    // value is whole, and 4294967299 is 2^32 + 3, which cut to 32 bits would pass for team 3. An
    // unknown member does no harm.
    const struct {
        const char* text;
        int team; // 0: refused
    } laps[] = {
        {"{\"team\":3,\"key\":\"gate-7-0042\"}", 3},
        {"{\"key\":\"k\",\"team\":6,\"extra\":true}", 6},
        {"{\"team\":0,\"key\":\"k\"}", 0},
        {"{\"team\":7,\"key\":\"k\"}", 0},
        {"{\"team\":\"3\",\"key\":\"k\"}", 0},
        {"{\"team\":3}", 0},
        {"{\"team\":3,\"key\":\"\"}", 0},
        {"{\"team\":3,\"key\":\"has space\"}", 0},
        {"{\"team\":3,\"key\":12}", 0},
        {"3", 0},
        {"{\"team\":3,\"key\":\"k\"", 0},
        {"{\"team\":3.0,\"key\":\"k\"}", 0},
        {"{\"team\":4294967299,\"key\":\"k\"}", 0},
    };
    for (const auto& l : laps) {
        BrokerLap lap;
        why.clear();
        EXPECT_EQ(ParseBrokerLap(l.text, &lap, &why), l.team != 0) << l.text;
        if (l.team)
            EXPECT_EQ(lap.team, l.team);
        else
            EXPECT_FALSE(why.empty()) << l.text;
    }
    BrokerLap lap;
    // The longest key has 200 characters: 201 are refused, 200 are taken.
    EXPECT_FALSE(
        ParseBrokerLap("{\"team\":1,\"key\":\"" + std::string(201, 'k') + "\"}", &lap, &why));
    EXPECT_TRUE(
        ParseBrokerLap("{\"team\":1,\"key\":\"" + std::string(200, 'k') + "\"}", &lap, &why));
}
