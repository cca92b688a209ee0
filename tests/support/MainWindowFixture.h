#pragma once

// A main window opened on a config.ini written by the test, with the GPI
// provider faked, message boxes recorded and the tick clock in the test's hand.
#include "BoardPicture.h"
#include "qt/app/CZentrelApp.h"
#include "qt/app/CZentrelDlg.h"
#include "FakeGpi.h"
#include "qt/ui/MessageBox.h"
#include "Resources.h"
#include "TestFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class MainWindowFixture : public ::testing::Test {
protected:
    TempDir dir;
    FakeGpi gpi;
    std::vector<MessageBoxRequest> boxes;
    std::unique_ptr<CZentrelDlg> dlg;
    uint32_t now = 5000;

    void SetUp() override {
        SetMessageBoxHandler([this](const MessageBoxRequest& r) { boxes.push_back(r); });
    }
    void TearDown() override {
        App()->m_keyTarget = nullptr;
        dlg.reset();
        SetMessageBoxHandler(nullptr);
    }

    // The box with what the config check would point out about a file the
    // program starts with: a warning, not a failure.
    static bool IsFindings(const MessageBoxRequest& box) {
        return box.caption == "Zentrel config file" && box.icon == MessageIcon::Warning;
    }
    // The boxes but the findings.
    std::vector<MessageBoxRequest> BoxesButFindings() const {
        std::vector<MessageBoxRequest> others;
        for (const MessageBoxRequest& box : boxes)
            if (!IsFindings(box))
                others.push_back(box);
        return others;
    }

    static CZentrelApp* App() { return static_cast<CZentrelApp*>(QCoreApplication::instance()); }

    // Writes config.ini, initialises the window (the board windows come with the
    // start), shows it and lets its first paint finish the start.
    void Open(const std::string& config) {
        dir.Write("config.ini", config);
        dlg = std::make_unique<CZentrelDlg>(dir.ExecutablePath());
        dlg->Session().SetTickClock([this] { return now; });
        dlg->OnInitDialog();
        App()->m_keyTarget = dlg.get();
        if (dlg->EndedDuringInit())
            return;
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return dlg->Board().isVisible() || !boxes.empty(); }));
        dlg->activateWindow();
        QApplication::processEvents();
    }

    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(dlg->Control(id)); }
    QLineEdit* Edit(int team) const {
        return qobject_cast<QLineEdit*>(dlg->Control(IDC_EDIT_FIRST + team));
    }
    // A count as the operator sees it: once the turn that changed it is over
    // and changes that came close behind it are shown too.
    QString Text(int team) const {
        QCoreApplication::sendPostedEvents(dlg.get());
        if (dlg->ShowingDue()) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !dlg->ShowingDue(); }));
        }
        return Edit(team)->text();
    }

    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    void Start() {
        ASSERT_FALSE(dlg->Session().Run().Running());
        Click(IDC_START);
        ASSERT_TRUE(dlg->Session().Run().Running());
    }
    // A key-down and key-up as the platform delivers them: to the window.
    void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(dlg->windowHandle(), static_cast<Qt::Key>(qtKey), modifiers);
    }
    // Runs `step` once the next modal window of the program is up.
    static void WhenModalShows(std::function<void(QWidget*)> step) {
        QTimer::singleShot(0, [step] {
            if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; })) {
                ADD_FAILURE() << "no modal window came up";
                return;
            }
            step(QApplication::activeModalWidget());
        });
    }
    // The picture as a board of this config.ini draws `counts` for `teams` teams.
    QImage ExpectedBoard(int teams, const std::array<int32_t, 6>& counts) const {
        BoardPicture expected;
        char error[1024];
        const AppConfig& c = dlg->Session().Config();
        EXPECT_TRUE(expected.InitBoard(QString::fromLocal8Bit(c.fontFace.data()), c.bold,
                                       c.fontSizes, c.teamColours, error));
        expected.DrawCounts(teams, counts);
        return expected.Image();
    }
    // Counts the pixels of the board picture that are not black.
    int LitBoardPixels() const {
        const QImage& image = dlg->Board().Picture().Image();
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += (image.pixel(x, y) & 0xFFFFFF) != 0;
        return lit;
    }
};
