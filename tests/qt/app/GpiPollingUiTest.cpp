/*
 * Runs the polling of GPI lines through the main window with fake lines and a fake clock. A test
 * adds its lines, opens the window on a config text and presses START; then it raises a line's
 * event counts, moves `now` and calls OnTimer itself. In a fake line, `second` counts closing
 * events and `first` opening ones. Results are read from the edit fields, the run's counters and
 * the board.
 */
#include "MainWindowFixture.h"

namespace {

using GpiPollingUi = MainWindowFixture;

TEST_F(GpiPollingUi, PollTimelineTakesLapsIntoTextAndBoard) {
    auto lane = gpi.AddLine("lane2");
    Open(ConfigText("gpi2=lane2\n"));
    // 200 ms before the wrap: the poll at +100 comes before it, the one at +300 reads tick 100.
    const uint32_t start = 0xFFFFFF38; // the tick counter wraps during the run
    now = start;
    Start();
    std::vector<QString> texts;
    // Each poll finds one new event. +100 is too soon after START, +300 counts, +400 and +500 fall
    // within the guard, +600 counts. Ignored events do not move the guard, or +600 would be only
    // 100 ms after the last.
    for (uint32_t t : {100u, 300u, 400u, 500u, 600u}) {
        ++lane->second;
        now = start + t;
        dlg->Session().OnTimer(SessionTimer::Poll);
        texts.push_back(Text(1));
    }
    EXPECT_EQ(texts, (std::vector<QString>{"10", "9", "9", "9", "8"}));
    EXPECT_EQ(dlg->Session().Run().Counter(1), 8);
}

TEST_F(GpiPollingUi, TeamsBeyondTheCountStillCountIntoTheirDisabledRows) {
    auto lane = gpi.AddLine("five");
    Open(ConfigText("team=3\ngpi5=five\n"));
    Start();
    // Taken after START, so that the lap is all that could change the picture.
    const QImage shown = dlg->Board().Picture().Image();
    lane->second = 1;
    now += 1000;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Text(4), "9");
    EXPECT_FALSE(Edit(4)->isEnabled());
    // The board, drawn for three teams, looks the same.
    EXPECT_EQ(dlg->Board().Picture().Image(), shown);
}

// With no team in use, GPI lines still count all six teams, each into its
// disabled row, and the board stays black.
TEST_F(GpiPollingUi, TeamCountZeroStillCountsEveryTeamByGpi) {
    std::string lines;
    std::vector<std::shared_ptr<FakeLineState>> lanes;
    for (int i = 0; i < 6; ++i) {
        lanes.push_back(gpi.AddLine("lane" + std::to_string(i)));
        lines += "gpi" + std::to_string(i + 1) + "=lane" + std::to_string(i) + "\n";
    }
    Open(ConfigText("team=0\n" + lines));
    Start();
    for (auto& lane : lanes)
        lane->second = 1;
    now += 1000;
    dlg->Session().OnTimer(SessionTimer::Poll);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Text(i), "9") << i;
        EXPECT_FALSE(Edit(i)->isEnabled()) << i;
    }
    EXPECT_EQ(LitBoardPixels(), 0);
}

TEST_F(GpiPollingUi, CounterAtZeroStillMovesTheGuard) {
    auto lane = gpi.AddLine("a");
    Open(ConfigText("loop=0\ngpi1=a\n"));
    Start();
    lane->second = 1;
    now += 1000;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Text(0), "0");
    // The event is accepted although the count cannot fall below 0, so the next one is timed from
    // this tick.
    EXPECT_EQ(dlg->Session().Poller().LastChangeTick(0), now);
}

TEST_F(GpiPollingUi, OpeningEventsWhenOncloseIsOff) {
    auto lane = gpi.AddLine("a");
    Open(ConfigText("gpi1=a\nonclose1=0\n"));
    Start();
    lane->second = 4; // closing events are not watched
    now += 1000;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Text(0), "10");
    // The closings above left the count at 10; this one opening takes the lap.
    lane->first = 1;
    now += 1000;
    dlg->Session().OnTimer(SessionTimer::Poll);
    EXPECT_EQ(Text(0), "9");
}

TEST_F(GpiPollingUi, LinesAreReadOnlyWhileRunning) {
    auto lane = gpi.AddLine("a");
    Open(ConfigText("gpi1=a\n"));
    EXPECT_EQ(lane->reads, 0);
    Start();
    EXPECT_EQ(lane->reads, 1); // the reading at START
    EXPECT_TRUE(dlg->Session().PollTimerActive());
    Click(IDC_START);
    EXPECT_FALSE(dlg->Session().PollTimerActive());
}

} // namespace
