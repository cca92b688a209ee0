#include "BoardPicture.h"
#include "QtBoardText.h"
#include "qt/board/CCopyWnd.h"
#include "qt/board/CPaintWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct BoardWindows : ::testing::Test {
    BoardOutput output; // what the board shows: the session's in the program
    CPaintWnd board;
    CCopyWnd mirror;

    void SetUp() override {
        char error[1024] = "";
        ASSERT_TRUE(output.Init(
            std::make_unique<QtBoardText>("Liberation Sans", false), {90, 60, 40, 40, 30, 30},
            {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF}, error));
        board.SetOutput(&output);
        board.setGeometry(-20, 30, BOARD_WIDTH, BOARD_HEIGHT);
        board.show();
        mirror.setGeometry(300, 200, 3 * BOARD_WIDTH, 3 * BOARD_HEIGHT);
        mirror.SetSource(&board);
        board.SetMirror(0, &mirror);
        mirror.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mirror));
    }
    // What the window shows: its own pixels after its paint (and a repaint
    // waiting for its interval), read back through the screen (not a fresh
    // rendering of the widget).
    QImage Shown(QWidget& window) {
        QApplication::processEvents();
        if (board.RepaintDue()) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !board.RepaintDue(); }));
        }
        QApplication::processEvents();
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // A fresh rendering of the widget, as a capture tool would ask for it.
    static QImage Rendered(QWidget& window) {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(BoardWindows, BoardShowsThePictureOneToOneAndMirrorAsBlocks) {
    output.ShowCounts(4, {12, 3, 45, 6, 0, 0});
    EXPECT_EQ(board.geometry(), QRect(-20, 30, 208, 104));
    EXPECT_EQ(Shown(board), board.Picture().Image());
    EXPECT_EQ(Shown(mirror), ScaleNearest(board.Picture().Image(), 3));
    EXPECT_EQ(Rendered(board), board.Picture().Image());
    EXPECT_EQ(Rendered(mirror), ScaleNearest(board.Picture().Image(), 3));
    // The next change reaches both windows too.
    output.ShowCounts(4, {11, 3, 45, 6, 0, 0});
    EXPECT_EQ(Shown(mirror), ScaleNearest(board.Picture().Image(), 3));
    EXPECT_EQ(Shown(board), board.Picture().Image());
    output.Clear();
    EXPECT_EQ(Shown(mirror).pixel(300, 150) & 0xFFFFFF, 0u);
}

// Many changes between two paints cost one drawing of the picture, and the
// windows show the latest counts.
TEST_F(BoardWindows, BurstOfChangesIsDrawnOnce) {
    Shown(mirror);
    const uint64_t before = board.Picture().Generation();
    for (int32_t n = 1000; n > 900; --n)
        output.ShowCounts(2, {n, 5, 0, 0, 0, 0});
    Shown(board);
    EXPECT_EQ(board.Picture().Generation(), before + 1);
    BoardPicture expected;
    char error[1024];
    ASSERT_TRUE(expected.InitBoard("Liberation Sans", false, {90, 60, 40, 40, 30, 30},
                                   {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF},
                                   error));
    expected.DrawCounts(2, {901, 5, 0, 0, 0, 0});
    EXPECT_EQ(Shown(board), expected.Image());
    EXPECT_EQ(Shown(mirror), ScaleNearest(expected.Image(), 3));
}

// Records the areas a window is asked to paint.
struct PaintSpy : QObject {
    std::vector<QRect> areas;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// Laps that come faster than a display shows frames (a burst of keys, each in
// a turn of its own) cost at most one repaint per interval, and the last of
// them is on the board and the mirror once the interval is over.
TEST_F(BoardWindows, FastChangesAreRepaintedOncePerInterval) {
    Shown(mirror);
    PaintSpy spy;
    board.installEventFilter(&spy);
    QElapsedTimer clock;
    clock.start();
    // A burst of at least 50 changes over at least 60 ms, however slowly this
    // machine makes them: a busy machine may hold the test up for the whole
    // 60 ms before its second change.
    int32_t n = 1000;
    while ((clock.elapsed() < 60 || 1000 - n < 50) && n > 1) {
        output.ShowCounts(1, {--n});
        QApplication::processEvents(); // each change in a turn of its own
    }
    const qint64 elapsed = clock.elapsed();
    const QImage board1 = Shown(board);
    const size_t allowed = static_cast<size_t>(elapsed / CPaintWnd::REPAINT_INTERVAL_MS + 2);
    EXPECT_LE(spy.areas.size(), allowed) << (1000 - n) << " changes in " << elapsed << " ms";
    board.removeEventFilter(&spy);
    BoardPicture expected;
    char error[1024];
    ASSERT_TRUE(expected.InitBoard("Liberation Sans", false, {90, 60, 40, 40, 30, 30},
                                   {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x00FFFF, 0xFF00FF},
                                   error));
    expected.DrawCounts(1, {n});
    EXPECT_EQ(board1, expected.Image());
    EXPECT_EQ(Shown(mirror), ScaleNearest(expected.Image(), 3));
}

// A mirror larger than the screen repaints, on a change, only what lies on the
// screen (1920 x 1080 here).
TEST_F(BoardWindows, MirrorRepaintsOnlyWhatIsOnScreen) {
    CCopyWnd huge;
    huge.setGeometry(1800, 1000, 8 * BOARD_WIDTH, 8 * BOARD_HEIGHT);
    huge.SetSource(&board);
    board.SetMirror(1, &huge);
    huge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&huge));
    QApplication::processEvents();
    PaintSpy spy;
    huge.installEventFilter(&spy);
    output.ShowCounts(1, {42});
    QApplication::processEvents();
    ASSERT_FALSE(spy.areas.empty());
    for (const QRect& area : spy.areas)
        EXPECT_EQ(area, QRect(0, 0, 120, 80));
    EXPECT_EQ(Shown(huge).copy(0, 0, 120, 80),
              ScaleNearest(board.Picture().Image(), 8).copy(0, 0, 120, 80));
    board.SetMirror(1, nullptr);
}

// A mirror whose window is only part of it (its on-screen part) shows that part
// of the enlargement, and a change repaints that part alone.
TEST_F(BoardWindows, MirrorCutToItsWindowShowsItsPart) {
    CCopyWnd part;
    part.setGeometry(700, 100, 500, 300);
    part.SetEnlargement(8, QPoint(200, 120));
    part.SetSource(&board);
    board.SetMirror(2, &part);
    part.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&part));
    output.ShowCounts(2, {47, 5});
    const QImage whole = ScaleNearest(board.Picture().Image(), 8);
    EXPECT_EQ(Shown(part), whole.copy(200, 120, 500, 300));
    PaintSpy spy;
    part.installEventFilter(&spy);
    output.ShowCounts(2, {47, 4}); // team 2's cell: right of what this part shows
    QApplication::processEvents();
    for (const QRect& area : spy.areas)
        EXPECT_TRUE(QRect(0, 0, 500, 300).contains(area));
    EXPECT_EQ(Shown(part), ScaleNearest(board.Picture().Image(), 8).copy(200, 120, 500, 300));
    board.SetMirror(2, nullptr);
}

// A lap repaints the team's cell alone, in the board and (enlarged) in mirrors.
TEST_F(BoardWindows, LapRepaintsOnlyTheTeamsCell) {
    output.ShowCounts(6, {1, 2, 3, 4, 5, 6});
    Shown(mirror);
    PaintSpy boardSpy, mirrorSpy;
    board.installEventFilter(&boardSpy);
    mirror.installEventFilter(&mirrorSpy);
    output.ShowCounts(6, {1, 2, 3, 4, 4, 6});
    EXPECT_EQ(Shown(mirror), ScaleNearest(board.Picture().Image(), 3));
    const BoardCell* cells = nullptr;
    ASSERT_EQ(BoardCells(6, &cells), 6);
    const QRect cell(cells[4].left, cells[4].top, cells[4].right - cells[4].left,
                     cells[4].bottom - cells[4].top);
    ASSERT_FALSE(boardSpy.areas.empty());
    ASSERT_FALSE(mirrorSpy.areas.empty());
    for (const QRect& area : boardSpy.areas)
        EXPECT_EQ(area, cell);
    for (const QRect& area : mirrorSpy.areas)
        EXPECT_EQ(area, QRect(cell.topLeft() * 3, cell.size() * 3));
}

TEST_F(BoardWindows, AreBorderlessTopmostToolWindows) {
    for (QWidget* w : {static_cast<QWidget*>(&board), static_cast<QWidget*>(&mirror)}) {
        const Qt::WindowFlags f = w->windowFlags();
        EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(BoardWindows, ClosingTheBoardDetachesMirrorsWhichKeepTheLastPicture) {
    output.ShowCounts(1, {7});
    const QImage before = Shown(mirror);
    board.close();
    EXPECT_FALSE(board.Picture().HasImage());
    EXPECT_EQ(mirror.Source(), nullptr);
    EXPECT_EQ(board.Mirror(0), nullptr);
    output.ShowCounts(1, {6}); // harmless, and the output no longer changes
    EXPECT_EQ(Shown(mirror), before);
}

} // namespace
