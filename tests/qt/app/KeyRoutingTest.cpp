#include "MainWindowFixture.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

namespace {

// Counts the key-downs that reach a widget after routing.
struct KeySpy : QObject {
    int presses = 0;
    int key = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key)
            ++presses;
        return false;
    }
};

using KeyRouting = MainWindowFixture;

TEST_F(KeyRouting, TeamKeyCountsOncePerKeyDownAndIsConsumed) {
    Open(ConfigText("key2=65\n")); // teams 1 and 2 share A; only team 1 counts
    Start();
    KeySpy spy;
    spy.key = Qt::Key_A;
    Button(IDC_START)->installEventFilter(&spy);
    Button(IDC_START)->setFocus();
    Key(Qt::Key_A);
    Key(Qt::Key_A);
    EXPECT_EQ(Text(0), "8");
    EXPECT_EQ(Text(1), "10");
    EXPECT_EQ(spy.presses, 0);
    Key(Qt::Key_C); // team 3
    EXPECT_EQ(Text(2), "9");
}

TEST_F(KeyRouting, KeysOfTeamsBeyondTheCountAreDispatched) {
    Open(ConfigText("team=2\n"));
    Start();
    KeySpy spy;
    spy.key = Qt::Key_C;
    Button(IDC_START)->installEventFilter(&spy);
    Button(IDC_START)->setFocus();
    Key(Qt::Key_C);
    EXPECT_EQ(spy.presses, 1);
    EXPECT_EQ(dlg->Session().Run().Counter(2), 10);
}

TEST_F(KeyRouting, KeysDoNothingBetweenRuns) {
    Open(ConfigText());
    Key(Qt::Key_A);
    Start();
    EXPECT_EQ(Text(0), "10");
}

TEST_F(KeyRouting, EscapeIsSwallowedWhileStoppedAndReachesTheWindowWhileRunning) {
    Open(ConfigText());
    KeySpy spy;
    spy.key = Qt::Key_Escape;
    dlg->installEventFilter(&spy);
    Key(Qt::Key_Escape);
    EXPECT_EQ(spy.presses, 0);
    EXPECT_TRUE(dlg->isVisible());
    Start();
    Key(Qt::Key_Escape);
    EXPECT_GE(spy.presses, 1);
    EXPECT_TRUE(dlg->isVisible()); // Cancel is ignored while running
}

TEST_F(KeyRouting, AutoRepeatCountsEachKeyDownAndStopsAtZero) {
    Open(ConfigText("loop=5\n"));
    Start();
    for (int i = 0; i < 8; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", /*autorep=*/i > 0);
        QApplication::sendEvent(dlg->windowHandle(), &press);
        if (i == 3) {
            EXPECT_EQ(Text(1), "1");
        }
    }
    EXPECT_EQ(Text(1), "0");
}

TEST_F(KeyRouting, BurstOfKeyDownsLeavesExactCountsAndBoard) {
    Open(ConfigText("loop=5000\n"));
    Start();
    const uint64_t drawn = dlg->Board().Picture().Generation();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3000; ++i)
        Key(i % 3 == 0 ? Qt::Key_D : Qt::Key_A);
    QApplication::processEvents();
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(Text(0), "3000");
    EXPECT_EQ(Text(3), "4000");
    // Drawn at most once per repaint interval that the burst took (however
    // long this machine took for it), a few times more for the repaints and
    // the look below; not at every key.
    const uint64_t allowed = static_cast<uint64_t>(elapsed / CPaintWnd::REPAINT_INTERVAL_MS) + 5;
    EXPECT_LE(dlg->Board().Picture().Generation() - drawn, allowed)
        << "3000 keys in " << elapsed << " ms";
    // The picture shows exactly the final counts.
    EXPECT_EQ(dlg->Board().Picture().Image(),
              ExpectedBoard(4, {3000, 5000, 5000, 4000, 5000, 5000}));
}

TEST_F(KeyRouting, NumericKeypadHasItsOwnCodes) {
    Open(ConfigText("key1=97\nkey2=49\n")); // keypad 1 and the main 1
    Start();
    Key(Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(Text(0), "9");
    EXPECT_EQ(Text(1), "10");
    Key(Qt::Key_1);
    EXPECT_EQ(Text(1), "9");
}

TEST_F(KeyRouting, KeysCountWhileTheAboutBoxIsOpen) {
    Open(ConfigText());
    Start();
    WhenModalShows([this](QWidget* about) {
        QTest::keyClick(about->windowHandle(), Qt::Key_A);
        QTest::keyClick(about->windowHandle(), Qt::Key_A);
        static_cast<QDialog*>(about)->accept();
    });
    dlg->OnSysCommand(IDM_ABOUTBOX);
    EXPECT_EQ(Text(0), "8");
}

// Escape closes the About context menu, which is not the main window's Escape.
TEST_F(KeyRouting, EscapeClosesTheAboutMenu) {
    Open(ConfigText());
    bool sawMenu = false, closedByEscape = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (menu = QApplication::activePopupWidget()) != nullptr; })) {
            ADD_FAILURE() << "no menu came up";
            return;
        }
        sawMenu = true;
        QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        closedByEscape = QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000);
        if (QWidget* still = QApplication::activePopupWidget())
            still->close(); // do not leave the test hanging
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            dlg->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dlg.get(), &event);
    EXPECT_TRUE(sawMenu);
    EXPECT_TRUE(closedByEscape);
    EXPECT_TRUE(dlg->isVisible());
}

// A box that is still needed during a run takes no lap from the operator: team
// keys typed into it count; Enter is still the box's. Between runs every key
// is the box's.
TEST_F(KeyRouting, TeamKeysCountInAMessageBoxDuringARunOnly) {
    Open(ConfigText());
    SetMessageBoxHandler(nullptr); // real boxes this time
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "during a run" : "between runs");
        if (running)
            Start();
        const QString before0 = Text(0), before1 = Text(1);
        bool sawBox = false, closedByEnter = false;
        WhenModalShows([&](QWidget* box) {
            sawBox = qobject_cast<QMessageBox*>(box) != nullptr;
            for (const Qt::Key key : {Qt::Key_A, Qt::Key_A, Qt::Key_B, Qt::Key_Q})
                QTest::keyClick(box->windowHandle(), key);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            closedByEnter = QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
            if (QWidget* still = QApplication::activeModalWidget())
                static_cast<QDialog*>(still)->reject(); // do not leave the test hanging
        });
        ShowMessageBox(dlg.get(), "text", "caption");
        EXPECT_TRUE(sawBox);
        EXPECT_TRUE(closedByEnter);
        EXPECT_EQ(Text(0), running ? "8" : before0);
        EXPECT_EQ(Text(1), running ? "9" : before1);
        EXPECT_EQ(dlg->Session().Run().Running(), running);
    }
}

// A second copy's box (here in the same program): clear of the other copy's
// boards. That it leaves the other copy the keyboard is seen on a real display
// (e2e.ToldWithoutLosingLaps): this platform activates every window it shows.
TEST_F(KeyRouting, ASecondCopysBoxIsClearOfTheBoards) {
    Open(ConfigText());
    SetMessageBoxHandler(nullptr); // a real box this time
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect boards(screen.x(), screen.y(), screen.width(), screen.height() / 2);
    bool sawBox = false, clear = false;
    // The box is not modal (X11 would give a modal window the focus).
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        sawBox = QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QMessageBox*>(w); shown && shown->isVisible())
                    box = shown;
            return box != nullptr;
        });
        if (!box)
            return;
        clear = QTest::qWaitFor([&] { return !box->frameGeometry().intersects(boards); });
        box->accept();
    });
    ShowMessageBoxBesideOthers("Zentrel is already running", "Zentrel", MessageIcon::Error,
                               {boards});
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(clear);
}

TEST_F(KeyRouting, PendingRequestShowsTheNextKeyOnce) {
    Open(ConfigText());
    QWidget requester;
    dlg->RequestKeyCode(&requester);
    Key(Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Key code = 13 (0xD)");
    EXPECT_EQ(boxes[0].caption, "Print Key Code");
    EXPECT_EQ(boxes[0].owner, &requester);
    EXPECT_TRUE(dlg->isVisible()); // Enter did not reach the window
    Key(Qt::Key_F1);
    EXPECT_EQ(boxes.size(), 1u);
    // A request of a window that is gone shows nothing.
    {
        QWidget gone;
        dlg->RequestKeyCode(&gone);
    }
    Key(Qt::Key_F1);
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
