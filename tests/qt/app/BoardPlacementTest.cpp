#include "MainWindowFixture.h"

namespace {

using BoardPlacement = MainWindowFixture;

TEST_F(BoardPlacement, BoardAndMirrorsAtTheirConfiguredPlaces) {
    Open(ConfigText(
        "x0=-30\ny0=-5\ncopyX1=0\ncopyY1=300\ncopyS1=2\ncopyX2=700\ncopyY2=10\ncopyS2=3\n"
        "copyX4=5\ncopyY4=5\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->Board().geometry(), QRect(-30, -5, 208, 104));
    EXPECT_TRUE(dlg->Board().isVisible());
    EXPECT_EQ(dlg->Mirror(0).geometry(), QRect(0, 300, 416, 208));
    EXPECT_EQ(dlg->Mirror(1).geometry(), QRect(700, 10, 624, 312));
    EXPECT_EQ(dlg->Board().Mirror(1), &dlg->Mirror(1));
    EXPECT_EQ(dlg->Mirror(1).Source(), &dlg->Board());
    // Mirror 3 has no position, so neither it nor any later mirror exists.
    EXPECT_FALSE(dlg->Mirror(2).isVisible());
    EXPECT_FALSE(dlg->Mirror(3).isVisible());
    EXPECT_EQ(dlg->Board().Mirror(3), nullptr);
    // The board starts black.
    EXPECT_EQ(LitBoardPixels(), 0);
}

TEST_F(BoardPlacement, NoFirstMirrorMeansNoMirrors) {
    Open(ConfigText("copyX2=10\ncopyY2=10\ncopyS2=2\n"));
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(dlg->Mirror(i).isVisible()) << i;
        EXPECT_EQ(dlg->Board().Mirror(i), nullptr) << i;
    }
}

TEST_F(BoardPlacement, ZeroScaleMirrorIsRegisteredButEmpty) {
    Open(ConfigText(
        "copyX1=10\ncopyY1=10\ncopyS1=0\ncopyX2=20\ncopyY2=20\ncopyS2=-2\ncopyX3=30\ncopyY3=30\n"));
    EXPECT_TRUE(boxes.empty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dlg->Board().Mirror(i), &dlg->Mirror(i));
        EXPECT_TRUE(dlg->Mirror(i).size().isEmpty());
    }
    EXPECT_EQ(dlg->Mirror(2).geometry(), QRect(30, 30, 208, 104));
}

// The list of mirrors ends at the first with a negative X or Y, whichever it is.
TEST_F(BoardPlacement, NegativeCoordinateEndsTheMirrors) {
    for (const char* first :
         {"copyX1=-1\ncopyY1=10\n", "copyX1=10\ncopyY1=-1\n", "copyX1=0\ncopyY1=-2147483648\n"}) {
        Open(ConfigText(std::string(first) + "copyX2=10\ncopyY2=10\ncopyS2=2\n"));
        EXPECT_TRUE(boxes.empty()) << first;
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(dlg->Mirror(i).isVisible()) << first << i;
            EXPECT_EQ(dlg->Board().Mirror(i), nullptr) << first << i;
        }
        App()->m_keyTarget = nullptr;
        dlg.reset();
    }
}

// Positions beyond the window system's 16-bit coordinates stay off-screen instead
// of wrapping back onto it.
TEST_F(BoardPlacement, ExtremePositionsStayOffScreen) {
    Open(ConfigText("x0=2147483647\ny0=-2147483648\ncopyX1=2147483600\ncopyY1=40000\ncopyS1=2\n"));
    // The program starts, and says once that nobody will see them.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsFindings(boxes[0]));
    EXPECT_TRUE(boxes[0].text.contains("the board at (2147483647, -2147483648) (off every screen"))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("mirror 1 at (2147483600, 40000) (off every screen"))
        << boxes[0].text.toStdString();
    EXPECT_EQ(dlg->Board().geometry(), QRect(32767, -32768, 208, 104));
    EXPECT_EQ(dlg->Mirror(0).geometry(), QRect(32767, 32767, 416, 208));
}

// The controls are never hidden behind a mirror when the screen leaves room
// for them; a mirror larger than the screen gets a window of the screen's size,
// showing the top-left of its enlargement.
TEST_F(BoardPlacement, MainWindowClearOfMirrorsAndHugeMirrorCut) {
    Open(ConfigText("copyX1=560\ncopyY1=290\ncopyS1=4\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(dlg->frameGeometry().intersects(dlg->Mirror(0).geometry()))
        << dlg->frameGeometry().x() << "," << dlg->frameGeometry().y();
    EXPECT_TRUE(dlg->screen()->availableGeometry().contains(dlg->frameGeometry()));
    Start();
    EXPECT_TRUE(dlg->Session().Run().Running());
    App()->m_keyTarget = nullptr;
    dlg.reset();

    Open(ConfigText("copyX1=0\ncopyY1=0\ncopyS1=78\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->Mirror(0).geometry(), QRect(0, 0, 1920, 1080));
    Start();
    QApplication::processEvents();
    const QImage shown = dlg->Mirror(0).grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, ScaleNearest(dlg->Board().Picture().Image(), 78).copy(0, 0, 1920, 1080));
}

TEST_F(BoardPlacement, OversizedMirrorIsAnInitWindowError) {
    // A mistyped scale must not ask for a window of gigapixels.
    Open(ConfigText("copyX1=0\ncopyY1=0\ncopyS1=1000\n"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel init window");
    EXPECT_EQ(boxes[0].text, "Mirror 1 is too large: 208000 x 104000 pixels");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(BoardPlacement, ClosingTheBoardWhileRunningKeepsCounting) {
    Open(ConfigText("copyX1=0\ncopyY1=300\ncopyS1=2\n"));
    Start();
    dlg->Board().close();
    EXPECT_EQ(dlg->Mirror(0).Source(), nullptr);
    Click(IDC_MINUS_FIRST);
    EXPECT_EQ(Text(0), "9");
    Click(IDC_START);
    EXPECT_FALSE(dlg->Session().Run().Running());
}

} // namespace
