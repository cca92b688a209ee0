/*
 * Checks the board window together with one mirror of it, which must show the board's picture
 * enlarged three times. The fixture prepares the board, links the two windows to each other and
 * waits until the mirror is exposed. The tests then change the counts through the board alone and
 * compare what both windows show with its picture.
 */
#include "BoardPicture.h"
#include "CCopyWnd.h"
#include "CPaintWnd.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct BoardWindows : ::testing::Test {
    CPaintWnd board;
    CCopyWnd mirror;

    void SetUp() override {
        char error[1024] = "";
        ASSERT_TRUE(board.InitBoard("Liberation Sans", false, {90, 60, 40, 40, 30, 30},
                                    {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF},
                                    error));
        board.setGeometry(-20, 30, BOARD_WIDTH, BOARD_HEIGHT);
        board.show();
        mirror.setGeometry(300, 200, 3 * BOARD_WIDTH, 3 * BOARD_HEIGHT);
        mirror.SetSource(&board);
        board.SetMirror(0, &mirror);
        mirror.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mirror));
    }
    static QImage Shown(QWidget& window) {
        // QImage equality compares the format too, so a grab in another format would differ even
        // with equal pixels.
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(BoardWindows, BoardShowsThePictureOneToOneAndMirrorAsBlocks) {
    board.DrawCounts(4, {12, 3, 45, 6, 0, 0});
    EXPECT_EQ(board.geometry(), QRect(-20, 30, 208, 104));
    EXPECT_EQ(Shown(board), board.Picture().Image());
    EXPECT_EQ(Shown(mirror), ScaleNearest(board.Picture().Image(), 3));
    // The next change reaches both windows too.
    board.DrawCounts(4, {11, 3, 45, 6, 0, 0});
    EXPECT_EQ(Shown(mirror), ScaleNearest(board.Picture().Image(), 3));
    board.ClearBoard();
    // At scale 3 this is board pixel (100, 50). The mask drops the alpha byte, which RGB32 keeps
    // at 0xFF.
    EXPECT_EQ(Shown(mirror).pixel(300, 150) & 0xFFFFFF, 0u);
}

TEST_F(BoardWindows, AreBorderlessTopmostToolWindows) {
    for (QWidget* w : {static_cast<QWidget*>(&board), static_cast<QWidget*>(&mirror)}) {
        const Qt::WindowFlags f = w->windowFlags();
        EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
        // Qt::Tool is made of bits that other window types share, so the whole masked type is
        // compared instead of testing a flag.
        EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(BoardWindows, ClosingTheBoardDetachesMirrorsWhichKeepTheLastPicture) {
    board.DrawCounts(1, {7});
    const QImage before = Shown(mirror);
    board.close();
    EXPECT_FALSE(board.Picture().HasImage());
    EXPECT_EQ(mirror.Source(), nullptr);
    EXPECT_EQ(board.Mirror(0), nullptr);
    board.DrawCounts(1, {6}); // harmless, and the output no longer changes
    EXPECT_EQ(Shown(mirror), before);
}

} // namespace
