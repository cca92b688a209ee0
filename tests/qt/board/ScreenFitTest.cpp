// Where mirror windows and the main window go on the screens.
#include "ScreenFit.h"

#include <gtest/gtest.h>

namespace {

const std::vector<QRect> kOneScreen{QRect(0, 0, 1920, 1080)};
// The second screen joins the first on its right and is lower (1024 against 1080), so the
// rectangle around both is 3200 x 1080.
const std::vector<QRect> kTwoScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

TEST(MirrorWindowRect, OnlyAMirrorLargerThanItsScreensIsCut) {
    // The 16224 x 8112 mirrors are the 208 x 104 board at scale 78. One starting at (960, 540) is
    // cut to what the screen has left, 1920 - 960 by 1080 - 540. Size decides, not overhang: 624 x
    // 312 at (1800, 900) passes the right edge yet stays whole, and a huge mirror that meets no
    // screen is left as it is.
    const struct {
        const char* what;
        QRect mirror;
        std::vector<QRect> screens;
        QRect window;
    } cases[] = {
        {"fits", QRect(100, 100, 624, 312), kOneScreen, QRect(100, 100, 624, 312)},
        {"hangs off an edge but fits", QRect(1800, 900, 624, 312), kOneScreen,
         QRect(1800, 900, 624, 312)},
        {"off every screen", QRect(5000, 5000, 16224, 8112), kOneScreen,
         QRect(5000, 5000, 16224, 8112)},
        {"scale 78 over the screen", QRect(0, 0, 16224, 8112), kOneScreen, QRect(0, 0, 1920, 1080)},
        {"scale 78 from the middle", QRect(960, 540, 16224, 8112), kOneScreen,
         QRect(960, 540, 960, 540)},
        {"fits two screens together", QRect(1000, 0, 2000, 900), kTwoScreens,
         QRect(1000, 0, 2000, 900)},
        {"larger than both", QRect(-100, -100, 4000, 2000), kTwoScreens, QRect(0, 0, 3200, 1080)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorWindowRect(c.mirror, c.screens), c.window) << c.what;
}

TEST(ClearPlace, NearestPlaceThatNothingOnTopHides) {
    const QRect window(800, 400, 300, 400);
    // Already clear: stays.
    EXPECT_EQ(ClearPlace(window, {QRect(0, 0, 208, 104)}, kOneScreen), window.topLeft());
    // A mirror over the middle: the nearest clear place, on the screen.
    const QRect mirror(624, 312, 624, 312);
    const auto moved = ClearPlace(window, {mirror}, kOneScreen);
    // The result is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(moved);
    const QRect there(*moved, window.size());
    EXPECT_FALSE(there.intersects(mirror));
    EXPECT_TRUE(kOneScreen[0].contains(there));
    // Down is the shortest way out: the mirror's lower edge is at y 624, a move of 224, and 624 +
    // 400 still fits in 1080. Left takes 476 (to x 324), right 448 (to x 1248), and up would need
    // y -88, off the screen.
    EXPECT_EQ(*moved, QPoint(800, 624)) << "not the nearest: " << moved->x() << "," << moved->y();
    // A window off the screens is brought onto one.
    const auto back = ClearPlace(QRect(-500, 2000, 300, 400), {}, kOneScreen);
    ASSERT_TRUE(back);
    EXPECT_TRUE(kOneScreen[0].contains(QRect(*back, window.size())));
    // Another screen has room.
    const auto other = ClearPlace(window, {QRect(0, 0, 1920, 1080)}, kTwoScreens);
    ASSERT_TRUE(other);
    EXPECT_TRUE(kTwoScreens[1].contains(QRect(*other, window.size())));
    // No room anywhere.
    EXPECT_FALSE(ClearPlace(window, {QRect(0, 0, 1920, 1080)}, kOneScreen));
}

} // namespace
