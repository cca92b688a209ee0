/*
 * Checks the settings dialog as the main window opens it. A test opens a window on a config text,
 * then WithSettings clicks the settings button and runs a lambda inside the modal dialog. What the
 * dialog did is read afterwards from the session's configuration, from a run started with it, or
 * from the recorded boxes and the fake GPI provider. Values that hold only while the dialog is
 * open have to be read inside the lambda.
 */
#include "qt/settings/CSettingsDlg.h"
#include "MainWindowFixture.h"
#include "SettingsTemplate.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

struct Settings : MainWindowFixture {
    // Opens the settings dialog with "..." and runs `steps` inside it.
    void WithSettings(std::function<void(CSettingsDlg&)> steps) {
        bool ran = false;
        // Queued before the click, because Click does not return until the modal dialog has
        // closed. A failed ASSERT leaves only this lambda, so `ran` stays false and the check
        // after the click fails too.
        WhenModalShows([&](QWidget* w) {
            auto* settings = dynamic_cast<CSettingsDlg*>(w);
            ASSERT_NE(settings, nullptr);
            steps(*settings);
            ran = true;
            // A dialog left open by the steps would keep Click from returning.
            if (settings->isVisible())
                settings->reject();
        });
        Click(IDC_SETTINGS);
        EXPECT_TRUE(ran);
    }
    static QComboBox* Combo(CSettingsDlg& s) {
        return qobject_cast<QComboBox*>(s.Control(IDC_TEAM_COMBO));
    }
    static QLineEdit* Loop(CSettingsDlg& s) {
        return qobject_cast<QLineEdit*>(s.Control(IDC_LOOP_EDIT));
    }
    // Id 1 is OK and id 2 is Cancel.
    static void ClickIn(CSettingsDlg& s, int id) {
        QTest::mouseClick(qobject_cast<QPushButton*>(s.Control(id)), Qt::LeftButton);
    }
    // Sends real key events, since setText would bypass the filtering of typed characters. The old
    // text is deleted first, so an empty `text` leaves the box empty.
    static void TypeLoop(CSettingsDlg& s, const QString& text) {
        Loop(s)->selectAll();
        Loop(s)->del();
        QTest::keyClicks(Loop(s), text);
    }
};

TEST_F(Settings, OkAppliesTeamsAndLoopsToTheNextRun) {
    Open(ConfigText("team=2\n"));
    WithSettings([](CSettingsDlg& s) {
        EXPECT_EQ(s.windowTitle(), "Settings");
        EXPECT_EQ(Combo(s)->count(), 6);
        EXPECT_EQ(Combo(s)->itemText(0), "1");
        EXPECT_EQ(Combo(s)->itemText(5), "6");
        // The index is the team count less one: team=2 selects index 1, which reads "2".
        EXPECT_EQ(Combo(s)->currentIndex(), 1);
        // Closed, the drop-down list is one line high, not the height of its open list.
        EXPECT_LT(Combo(s)->height(), Loop(s)->height() * 2);
        EXPECT_EQ(Loop(s)->text(), "10");
        Combo(s)->setCurrentIndex(3);
        TypeLoop(s, "12x-"); // the box takes digits only
        EXPECT_EQ(Loop(s)->text(), "12");
        ClickIn(s, 1);
    });
    Start();
    // Index 3 stands for four teams, so rows 0 to 3 are enabled and rows 4 and 5 are not.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg->Control(IDC_MINUS_FIRST + i)->isEnabled(), i < 4) << i;
    EXPECT_EQ(Text(3), "12");
}

TEST_F(Settings, CancelChangesNothing) {
    Open(ConfigText());
    WithSettings([](CSettingsDlg& s) {
        Combo(s)->setCurrentIndex(0);
        TypeLoop(s, "3");
        ClickIn(s, 2);
    });
    // 4 and 10 are the values from before the dialog; OK would have stored 1 and 3.
    EXPECT_EQ(dlg->Session().Config().teamCount, 4);
    EXPECT_EQ(dlg->Session().Config().loopCount, 10);
}

// Enter presses the focused push button, and the default button (OK) anywhere else.
TEST_F(Settings, EnterPressesTheFocusedButtonElseOk) {
    const struct {
        int focus;
        int32_t teams, loops; // the values after Enter
        bool keyRequested;
    } cases[] = {
        {2, 4, 10, false},            // Cancel cancels
        {1, 1, 3, false},             // OK
        {IDC_LOOP_EDIT, 1, 3, false}, // anywhere else: the default button
        {IDC_TEAM_COMBO, 1, 3, false},
        {IDC_PRINT_KEY_CODE, 4, 10, true}, // asks for a key, the dialog stays
    };
    // Each case needs a window of its own, because OK changes the configuration the next case
    // would start from.
    for (const auto& c : cases) {
        Open(ConfigText());
        bool stillOpen = false, requested = false;
        WithSettings([&](CSettingsDlg& s) {
            Combo(s)->setCurrentIndex(0);
            TypeLoop(s, "3");
            s.Control(c.focus)->setFocus();
            // Sent to the window rather than to a control, so that the focus decides who gets the
            // key.
            QTest::keyClick(s.windowHandle(), Qt::Key_Return);
            // Read here because WithSettings rejects a dialog that is still visible once the steps
            // return.
            stillOpen = s.isVisible();
            requested = dlg->PendingKeyCodeRequest() == &s;
        });
        EXPECT_EQ(dlg->Session().Config().teamCount, c.teams) << "focus on " << c.focus;
        EXPECT_EQ(dlg->Session().Config().loopCount, c.loops) << "focus on " << c.focus;
        EXPECT_EQ(stillOpen, c.keyRequested) << "focus on " << c.focus;
        EXPECT_EQ(requested, c.keyRequested) << "focus on " << c.focus;
        // Cleared before the window is destroyed, so that the application is not left with a
        // pointer to it; Open sets it again.
        App()->m_keyTarget = nullptr;
        dlg.reset();
    }
}

// OK with an empty box stores no loop count: the 10 stays, neither 0 nor an error.
TEST_F(Settings, EmptyLoopBoxKeepsTheLoopCount) {
    Open(ConfigText());
    WithSettings([](CSettingsDlg& s) {
        TypeLoop(s, "");
        ClickIn(s, 1);
    });
    EXPECT_EQ(dlg->Session().Config().loopCount, 10);
    EXPECT_EQ(dlg->Session().Config().teamCount, 4);
}

TEST_F(Settings, NoTeamSelectedGivesNoTeams) {
    Open(ConfigText("team=0\n"));
    WithSettings([](CSettingsDlg& s) {
        // Zero teams has no entry in the list, so nothing is selected, and OK turns index -1 back
        // into 0.
        EXPECT_EQ(Combo(s)->currentIndex(), -1);
        ClickIn(s, 1);
    });
    EXPECT_EQ(dlg->Session().Config().teamCount, 0);
    Start();
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(dlg->Control(IDC_MINUS_FIRST + i)->isEnabled());
    EXPECT_EQ(LitBoardPixels(), 0);
}

TEST_F(Settings, PrintKeyCodeShowsTheNextKey) {
    Open(ConfigText());
    // The code shown is the Windows virtual-key code, in decimal and then in upper-case hex:
    // Return is 13, or 0xD.
    const struct {
        Qt::Key key;
        const char* shown;
    } cases[] = {{Qt::Key_F1, "Key code = 112 (0x70)"},
                 {Qt::Key_Return, "Key code = 13 (0xD)"},
                 {Qt::Key_Escape, "Key code = 27 (0x1B)"}};
    for (const auto& c : cases) {
        // The checks below count boxes from zero, so those of the case before must go.
        boxes.clear();
        WithSettings([&](CSettingsDlg& s) {
            ClickIn(s, IDC_PRINT_KEY_CODE);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Close the window and press the key to see key code");
            EXPECT_EQ(boxes[0].caption, "Print Key Code");
            EXPECT_EQ(dlg->PendingKeyCodeRequest(), &s);
            QTest::keyClick(s.windowHandle(), c.key);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text, c.shown);
            EXPECT_EQ(boxes[1].owner, &s);
            EXPECT_TRUE(s.isVisible()); // the key was not acted on
            // One click asks for one key: the request is over as soon as a key has been shown.
            EXPECT_EQ(dlg->PendingKeyCodeRequest(), nullptr);
        });
    }
}

TEST_F(Settings, EscapeDoesNotCloseTheDialogButCancelDoes) {
    Open(ConfigText());
    WithSettings([](CSettingsDlg& s) {
        // A plain QDialog rejects itself on Escape, so the dialog has to hold this key back.
        QTest::keyClick(s.windowHandle(), Qt::Key_Escape);
        EXPECT_TRUE(s.isVisible());
        ClickIn(s, 2);
        EXPECT_FALSE(s.isVisible());
    });
}

TEST_F(Settings, RequestEndsWithTheDialog) {
    Open(ConfigText());
    WithSettings([](CSettingsDlg& s) { ClickIn(s, IDC_PRINT_KEY_CODE); });
    EXPECT_EQ(dlg->PendingKeyCodeRequest(), nullptr);
    // Drops the box that the click on the button brought up, so that a box found below can only
    // come from F1.
    boxes.clear();
    Key(Qt::Key_F1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Settings, ListsTheGpiLineNames) {
    Open(ConfigText());
    // A null name becomes an empty line. The non-zero status 4 ends the list, so "hidden" must not
    // appear.
    gpi.listing = {
        {0, "udp:7400/lane1"}, {0, std::nullopt}, {0, "serial:/dev/ttyS0:CTS"}, {4, "hidden"}};
    // Counted from here, as opening the window may have made managers already.
    const int managersBefore = gpi.managersCreated;
    std::string text;
    QString shown;
    WithSettings([&](CSettingsDlg& s) {
        text = s.GpiNamesText();
        shown = qobject_cast<QPlainTextEdit*>(s.Control(IDC_GPI_NAMES))->toPlainText();
    });
    EXPECT_EQ(text, "udp:7400/lane1\r\n\r\nserial:/dev/ttyS0:CTS\r\n");
    // The text edit hands back its line ends as a bare "\n".
    EXPECT_EQ(shown, "udp:7400/lane1\n\nserial:/dev/ttyS0:CTS\n");
    EXPECT_EQ(gpi.beginListArgs, std::vector<int32_t>{2});
    EXPECT_EQ(gpi.managersCreated, managersBefore + 1);
    EXPECT_EQ(gpi.managersReleased, gpi.managersCreated);
}

TEST_F(Settings, NoManagerGivesAnEmptyList) {
    Open(ConfigText());
    // Taken away only after Open, so the window itself started with a provider.
    gpi.Unavailable();
    WithSettings([](CSettingsDlg& s) { EXPECT_EQ(s.GpiNamesText(), ""); });
}

TEST_F(Settings, NamesBoxIsReadOnlyWithoutScrollBars) {
    Open(ConfigText());
    WithSettings([](CSettingsDlg& s) {
        auto* names = qobject_cast<QPlainTextEdit*>(s.Control(IDC_GPI_NAMES));
        ASSERT_NE(names, nullptr);
        EXPECT_TRUE(names->isReadOnly());
        EXPECT_EQ(names->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Tab must pass over the box, as there is nothing to type in it.
        EXPECT_EQ(names->focusPolicy() & Qt::TabFocus, 0);
        EXPECT_TRUE(qobject_cast<QPushButton*>(s.Control(1))->isDefault());
    });
}

} // namespace
