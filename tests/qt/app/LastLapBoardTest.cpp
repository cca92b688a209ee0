// The last lap and the finish on the real windows: the board and a mirror
// show the bell-lap colour, both phases of its flash and a finishing place
// pixel for pixel.
#include "FinishCues.h"
#include "MainWindowFixture.h"

namespace {

struct LastLapBoard : MainWindowFixture {
    // The picture a board of this config.ini draws for `face`.
    QImage Expected(const BoardFace& face) const {
        BoardPicture expected;
        char error[1024];
        const AppConfig& c = dlg->Session().Config();
        EXPECT_TRUE(expected.InitBoard(QString::fromLocal8Bit(c.fontFace.data()), c.bold,
                                       c.fontSizes, c.teamColours, error));
        expected.Draw(face);
        return expected.Image();
    }
    // The board's picture and what the mirror shows (scale 3), once shown.
    void ExpectShown(const BoardFace& face, const char* what) {
        QApplication::processEvents();
        if (dlg->Board().RepaintDue()) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !dlg->Board().RepaintDue(); }));
        }
        const QImage expected = Expected(face);
        EXPECT_EQ(dlg->Board().Picture().Image(), expected) << what;
        const QImage board = dlg->Board().grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(board, expected) << what;
        const QImage mirror = dlg->Mirror(0).grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(mirror, ScaleNearest(expected, 3)) << what;
    }
    BoardFace Face(std::array<int32_t, 6> numbers) const {
        const AppConfig& c = dlg->Session().Config();
        return BoardFace{c.teamCount, numbers, c.teamColours};
    }
};

TEST_F(LastLapBoard, BellLapFlashAndPlaceOnTheBoardAndAMirror) {
    Open(ConfigText("loop=2\nlastlap=1\nlastlapcolor=#FFD000\nlastlapflash=1\nfinish=place\n"
                    "finishcolor=#FFFFFF\ncopyX1=300\ncopyY1=300\ncopyS1=3\n"));
    ASSERT_TRUE(BoxesButFindings().empty());
    Start();
    ExpectShown(Face({2, 2, 2, 2, 2, 2}), "at the start");
    Click(IDC_MINUS_FIRST + 1); // team 2 starts its last lap
    BoardFace bell = Face({2, 1, 2, 2, 2, 2});
    bell.colours[1] = 0x0000D0FF;
    ExpectShown(bell, "the bell lap");
    dlg->Session().OnTimer(SessionTimer::Flash);
    ExpectShown(Face({2, 1, 2, 2, 2, 2}), "the flash's dark phase");
    dlg->Session().OnTimer(SessionTimer::Flash);
    ExpectShown(bell, "the flash's lit phase");
    Click(IDC_MINUS_FIRST + 1); // and finishes first
    BoardFace first = Face({2, 1, 2, 2, 2, 2});
    first.colours[1] = 0xFFFFFF;
    ExpectShown(first, "the first place");
    EXPECT_EQ(Text(1), "0") << "the main window keeps the laps to go";
}

} // namespace
