// The journal in the program: what a run writes and where its events come from,
// that a lap is written before any window shows it, resuming an unfinished run
// (or not), and a journal that cannot be used.
#include "MainWindowFixture.h"
#include "RunJournal.h"

#include <QPaintEvent>

#include <filesystem>

namespace {

// Adds a second, independent look at the journal file the program writes. The path must match the
// journal=laps.sqlite line of the tests, a relative name that ends up in the test's own folder.
struct JournalUi : MainWindowFixture {
    std::string JournalPath() const { return dir.Path() + "/laps.sqlite"; }
    // The journal as another program would read it now.
    std::vector<JournalEvent> Written() {
        // A separate reader sees what has reached the file, not what the dialog holds in memory.
        RunJournal reader;
        std::string why;
        EXPECT_TRUE(reader.OpenForReading(JournalPath(), &why)) << why;
        // Events of the latest run alone; a journal without runs gives an empty list.
        const auto last = reader.LastRunId();
        return last ? reader.Events(*last) : std::vector<JournalEvent>();
    }
    void TearDown() override {
        // The handler outlives the test that set it, so it is cleared here, or its answer would
        // carry over to the next test.
        SetQuestionHandler(nullptr);
        MainWindowFixture::TearDown();
    }
};

TEST_F(JournalUi, RunWritesEachEventWithItsSource) {
    auto lane = gpi.AddLine("lane");
    Open(ConfigText("journal=laps.sqlite\ngpi3=lane\n"));
    ASSERT_TRUE(boxes.empty());
    Start();
    Click(IDC_MINUS_FIRST); // team 1: 9
    Key(Qt::Key_B);         // team 2: 9
    // Long enough for the line's event to get past the guard after START.
    now += 300;
    lane->second = 1;
    dlg->Session().OnTimer(SessionTimer::Poll); // team 3: 9
    Click(IDC_PLUS_FIRST);                      // team 1: 10
    Click(IDC_START);                           // STOP
    const auto events = Written();
    ASSERT_EQ(events.size(), 4u);
    // Team index from 0, change, count after the change, source. A key is named by its code: B is
    // 66.
    const std::vector<std::tuple<int, int, int32_t, std::string>> expected = {
        {0, -1, 9, "button"}, {1, -1, 9, "key 66"}, {2, -1, 9, "gpi lane"}, {0, +1, 10, "button"}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(
            std::make_tuple(events[i].team, events[i].change, events[i].count, events[i].source),
            expected[i])
            << i;
        // A lower bound in milliseconds; a time written in seconds would be a thousand times too
        // small and fail.
        EXPECT_GT(events[i].wallMs, 1700000000000);
    }
    // The lap carries the tick of the poll that took it, from the test's clock.
    EXPECT_EQ(events[2].monotonicMs, now);
    RunJournal reader;
    std::string why;
    ASSERT_TRUE(reader.OpenForReading(JournalPath(), &why));
    EXPECT_EQ(reader.Run(*reader.LastRunId())->state, "ended");
}

// What the board shows is in the journal before the board is painted with it:
// a lap the crowd has seen survives the program being killed right after.
TEST_F(JournalUi, LapIsWrittenBeforeTheBoardShowsIt) {
    Open(ConfigText("journal=laps.sqlite\n"));
    Start();
    // Lets the paints caused by START happen now, before the filter is installed, so they are not
    // taken for the laps' paint.
    QApplication::processEvents();
    // An event filter runs before the widget handles the event, so the journal is read just before
    // the board paints. Returning false lets the paint go ahead.
    struct PaintCheck : QObject {
        JournalUi* test;
        int paints = 0;
        std::size_t writtenAtPaint = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++paints;
                writtenAtPaint = test->Written().size();
            }
            return false;
        }
    } check;
    check.test = this;
    dlg->Board().installEventFilter(&check);
    Click(IDC_MINUS_FIRST);
    Click(IDC_MINUS_FIRST + 1);
    // Clicks only request a repaint; the paint itself comes through the event loop, so the test
    // has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.paints > 0; }, 5000));
    EXPECT_EQ(check.writtenAtPaint, 2u);
    dlg->Board().removeEventFilter(&check);
}

TEST_F(JournalUi, UnfinishedRunIsResumedExactly) {
    int64_t id = 0;
    {
        // The block destroys this journal before the window opens the same file, with the run
        // committed but never ended.
        RunJournal journal;
        std::string why;
        ASSERT_TRUE(journal.Open(JournalPath(), &why)) << why;
        // 3 teams and 8 laps differ from config.ini's 4 and 10, so the checks below show which of
        // the two the window follows.
        ASSERT_TRUE(journal.BeginRun(1765800000000, 3, 8, {8, 8, 8, 8, 8, 8}));
        id = journal.CurrentRun();
        // These take team 1 to 7 and team 3 to 7, then 6; team 2 stays at 8. The question, the
        // edit fields and the board must all show 7, 8, 6.
        journal.Record({1, 1765800001000, 0, -1, 7, "button"});
        journal.Record({2, 1765800002000, 2, -1, 7, "key 67"});
        journal.Record({3, 1765800003000, 2, -1, 6, "key 67"});
        ASSERT_TRUE(journal.Commit());
    }                                          // killed: the run has no end
    Open(ConfigText("journal=laps.sqlite\n")); // four teams of 10 laps in config.ini
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes[0].question);
    EXPECT_EQ(boxes[0].caption, "Zentrel journal");
    EXPECT_TRUE(boxes[0].text.contains("with 3 teams and 8 laps")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("Team 1: 7\nTeam 2: 8\nTeam 3: 6"));
    EXPECT_TRUE(boxes[0].text.endsWith("Resume this run?"));
    // Yes (the default): the run goes on as it was.
    EXPECT_TRUE(dlg->Session().Run().Running());
    EXPECT_EQ(Button(IDC_START)->text(), "STOP");
    EXPECT_EQ(Text(0), "7");
    EXPECT_EQ(Text(2), "6");
    EXPECT_TRUE(Edit(2)->isEnabled());
    EXPECT_FALSE(Edit(3)->isEnabled());
    EXPECT_FALSE(Button(IDC_SETTINGS)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Board().Picture().HasImage(); }));
    // Counts for all six teams are passed, but the board is drawn for the run's three.
    EXPECT_EQ(dlg->Board().Picture().Image(), ExpectedBoard(3, {7, 8, 6, 8, 8, 8}));
    EXPECT_FALSE(dlg->Session().PollTimerActive()); // keys and buttons only: no timer
    Click(IDC_MINUS_FIRST + 1);
    EXPECT_EQ(Text(1), "7");
    Click(IDC_PLUS_FIRST + 1);
    Click(IDC_PLUS_FIRST + 1); // not above the run's 8 laps
    EXPECT_EQ(Text(1), "8");
    Click(IDC_START);
    const auto events = Written();
    // Three events from before, one minus and one plus: the second plus, at 8 of 8 laps, writes
    // nothing.
    ASSERT_EQ(events.size(), 5u) << "the resumed run's events go on in the same run";
    RunJournal reader;
    std::string why;
    ASSERT_TRUE(reader.OpenForReading(JournalPath(), &why));
    EXPECT_EQ(*reader.LastRunId(), id);
    EXPECT_EQ(reader.Run(id)->state, "ended");
}

TEST_F(JournalUi, NotResumedRunIsAbandonedAndTheProgramStartsAsAlways) {
    {
        RunJournal journal;
        std::string why;
        ASSERT_TRUE(journal.Open(JournalPath(), &why)) << why;
        ASSERT_TRUE(journal.BeginRun(1765800000000, 2, 5, {5, 5, 5, 5, 5, 5}));
    }
    // Must be set before Open, which asks the question while the window starts.
    SetQuestionHandler([](const MessageBoxRequest&) { return false; });
    Open(ConfigText("journal=laps.sqlite\n"));
    EXPECT_FALSE(dlg->Session().Run().Running());
    EXPECT_EQ(Button(IDC_START)->text(), "START");
    RunJournal reader;
    std::string why;
    ASSERT_TRUE(reader.OpenForReading(JournalPath(), &why));
    EXPECT_EQ(reader.Run(*reader.LastRunId())->state, "abandoned");
}

TEST_F(JournalUi, UnusableJournalIsReportedOnceAndCountingGoesOn) {
    // A folder under the journal's name makes opening it fail.
    std::filesystem::create_directory(JournalPath());
    Open(ConfigText("journal=laps.sqlite\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }));
    // Gives a second box time to appear, so that the count of one means something.
    QTest::qWait(50);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel journal");
    EXPECT_TRUE(boxes[0].text.contains("is a folder")) << boxes[0].text.toStdString();
    Start();
    Click(IDC_MINUS_FIRST);
    EXPECT_EQ(Text(0), "9");
    Click(IDC_START);
    // A whole run with a lap adds no further box.
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
