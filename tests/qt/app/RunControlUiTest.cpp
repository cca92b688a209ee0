#include "MainWindowFixture.h"

namespace {

using RunControlUi = MainWindowFixture;

bool RowEnabled(CZentrelDlg& dlg, int team) {
    const bool edit = dlg.Control(IDC_EDIT_FIRST + team)->isEnabled();
    const bool minus = dlg.Control(IDC_MINUS_FIRST + team)->isEnabled();
    const bool plus = dlg.Control(IDC_PLUS_FIRST + team)->isEnabled();
    EXPECT_TRUE(edit == minus && minus == plus) << "row " << team + 1 << " half enabled";
    return edit;
}

TEST_F(RunControlUi, StartAndStopFollowTheStateTable) {
    Open(ConfigText()); // four teams, ten laps
    Start();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(RowEnabled(*dlg, i), i < 4) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Text(i), "10");
    EXPECT_EQ(Text(4), ""); // rows beyond the team count keep their text
    EXPECT_EQ(Button(IDC_START)->text(), "STOP");
    EXPECT_FALSE(Button(IDC_SETTINGS)->isEnabled());
    EXPECT_FALSE(dlg->Session().PollTimerActive()); // no GPI line: nothing to poll
    EXPECT_GT(LitBoardPixels(), 100);

    Click(IDC_MINUS_FIRST + 1);
    Click(IDC_START);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(RowEnabled(*dlg, i)) << i;
    EXPECT_EQ(Text(1), "9"); // counters and texts stay after STOP
    EXPECT_EQ(Button(IDC_START)->text(), "START");
    EXPECT_TRUE(Button(IDC_SETTINGS)->isEnabled());
    EXPECT_FALSE(dlg->Session().PollTimerActive());
    EXPECT_EQ(LitBoardPixels(), 0);

    // A new run starts every counter at the loop count again.
    Start();
    EXPECT_EQ(Text(1), "10");
    EXPECT_EQ(dlg->Session().Run().Counter(5), 10);
}

TEST_F(RunControlUi, MinusAndPlusStayWithinZeroAndTheLoopCount) {
    Open(ConfigText("loop=2\n"));
    Start();
    Click(IDC_PLUS_FIRST);
    EXPECT_EQ(Text(0), "2");
    for (int i = 0; i < 4; ++i)
        Click(IDC_MINUS_FIRST);
    EXPECT_EQ(Text(0), "0");
    Click(IDC_PLUS_FIRST);
    EXPECT_EQ(Text(0), "1");
    EXPECT_EQ(Text(1), "2");
}

TEST_F(RunControlUi, EveryChangeRedrawsTheBoard) {
    Open(ConfigText("team=1\n"));
    Start();
    const QImage ten = dlg->Board().Picture().Image();
    Click(IDC_MINUS_FIRST);
    EXPECT_NE(dlg->Board().Picture().Image(), ten);
    Click(IDC_PLUS_FIRST);
    EXPECT_EQ(dlg->Board().Picture().Image(), ten);
}

TEST_F(RunControlUi, ZeroAndNegativeLoopCountsCannotChange) {
    for (const char* loop : {"loop=0\n", "loop=-3\n"}) {
        SCOPED_TRACE(loop);
        Open(ConfigText(loop));
        Start();
        const QString start = Text(0);
        Click(IDC_MINUS_FIRST);
        Click(IDC_PLUS_FIRST);
        EXPECT_EQ(Text(0), start);
        EXPECT_EQ(start, loop[5] == '0' ? "0" : "-3");
        App()->m_keyTarget = nullptr;
        dlg.reset();
    }
}

TEST_F(RunControlUi, NoTeamsEnablesNoRowAndLeavesTheBoardBlack) {
    Open(ConfigText("team=0\n"));
    Start();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(RowEnabled(*dlg, i));
    EXPECT_EQ(LitBoardPixels(), 0);
    Key(Qt::Key_A); // team 1's key matches no team
    EXPECT_EQ(dlg->Session().Run().Counter(0), 10);
}

TEST_F(RunControlUi, WindowCannotBeClosedWhileRunning) {
    Open(ConfigText());
    Start();
    EXPECT_FALSE(dlg->close());
    dlg->accept(); // the OK command
    dlg->reject(); // the Cancel command
    Key(Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->Session().Run().Running());
    Click(IDC_START);
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

} // namespace

namespace {

TEST_F(RunControlUi, EnterPressesTheFocusedButtonElseIsOk) {
    Open(ConfigText());
    Button(IDC_START)->setFocus();
    Key(Qt::Key_Return);
    EXPECT_TRUE(dlg->Session().Run().Running());
    // START gave the focus away: Enter again is the window's OK, which a run
    // refuses; it ends neither the run nor the window.
    EXPECT_FALSE(Button(IDC_START)->hasFocus());
    Key(Qt::Key_Return);
    Key(Qt::Key_Space);
    EXPECT_TRUE(dlg->Session().Run().Running());
    EXPECT_TRUE(dlg->isVisible());
    Click(IDC_START); // STOP
    EXPECT_FALSE(dlg->Session().Run().Running());
    Edit(0)->setEnabled(true);
    Edit(0)->setFocus();
    Key(Qt::Key_Return); // the OK command ends the program while stopped
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

} // namespace
