#include "BoardOutput.h"
#include "BoardRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Text as a solid block in the middle of the cell, one pixel per digit wide,
// with a half-lit pixel at each end: enough to see which cells are drawn, in
// which colour and size, and how anti-aliased edges come out in the overlay.
struct BlockText : BoardTextPainter {
    std::vector<std::pair<std::string, int32_t>>* calls;
    explicit BlockText(std::vector<std::pair<std::string, int32_t>>* log) : calls(log) {}
    void DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                     Colour colour, int32_t height) override {
        calls->emplace_back(text, height);
        const int y = (cell.top + cell.bottom) / 2;
        const int x0 = (cell.left + cell.right) / 2 - static_cast<int>(text.size()) / 2;
        const auto rgb = [colour](int share) {
            const uint32_t r = (colour & 0xFF) * share / 255,
                           g = ((colour >> 8) & 0xFF) * share / 255,
                           b = ((colour >> 16) & 0xFF) * share / 255;
            return 0xFF000000u | r << 16 | g << 8 | b;
        };
        for (int x = x0 - 1; x <= x0 + static_cast<int>(text.size()); ++x)
            if (x >= cell.left && x < cell.right)
                pixels[y * BOARD_WIDTH + x] =
                    rgb(x == x0 - 1 || x == x0 + static_cast<int>(text.size()) ? 128 : 255);
    }
};

const std::array<Colour, 6> kColours{0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x808080};

bool AllBlack(const BoardRaster& raster) {
    return std::all_of(raster.Pixels(), raster.Pixels() + BOARD_WIDTH * BOARD_HEIGHT,
                       [](uint32_t p) { return p == 0xFF000000u; });
}

} // namespace

TEST(BoardRaster, DrawsOnlyChangedCellsAndMatchesAFreshPicture) {
    std::vector<std::pair<std::string, int32_t>> calls, freshCalls;
    BoardRaster raster, fresh;
    char error[1024] = "";
    const std::array<int32_t, 6> sizes{90, 60, 40, 40, 30, 30};
    ASSERT_TRUE(raster.InitBoard(std::make_unique<BlockText>(&calls), sizes, kColours, error));
    ASSERT_TRUE(fresh.InitBoard(std::make_unique<BlockText>(&freshCalls), sizes, kColours, error));
    EXPECT_TRUE(AllBlack(raster));

    raster.DrawCounts(4, {10, 10, 10, 10, 0, 0});
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("10"), 40)); // the size for four teams
    calls.clear();
    const uint64_t before = raster.Generation();
    raster.DrawCounts(4, {10, 9, 10, 10, 0, 0}); // one lap: one cell drawn again
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "9");
    EXPECT_NE(raster.Generation(), before);
    fresh.DrawCounts(4, {10, 9, 10, 10, 0, 0});
    EXPECT_TRUE(
        std::equal(raster.Pixels(), raster.Pixels() + BOARD_WIDTH * BOARD_HEIGHT, fresh.Pixels()))
        << "a cell drawn again differs from the same cell in a new picture";

    for (int teams : {0, 7, -1}) {
        raster.DrawCounts(teams, {1, 2, 3, 4, 5, 6});
        EXPECT_TRUE(AllBlack(raster)) << teams;
    }
    raster.DrawCounts(2, {5, 5});
    raster.ClearBoard();
    EXPECT_TRUE(AllBlack(raster));
    raster.ReleaseBoard();
    EXPECT_FALSE(raster.HasImage());
    raster.DrawCounts(1, {3}); // harmless without a picture
    EXPECT_EQ(raster.Pixels(), nullptr);
}

TEST(BoardRaster, ChangedAreaIsTheChangedCells) {
    const std::array<int32_t, 6> a{5, 5, 5, 5, 5, 5};
    std::array<int32_t, 6> b = a;
    EXPECT_TRUE(BoardRaster::ChangedArea(6, a, 6, b).Empty());
    b[0] = 4;
    b[5] = 4;
    const BoardCell* cells = nullptr;
    ASSERT_EQ(BoardCells(6, &cells), 6);
    const PixelRect changed = BoardRaster::ChangedArea(6, a, 6, b);
    EXPECT_EQ(changed, (PixelRect{cells[0].left, cells[0].top, cells[5].right - cells[0].left,
                                  cells[5].bottom - cells[0].top}));
    EXPECT_EQ(BoardRaster::ChangedArea(3, a, 4, a), (PixelRect{0, 0, BOARD_WIDTH, BOARD_HEIGHT}));
}

// A window's counts: each change tells what to repaint, and only the latest
// counts are drawn, once, when the picture is looked at.
TEST(PendingCounts, GiveTheChangedPartAndTheLatestCountsOnce) {
    const BoardCell* cells = nullptr;
    ASSERT_EQ(BoardCells(2, &cells), 2);
    const PixelRect whole{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
    const auto cell = [&](int k) {
        return PixelRect{cells[k].left, cells[k].top, cells[k].right - cells[k].left,
                         cells[k].bottom - cells[k].top};
    };
    const auto face = [](int teams, std::array<int32_t, 6> numbers, Colour second = 0xFFFFFF) {
        return BoardFace{teams, numbers, {0xFFFFFF, second, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}};
    };
    PendingCounts counts;
    EXPECT_FALSE(counts.Take());
    EXPECT_EQ(counts.Set(face(2, {9, 9})), whole); // the first counts: all of it
    EXPECT_EQ(counts.Set(face(2, {8, 9})), cell(0));
    EXPECT_TRUE(counts.Set(face(2, {8, 9})).Empty());
    EXPECT_EQ(counts.Set(face(2, {8, 9}, 0x00FFFF)), cell(1)); // a colour alone changed
    const std::optional<PendingCounts::Counts> due = counts.Take();
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, face(2, {8, 9}, 0x00FFFF));
    EXPECT_FALSE(counts.Take());                      // drawn: nothing more until the next change
    EXPECT_EQ(counts.Set(face(3, {8, 9, 9})), whole); // another layout
    counts.Forget();                                  // the picture was cleared
    EXPECT_FALSE(counts.Take());
    EXPECT_EQ(counts.Set(face(3, {8, 9, 9})), whole);
}

// A cell whose colour alone changes (a bell lap, its flash) is drawn again,
// alone, exactly as a new picture of the same face would have it.
TEST(BoardRaster, ACellChangingColourIsDrawnAgainAlone) {
    std::vector<std::pair<std::string, int32_t>> calls, freshCalls;
    BoardRaster raster, fresh;
    char error[1024] = "";
    ASSERT_TRUE(raster.InitBoard(std::make_unique<BlockText>(&calls), {}, kColours, error));
    ASSERT_TRUE(fresh.InitBoard(std::make_unique<BlockText>(&freshCalls), {}, kColours, error));
    BoardFace face = raster.PlainFace(3, {4, 1, 7});
    raster.Draw(face);
    calls.clear();
    face.colours[1] = 0x0000FFFF;
    raster.Draw(face);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "1");
    fresh.Draw(face);
    EXPECT_TRUE(
        std::equal(raster.Pixels(), raster.Pixels() + BOARD_WIDTH * BOARD_HEIGHT, fresh.Pixels()));
    const BoardCell* cells = nullptr;
    BoardCells(3, &cells);
    const uint32_t lit = raster.Pixels()[(cells[1].top + cells[1].bottom) / 2 * BOARD_WIDTH +
                                         (cells[1].left + cells[1].right) / 2];
    EXPECT_EQ(lit, 0xFFFFFF00u) << "the cell is drawn in the face's colour, not the team's";
}

TEST(BoardRaster, OverlayOverBlackGivesTheBoardBack) {
    std::vector<std::pair<std::string, int32_t>> calls;
    BoardRaster raster;
    char error[1024] = "";
    std::array<Colour, 6> colours = kColours;
    colours[2] = 0; // a black team colour: nothing to show
    ASSERT_TRUE(raster.InitBoard(std::make_unique<BlockText>(&calls), {}, colours, error));
    const std::vector<uint32_t> blank = raster.Overlay();
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint32_t p) { return p == 0; }));

    raster.DrawCounts(6, {7, 18, 29, 3, 45, 6});
    const std::vector<uint32_t> overlay = raster.Overlay();
    int solid = 0, edges = 0;
    for (int i = 0; i < BOARD_WIDTH * BOARD_HEIGHT; ++i) {
        const uint32_t b = raster.Pixels()[i], o = overlay[i];
        const uint32_t a = o >> 24;
        if ((b & 0xFFFFFF) == 0) {
            ASSERT_EQ(a, 0u) << i;
            continue;
        }
        solid += a == 255;
        edges += a > 0 && a < 255;
        for (int shift : {16, 8, 0})
            ASSERT_NEAR(((o >> shift) & 0xFF) * a / 255.0, (b >> shift) & 0xFF, 1.5) << i;
    }
    EXPECT_GT(solid, 0);
    EXPECT_GT(edges, 0);
}

// Against a plain nearest-neighbour reference, for whole and cut parts.
TEST(BoardRaster, EnlargedPartsMatchTheReference) {
    std::mt19937 random(7);
    std::vector<uint32_t> source(BOARD_WIDTH * BOARD_HEIGHT);
    for (uint32_t& p : source)
        p = random() | 0xFF000000u;
    struct Case {
        int scale;
        PixelRect area;
    } cases[] = {{1, {0, 0, 208, 104}}, {2, {3, 1, 100, 50}}, {3, {5, 7, 301, 2}},
                 {4, {0, 0, 832, 416}}, {7, {6, 13, 55, 40}}, {8, {200, 120, 500, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const int stride = c.area.width + 5; // rows with room to spare, which stays untouched
        std::vector<uint32_t> target(static_cast<size_t>(stride) * c.area.height, 0xDEADBEEF);
        EnlargePixels(reinterpret_cast<const uint8_t*>(source.data()), BOARD_WIDTH * 4, c.scale,
                      c.area, reinterpret_cast<uint8_t*>(target.data()), stride * 4);
        for (int y = 0; y < c.area.height; ++y)
            for (int x = 0; x < stride; ++x) {
                const uint32_t want = x < c.area.width
                                          ? source[((c.area.y + y) / c.scale) * BOARD_WIDTH +
                                                   (c.area.x + x) / c.scale]
                                          : 0xDEADBEEF;
                ASSERT_EQ(target[y * stride + x], want) << x << "," << y;
            }
    }
}

// Mirrors of one scale share one enlargement: a part inside what is held comes
// from it, pixel-exact; another version, scale or picture is enlarged anew, and
// a part larger than the limit is left to the caller.
TEST(EnlargementCache, SharesAPartAndFollowsThePicture) {
    std::mt19937 random(11);
    std::vector<uint32_t> first(BOARD_WIDTH * BOARD_HEIGHT), second(first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = random() | 0xFF000000u;
        second[i] = random() | 0xFF000000u;
    }
    const auto matches = [](const std::vector<uint32_t>& source, int scale, const PixelRect& area,
                            const uint8_t* got, std::ptrdiff_t stride) {
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const uint32_t pixel = reinterpret_cast<const uint32_t*>(got + y * stride)[x];
                if (pixel != source[((area.y + y) / scale) * BOARD_WIDTH + (area.x + x) / scale])
                    return false;
            }
        return true;
    };
    EnlargementCache cache;
    std::ptrdiff_t stride = 0;
    const PixelRect cell{416, 0, 416, 208}; // a team's cell at scale 4
    const uint8_t* whole = cache.Get(first.data(), 1, 4, cell, &stride);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(matches(first, 4, cell, whole, stride));
    // A mirror cut by the screen's edge paints a part of it: taken from what
    // is held, not enlarged again.
    const PixelRect part{500, 30, 100, 50};
    const uint8_t* inside = cache.Get(first.data(), 1, 4, part, &stride);
    EXPECT_EQ(inside, whole + (30 * 416 + (500 - 416)) * 4);
    EXPECT_TRUE(matches(first, 4, part, inside, stride));

    struct Change {
        const char* what;
        const std::vector<uint32_t>* source;
        uint64_t generation;
        int scale;
    } changes[] = {{"a new version", &second, 2, 4},
                   {"another scale", &second, 2, 3},
                   {"another picture", &first, 2, 3}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const uint8_t* got = cache.Get(c.source->data(), c.generation, c.scale, part, &stride);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(matches(*c.source, c.scale, part, got, stride));
    }
    const PixelRect huge{0, 0, 208 * 16, 104 * 16};
    EXPECT_EQ(cache.Get(first.data(), 3, 16, huge, &stride), nullptr);
}

namespace {
// The board and mirror windows as the output sees them: the parts asked for.
struct RecordedScreens : BoardScreens {
    std::vector<PixelRect> asked;
    void Repaint(const PixelRect& area) override { asked.push_back(area); }
};
} // namespace

// What the board shows, as the session keeps it: changes tell the windows
// which part to repaint, a burst is drawn once when looked at, and a closed
// board stays black for whoever copies it.
TEST(BoardOutput, RepaintsWhatChangedDrawsWhenLookedAtAndStaysBlackOnceClosed) {
    std::vector<std::pair<std::string, int32_t>> calls;
    BoardOutput output;
    RecordedScreens screens;
    output.SetScreens(&screens);
    output.ShowCounts(2, {5, 5}); // not prepared yet: nothing
    EXPECT_FALSE(output.Shown());
    EXPECT_TRUE(screens.asked.empty());

    char error[1024] = "";
    ASSERT_TRUE(output.Init(std::make_unique<BlockText>(&calls), {90, 60, 40, 40, 30, 30}, kColours,
                            error));
    const PixelRect whole{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
    ASSERT_EQ(screens.asked.size(), 1u);
    EXPECT_EQ(screens.asked[0], whole);

    output.ShowCounts(2, {10, 10});
    const uint64_t drawn = output.Picture().Generation();
    screens.asked.clear();
    calls.clear();
    for (int32_t n = 9; n >= 3; --n)
        output.ShowCounts(2, {n, 10}); // a burst of team 1's laps
    EXPECT_TRUE(calls.empty()) << "nothing is drawn before it is looked at";
    ASSERT_EQ(screens.asked.size(), 7u);
    for (const PixelRect& area : screens.asked)
        EXPECT_EQ(area, (PixelRect{0, 0, 104, 104})) << "team 1's cell alone";
    EXPECT_EQ(output.Picture().Generation(), drawn + 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "3");
    ASSERT_TRUE(output.Face());
    EXPECT_EQ(output.Face()->numbers[0], 3);

    // The same face again changes nothing.
    screens.asked.clear();
    output.ShowCounts(2, {3, 10});
    EXPECT_TRUE(screens.asked.empty());

    std::vector<uint32_t> copy(BOARD_WIDTH * BOARD_HEIGHT, 0);
    output.Clear();
    EXPECT_EQ(screens.asked.back(), whole);
    EXPECT_FALSE(output.Face());
    output.CopyPixels(copy.data());
    EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](uint32_t p) { return p == 0xFF000000u; }));

    output.ShowCounts(2, {2, 10});
    output.CopyPixels(copy.data());
    EXPECT_FALSE(
        std::all_of(copy.begin(), copy.end(), [](uint32_t p) { return p == 0xFF000000u; }));

    // Closed by the operator: black for the web view, and nothing repaints.
    output.Close();
    screens.asked.clear();
    output.ShowCounts(2, {1, 10});
    EXPECT_FALSE(output.Shown());
    EXPECT_TRUE(screens.asked.empty());
    std::fill(copy.begin(), copy.end(), 0x12345678u);
    output.CopyPixels(copy.data());
    EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](uint32_t p) { return p == 0xFF000000u; }));
}

// The board windows and the session's output may go in either order, and one
// output has one set of screens at a time.
TEST(BoardOutput, ScreensAndOutputLetGoOfEachOtherWhicheverGoesFirst) {
    std::vector<std::pair<std::string, int32_t>> calls;
    char error[1024] = "";
    auto output = std::make_unique<BoardOutput>();
    ASSERT_TRUE(output->Init(std::make_unique<BlockText>(&calls), {90, 60, 40, 40, 30, 30},
                             kColours, error));
    RecordedScreens first, second;
    first.AttachTo(output.get());
    second.AttachTo(output.get()); // the windows made again: the first are no longer told
    EXPECT_EQ(first.Output(), nullptr);
    EXPECT_EQ(second.Output(), output.get());
    output->ShowCounts(1, {5});
    EXPECT_TRUE(first.asked.empty());
    EXPECT_EQ(second.asked.size(), 1u);
    first.Detach(); // not attached: leaves the second alone
    output->ShowCounts(1, {4});
    EXPECT_EQ(second.asked.size(), 2u);

    BoardOutput moved(std::move(*output));
    output.reset();
    EXPECT_EQ(second.Output(), &moved);
    moved.ShowCounts(1, {3});
    EXPECT_EQ(second.asked.size(), 3u);
    {
        RecordedScreens shortLived;
        shortLived.AttachTo(&moved);
    }                         // gone first
    moved.ShowCounts(1, {2}); // tells nobody, touches nothing gone
    EXPECT_EQ(second.asked.size(), 3u);

    auto lasting = std::make_unique<RecordedScreens>();
    {
        BoardOutput gone;
        lasting->AttachTo(&gone);
    } // the output went first
    EXPECT_EQ(lasting->Output(), nullptr);
    lasting.reset();
}
