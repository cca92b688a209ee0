#include "qt/app/CAboutDlg.h"
#include "DialogTemplate.h"
#include "MainWindowFixture.h"

#include <QHostAddress>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QTcpServer>

namespace {

using MainWindow = MainWindowFixture;

TEST_F(MainWindow, StartsWithSixDisabledRowsAndStart) {
    Open(ConfigText());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->windowTitle(), "Zentrel");
    EXPECT_FALSE(dlg->windowIcon().isNull());
    // Control ids run on from each FIRST id, one per team, so id + i is row i; renumbering the
    // controls breaks this and the other tests that count this way.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(dlg->Control(IDC_EDIT_FIRST + i)->isEnabled());
        EXPECT_FALSE(dlg->Control(IDC_MINUS_FIRST + i)->isEnabled());
        EXPECT_FALSE(dlg->Control(IDC_PLUS_FIRST + i)->isEnabled());
        EXPECT_TRUE(Edit(i)->isReadOnly());
        EXPECT_EQ(Button(IDC_MINUS_FIRST + i)->text(), "-");
        EXPECT_EQ(Button(IDC_PLUS_FIRST + i)->text(), "+");
    }
    EXPECT_EQ(Button(IDC_START)->text(), "START");
    EXPECT_TRUE(Button(IDC_START)->isEnabled());
    EXPECT_EQ(Button(IDC_SETTINGS)->text(), "...");
    EXPECT_TRUE(Button(IDC_SETTINGS)->isEnabled());
    EXPECT_FALSE(dlg->Session().Run().Running());
    EXPECT_FALSE(dlg->Session().PollTimerActive());
    // No default push button: Enter is not taken by any button on its own.
    for (int id = IDC_EDIT_FIRST; id <= IDC_SETTINGS; ++id) {
        // The id range also covers controls that are not push buttons, such as the edits, so a
        // null from Button is skipped and is not a failure.
        if (auto* b = Button(id)) {
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << id;
        }
    }
    // 1 and 2 are the Windows ids IDOK and IDCANCEL; the main window has no button for either.
    EXPECT_EQ(dlg->Control(1), nullptr);
    EXPECT_EQ(dlg->Control(2), nullptr);
}

TEST_F(MainWindow, ControlsSitAtTheirDialogUnitPositions) {
    Open(ConfigText());
    // Base units depend on the font in use, so the expected pixels are worked out from the
    // dialog's own font and are not fixed numbers. The two lower bounds catch a font that gave no
    // usable measure.
    const DialogBaseUnits base = BaseUnitsOf(dlg->font());
    EXPECT_GT(base.x, 3);
    EXPECT_GT(base.y, 8);
    const struct {
        int id, x, y, w, h;
    } cases[] = {{1001, 21, 12, 27, 14},   {1007, 55, 7, 58, 24},    {1013, 137, 12, 12, 14},
                 {1005, 21, 132, 27, 14},  {1018, 137, 163, 12, 14}, {1019, 7, 193, 105, 32},
                 {1020, 136, 202, 24, 14}, {1026, 7, 232, 125, 12},  {1027, 136, 231, 24, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(dlg->Control(c.id)->geometry(),
                  DialogUnitsToPixels(QRect(c.x, c.y, c.w, c.h), base))
            << c.id;
    // 167 by 250 dialog units is the size of the client area, as QWidget::size leaves out the
    // window frame.
    EXPECT_EQ(dlg->size(), DialogUnitsToPixels(QRect(0, 0, 167, 250), base).size());
    // Controls keep their places when the window is resized.
    dlg->resize(dlg->width() + 100, dlg->height() + 50);
    // Layout and resize events may still be queued; they must have run before the geometry tells
    // anything.
    QApplication::processEvents();
    EXPECT_EQ(dlg->Control(1019)->geometry(), DialogUnitsToPixels(QRect(7, 193, 105, 32), base));
}

TEST(DialogUnits, ConvertWithRounding) {
    // The edges are rounded, not the width: with base 6 by 13, x is 7*6/4 = 10.5, so 11, and the
    // right edge is 112*6/4 = 168, which leaves 157. Rounding 105*6/4 = 157.5 by itself would give
    // 158.
    EXPECT_EQ(DialogUnitsToPixels(QRect(7, 193, 105, 32), {6, 13}), QRect(11, 314, 157, 52));
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 167, 232), {6, 13}), QRect(0, 0, 251, 377));
}

// A second copy for the same config.ini says so and ends before it binds
// anything; once the first has ended, the next one starts.
TEST_F(MainWindow, SecondCopyForTheSameConfigEnds) {
    Open(ConfigText());
    ASSERT_TRUE(boxes.empty());
    // Built on the same executable path while dlg is still alive, so both look for the same
    // config.ini.
    CZentrelDlg second(dir.ExecutablePath());
    EXPECT_EQ(second.DoModal(), QDialog::Rejected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(boxes[0].text, QString("Zentrel is already running with this config file (process "
                                     "%1):\n%2/config.ini")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QString::fromStdString(dir.Path())));
    // The first copy has to be gone before Open, or the new dialog would be refused like the
    // second one.
    dlg.reset();
    boxes.clear();
    Open(ConfigText());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dlg->Board().isVisible());
}

TEST_F(MainWindow, MissingConfigShowsErrorAndEnds) {
    // Built without Open, so no config text has been written to the directory.
    dlg = std::make_unique<CZentrelDlg>(dir.ExecutablePath());
    EXPECT_EQ(dlg->DoModal(), QDialog::Rejected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel config file");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(boxes[0].text, QString::fromStdString("Can't open config file '" + dir.Path() +
                                                    "/config.ini', error = 2"));
    // The box belongs to the dialog even though the window itself is never shown.
    EXPECT_EQ(boxes[0].owner, dlg.get());
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindow, ShortConfigShowsWrongData) {
    std::string text = ConfigText();
    // Cuts from the last key6= to the end of the text, so the file is readable but too short.
    text.erase(text.rfind("key6="));
    dir.Write("config.ini", text);
    dlg = std::make_unique<CZentrelDlg>(dir.ExecutablePath());
    EXPECT_EQ(dlg->DoModal(), QDialog::Rejected);
    EXPECT_TRUE(dlg->Session().StartFailed()); // the exit code is 1
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdString("Wrang data into config file '" + dir.Path() +
                                                    "/config.ini'"));
}

TEST_F(MainWindow, CloseBoxEndsTheProgramWhileStopped) {
    Open(ConfigText());
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(MainWindow, AboutBoxFromTheWindowMenuItem) {
    Open(ConfigText());
    EXPECT_EQ(LoadStringResource(IDS_ABOUTBOX), "&About Zentrel...");
    QStringList texts;
    QString caption;
    // Set up before the command, because the About box is modal and OnSysCommand returns only when
    // it has closed. The callback copies the texts first and then accepts the box; without accept
    // the test would hang here.
    WhenModalShows([&](QWidget* about) {
        caption = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        static_cast<QDialog*>(about)->accept();
    });
    dlg->OnSysCommand(IDM_ABOUTBOX | 0x3); // the low four bits do not matter
    EXPECT_EQ(caption, "About Zentrel");
    EXPECT_TRUE(texts.contains("Zentrel, Version 1.0"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.0.4");
}

// The web view starts only when config.ini asks for it; a port that cannot be
// bound is said once and the program runs on without it.
TEST_F(MainWindow, WebViewOnlyWhenAskedAndNeverFatal) {
    Open(ConfigText());
    EXPECT_EQ(dlg->Session().WebView(), nullptr);
    // The application's key target is cleared before the dialog is destroyed, so no key can be
    // sent on to a window that is gone.
    App()->m_keyTarget = nullptr;
    dlg.reset();

    QTcpServer busy;
    // Port 0 lets the system pick a free port. The server keeps listening on it, so the web view
    // can't bind the same one.
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    Open(ConfigText("http=" + std::to_string(busy.serverPort()) + "\n"));
    // The message may come only after Open has returned, so the test runs the event loop until it
    // is there.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel web view");
    EXPECT_EQ(dlg->Session().WebView(), nullptr);
    EXPECT_TRUE(dlg->isVisible());
    // A lap by key shows that the program still works without its web view: the count goes from 10
    // to 9.
    Start();
    Key(Qt::Key_A);
    EXPECT_EQ(Text(0), "9");
    App()->m_keyTarget = nullptr;
    dlg.reset();
    boxes.clear();

    // Read before close, since a server that no longer listens reports port 0.
    const quint16 port = busy.serverPort();
    busy.close();
    // The key counts none of the 24 lines: 23 lines and http= are still too few.
    std::string text = ConfigText("http=" + std::to_string(port) + "\n");
    // Only eight characters go, key6= and the three after it, so that the http= line stays in the
    // text and could be miscounted as a config line.
    text.erase(text.find("key6="), 8);
    Open(text);
    EXPECT_TRUE(dlg->EndedDuringInit());
    App()->m_keyTarget = nullptr;
    dlg.reset();
    boxes.clear();

    // The same port again, now free: neither the closed server nor the start that failed still
    // holds it.
    Open(ConfigText("http=" + std::to_string(port) + "\n"));
    ASSERT_NE(dlg->Session().WebView(), nullptr);
    EXPECT_EQ(dlg->Session().WebView()->Port(), port);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, DestructionReleasesEachGpiLineOnce) {
    auto a = gpi.AddLine("a");
    auto b = gpi.AddLine("b");
    // Line a is opened for teams 1 and 3 and must be released twice, b once; gpi4 names a line
    // that doesn't exist, so it has nothing to release.
    Open(ConfigText("gpi1=a\ngpi2=b\ngpi3=a\ngpi4=missing\n"));
    EXPECT_EQ(a->releases, 0);
    App()->m_keyTarget = nullptr;
    dlg.reset();
    EXPECT_EQ(a->releases, 2);
    EXPECT_EQ(b->releases, 1);
}

// Pointing at a team's row (its count, - or +) shows what the session tells of
// the team's input, as it is at that moment, disabled rows too.
TEST_F(MainWindow, TeamRowsTellOfTheirInput) {
    Open(ConfigText("gpi2=nosuch\n"));
    for (const auto& [id, text] : {std::pair<int, QString>{IDC_EDIT_FIRST, "No GPI line"},
                                   {IDC_MINUS_FIRST + 1, "gpi2=nosuch: can't be opened"}}) {
        QWidget* control = dlg->Control(id);
        // The tooltip event is sent directly, without hovering or its delay. sendEvent returns
        // after it has been handled, so the text can be read at once.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &help);
        EXPECT_TRUE(QToolTip::text().startsWith(text)) << QToolTip::text().toStdString();
    }
}

} // namespace

namespace {
// The lap stations' links from the main window's menu: each station's QR code
// as a picture that a QR reader nobody here wrote (zbar) reads as its link,
// in a window that leaves the team keys with the main window.
TEST_F(MainWindowFixture, StationLinksAreShownAsCodesAPhoneCanScan) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Open(ConfigText("http=" + std::to_string(port) +
                    "\nstation1=north:north-marshal-0123456789:1,2\n"
                    "station2=south:south-marshal-0123456789:3\n"));
    ASSERT_NE(dlg->Session().WebView(), nullptr);
    Start();
    dlg->ShowStationLinks();
    QWidget* window = dlg->StationLinksWindow();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    const std::string link =
        "http://127.0.0.1:" + std::to_string(port) + "/station#k=south-marshal-0123456789";
    auto* text = window->findChild<QLabel*>("zentrel-station-link-2");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), link);
    // Reached from this PC only: the window says so.
    bool told = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        told = told || label->text().contains("is reached from this PC only");
    EXPECT_TRUE(told);
    auto* code = window->findChild<QLabel*>("zentrel-station-code-2");
    ASSERT_NE(code, nullptr);
    ASSERT_FALSE(code->pixmap().isNull());
    const QString png = QString::fromStdString(dir.Path() + "/code.png");
    ASSERT_TRUE(code->pixmap().save(png));
    if (std::system("command -v zbarimg >/dev/null") == 0) {
        std::string read;
        if (FILE* zbar = popen(("zbarimg --raw -q '" + png.toStdString() + "'").c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, zbar))
                read += buffer;
            pclose(zbar);
        }
        EXPECT_EQ(read, link + "\n");
    } else {
        ADD_FAILURE() << "zbarimg (zbar-tools) is needed to read the code";
    }
    // The team keys still count, also a key that reaches the links' window.
    Key(Qt::Key_A);
    EXPECT_EQ(Text(0).toStdString(), "9");
    QTest::keyClick(window->windowHandle(), Qt::Key_A);
    EXPECT_EQ(Text(0).toStdString(), "8");
}
} // namespace
