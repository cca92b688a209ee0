#include "BoardPicture.h"
#include "BoardFont.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <cstring>

#include <random>

namespace {

const std::array<int32_t, 6> kSizes{80, 70, 50, 40, 34, 34};
const std::array<Colour, 6> kColours{0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

QRgb ToRgb(Colour c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

BoardPicture MakePicture(const std::array<int32_t, 6>& sizes = kSizes,
                         const std::array<Colour, 6>& colours = kColours) {
    BoardPicture picture;
    char error[1024] = "";
    EXPECT_TRUE(picture.InitBoard("Liberation Sans", true, sizes, colours, error)) << error;
    return picture;
}

struct Ink {
    QRect box;       // bounding box of the lit pixels
    int lit = 0;     // how many
    int exact = 0;   // how many in the exact colour
    int foreign = 0; // lit pixels whose hue is not the expected colour's
};

// The lit pixels inside `area`, checked against `colour`: anti-aliased edges are
// the colour scaled down, never another hue.
Ink InkIn(const QImage& image, const QRect& area, Colour colour) {
    Ink ink;
    const QRgb want = ToRgb(colour);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p == 0)
                continue;
            ++ink.lit;
            ink.box |= QRect(x, y, 1, 1);
            ink.exact += (p == (want & 0xFFFFFF));
            const bool hueFits = (qRed(want) || !qRed(p)) && (qGreen(want) || !qGreen(p)) &&
                                 (qBlue(want) || !qBlue(p));
            ink.foreign += !hueFits;
        }
    return ink;
}

bool AllBlack(const QImage& image) {
    return InkIn(image, image.rect(), 0xFFFFFF).lit == 0;
}

TEST(BoardPicture, StartsBlackAndNeedsInitToDraw) {
    BoardPicture none;
    none.DrawCounts(1, {5});
    EXPECT_FALSE(none.HasImage());
    BoardPicture picture = MakePicture();
    EXPECT_EQ(picture.Image().size(), QSize(BOARD_WIDTH, BOARD_HEIGHT));
    EXPECT_TRUE(AllBlack(picture.Image()));
}

TEST(BoardPicture, EveryLayoutCentresEachTeamInItsCellInItsColour) {
    BoardPicture picture = MakePicture();
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const std::array<int32_t, 6> counts{18, 27, 36, 45, 54, 63};
        picture.DrawCounts(n, counts);
        const QImage& image = picture.Image();
        const BoardCell* cells;
        ASSERT_EQ(BoardCells(n, &cells), n);
        int litInCells = 0;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            const QRect cell(cells[k].left, cells[k].top, cells[k].right - cells[k].left,
                             cells[k].bottom - cells[k].top);
            const Ink ink = InkIn(image, cell, kColours[k]);
            ASSERT_GT(ink.lit, 20);
            EXPECT_GT(ink.exact, 0);
            EXPECT_EQ(ink.foreign, 0);
            // Centred horizontally within a pixel or two.
            EXPECT_NEAR(ink.box.center().x() + 0.5, cell.center().x() + 0.5, 2.0);
            // Vertically the line (ascent + descent) is centred; the digits' ink,
            // which fills the middle of that line, then sits at the cell's middle.
            const double inkMiddle = (ink.box.top() + ink.box.bottom() + 1) / 2.0;
            const double cellMiddle = (cell.top() + cell.bottom() + 1) / 2.0;
            EXPECT_NEAR(inkMiddle, cellMiddle, 2.5);
            litInCells += ink.lit;
        }
        // Nothing outside the cells in use: with five teams the sixth place is black.
        EXPECT_EQ(InkIn(image, image.rect(), 0xFFFFFF).lit, litInCells);
    }
}

TEST(BoardPicture, OtherTeamCountsGiveBlack) {
    BoardPicture picture = MakePicture();
    for (int n : {0, 7, -1}) {
        picture.DrawCounts(3, {1, 2, 3});
        ASSERT_FALSE(AllBlack(picture.Image()));
        picture.DrawCounts(n, {1, 2, 3, 4, 5, 6});
        EXPECT_TRUE(AllBlack(picture.Image())) << n;
    }
    picture.DrawCounts(3, {1, 2, 3});
    picture.ClearBoard();
    EXPECT_TRUE(AllBlack(picture.Image()));
}

TEST(BoardPicture, NegativeCountShowsItsMinusSign) {
    BoardPicture picture = MakePicture();
    picture.DrawCounts(1, {1});
    const Ink one = InkIn(picture.Image(), picture.Image().rect(), kColours[0]);
    picture.DrawCounts(1, {-1});
    const Ink minusOne = InkIn(picture.Image(), picture.Image().rect(), kColours[0]);
    EXPECT_GT(minusOne.box.width(), one.box.width() + 10);
    EXPECT_GT(minusOne.lit, one.lit);
    EXPECT_EQ(minusOne.foreign, 0);
}

TEST(BoardPicture, WideNumberIsClippedAtItsCellEdges) {
    // 100 in a 70-pixel cell with a large font: cut at both edges, never spilled.
    BoardPicture picture = MakePicture({80, 70, 50, 40, 70, 70});
    picture.DrawCounts(6, {0, 100, 0, 0, 0, 0});
    const QImage& image = picture.Image();
    const Ink inCell = InkIn(image, QRect(70, 0, 68, 52), kColours[1]);
    EXPECT_EQ(inCell.foreign, 0);
    EXPECT_EQ(inCell.box.left(), 70);
    EXPECT_EQ(inCell.box.right(), 137);
    EXPECT_EQ(InkIn(image, QRect(0, 0, 70, 52), kColours[0]).lit,
              InkIn(image, QRect(0, 0, 70, 52), 0xFFFFFF).lit);
    EXPECT_EQ(InkIn(image, QRect(138, 0, 70, 52), kColours[2]).foreign, 0);
}

TEST(BoardPicture, ColourZeroIsInvisible) {
    BoardPicture picture = MakePicture(kSizes, {0, 0, 0, 0, 0, 0});
    picture.DrawCounts(6, {8, 8, 8, 8, 8, 8});
    EXPECT_TRUE(AllBlack(picture.Image()));
}

// A picture changed cell by cell, through any sequence of counts, team counts and
// clearing, is pixel for pixel the picture drawn afresh for the last counts.
TEST(BoardPicture, ChangedCellsAloneGiveTheSamePicture) {
    BoardPicture picture = MakePicture();
    std::mt19937 random(3);
    std::array<int32_t, 6> counts{100, 7, -3, 42, 0, 9};
    int teams = 6;
    for (int step = 0; step < 300; ++step) {
        counts[random() % 6] += static_cast<int32_t>(random() % 3) - 1;
        if (step % 50 == 49)
            teams = 1 + static_cast<int>(random() % 6);
        if (step % 97 == 96)
            picture.ClearBoard();
        picture.DrawCounts(teams, counts);
        if (step % 10 == 0 || step == 299) {
            BoardPicture fresh = MakePicture();
            fresh.DrawCounts(teams, counts);
            ASSERT_EQ(picture.Image(), fresh.Image())
                << "step " << step << ", " << teams << " teams";
        }
    }
}

// The overlay the web view makes of the picture, as an ARGB32 image.
QImage OverlayImage(const BoardPicture& picture) {
    const std::vector<uint32_t> overlay = picture.Raster().Overlay();
    QImage image(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_ARGB32);
    std::memcpy(image.bits(), overlay.data(), overlay.size() * sizeof(uint32_t));
    return image;
}

// The overlay is the board's numbers on nothing: its alpha is where the board
// is lit and how much (the text's coverage), its colour the team's own, so over
// black it gives the board back, and over anything else no dark fringe.
TEST(BoardPicture, OverlayHasTheTextsCoverageAsAlpha) {
    BoardPicture picture = MakePicture();
    EXPECT_EQ(OverlayImage(picture).pixel(100, 50), 0u); // black board: nothing
    for (int teams : {1, 2, 4, 6}) {
        SCOPED_TRACE(teams);
        picture.DrawCounts(teams, {7, 18, 29, 3, 45, 6});
        const QImage board = picture.Image();
        const QImage overlay = OverlayImage(picture);
        ASSERT_EQ(overlay.format(), QImage::Format_ARGB32);
        int edges = 0, solid = 0;
        for (int y = 0; y < 104; ++y)
            for (int x = 0; x < 208; ++x) {
                const QRgb b = board.pixel(x, y), o = overlay.pixel(x, y);
                const int a = qAlpha(o);
                if ((b & 0xFFFFFF) == 0) {
                    ASSERT_EQ(a, 0) << x << "," << y << ": lit in the overlay, black on the board";
                    continue;
                }
                ASSERT_GT(a, 0) << x << "," << y << ": lit on the board, clear in the overlay";
                solid += a == 255;
                edges += a < 255;
                // Over black the overlay gives the board's pixel back.
                for (int shift : {16, 8, 0})
                    ASSERT_NEAR(((o >> shift) & 0xFF) * a / 255.0, (b >> shift) & 0xFF, 2.5)
                        << x << "," << y;
            }
        EXPECT_GT(solid, 0);
        EXPECT_GT(edges, 0) << "no anti-aliased edge: the coverage is not in the alpha";
    }
    picture.ClearBoard();
    const QImage cleared = OverlayImage(picture);
    for (int y = 0; y < 104; y += 7)
        for (int x = 0; x < 208; x += 7)
            ASSERT_EQ(qAlpha(cleared.pixel(x, y)), 0);
}

TEST(BoardPicture, ReleaseFreesThePicture) {
    BoardPicture picture = MakePicture();
    picture.ReleaseBoard();
    EXPECT_FALSE(picture.HasImage());
    picture.DrawCounts(1, {3}); // harmless
    picture.ClearBoard();
    EXPECT_FALSE(picture.HasImage());
}

TEST(BoardFont, LogicalHeightConvention) {
    for (int cell : {20, 52, 104}) {
        const QFontMetrics m(BoardFont("Liberation Sans", cell, false));
        EXPECT_NEAR(m.ascent() + m.descent(), cell, 1) << cell;
    }
    EXPECT_EQ(BoardFont("Liberation Sans", -40, false).pixelSize(), 40);
    EXPECT_GT(BoardFont("Liberation Sans", 0, false).pixelSize(), 0);
    EXPECT_EQ(BoardFont("Liberation Sans", 0, true).weight(), QFont::Bold);
    EXPECT_EQ(BoardFont("Liberation Sans", 0, false).weight(), QFont::Normal);
    // Absurd sizes from a mistyped config stay drawable.
    EXPECT_LE(BoardFont("Liberation Sans", INT32_MAX, false).pixelSize(), 4096);
    EXPECT_LE(BoardFont("Liberation Sans", INT32_MIN, false).pixelSize(), 4096);
}

// A board-sized picture of random opaque pixels, so that any pixel taken from
// the wrong place shows.
QImage RandomPicture(unsigned seed) {
    QImage picture(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random() | 0xFF000000u);
    return picture;
}

TEST(ScaleNearest, EachPixelBecomesABlock) {
    const QImage source = RandomPicture(7);
    for (int s : {1, 2, 3, 5}) {
        const QImage scaled = ScaleNearest(source, s);
        ASSERT_EQ(scaled.size(), source.size() * s);
        int wrong = 0;
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                wrong += scaled.pixel(x, y) != source.pixel(x / s, y / s);
        EXPECT_EQ(wrong, 0) << s;
    }
    EXPECT_TRUE(ScaleNearest(source, 0).isNull());
}

// Any part of the enlargement, written into a larger target at an offset, is the
// same part of the whole enlargement; nothing outside it is touched.
TEST(EnlargeInto, PartsMatchTheWholeEnlargement) {
    const QImage source = RandomPicture(11);
    const struct {
        int scale;
        QRect area;
    } cases[] = {
        {1, QRect(0, 0, 208, 104)},  {3, QRect(0, 0, 624, 312)},     {3, QRect(1, 2, 10, 7)},
        {4, QRect(5, 6, 400, 300)},  {7, QRect(699, 300, 757, 428)}, {16, QRect(17, 33, 1, 1)},
        {5, QRect(1035, 515, 5, 5)}, {2, QRect(0, 0, 416, 208)},     {2, QRect(1, 3, 401, 200)},
        {2, QRect(9, 0, 6, 1)},
    };
    for (const auto& c : cases) {
        const QImage whole = ScaleNearest(source, c.scale);
        QImage target(c.area.width() + 6, c.area.height() + 4, QImage::Format_RGB32);
        target.fill(0xFF010203u);
        EnlargeInto(source, c.scale, c.area, target.scanLine(2) + 3 * 4, target.bytesPerLine());
        EXPECT_EQ(target.copy(3, 2, c.area.width(), c.area.height()), whole.copy(c.area))
            << c.scale << " " << c.area.x() << "," << c.area.y();
        int touchedOutside = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                if (!QRect(3, 2, c.area.width(), c.area.height()).contains(x, y))
                    touchedOutside += target.pixel(x, y) != 0xFF010203u;
        EXPECT_EQ(touchedOutside, 0) << c.scale;
    }
}

} // namespace
