/*
 * Turns the configured mirror positions and scales into window rectangles in pixels, stopping at
 * the first unused entry.
 */
#include "MirrorPlan.h"

#include "BoardLayout.h"

#include <algorithm>
#include <cstdio>

bool PlanMirrors(const AppConfig& config, std::vector<MirrorPlan>* mirrors, char (&error)[1024]) {
    mirrors->clear();
    for (int i = 0; i < CONFIG_MIRRORS; ++i) {
        const int32_t x = config.mirrorX[i], y = config.mirrorY[i];
        if (x < 0 || y < 0)
            break;
        // Widened to 64 bits so that a huge scale cannot overflow before the limit is checked.
        // Scale 78 gives a width of 16224 and passes; 79 gives 16432 and is refused.
        const int64_t scale = config.mirrorScale[i];
        const int64_t width = std::max<int64_t>(0, scale * BOARD_WIDTH);
        const int64_t height = std::max<int64_t>(0, scale * BOARD_HEIGHT);
        if (width > MIRROR_SIDE_MAX || height > MIRROR_SIDE_MAX) {
            std::snprintf(error, sizeof error, "Mirror %d is too large: %lld x %lld pixels", i + 1,
                          static_cast<long long>(width), static_cast<long long>(height));
            return false;
        }
        mirrors->push_back({i, x, y, width, height});
    }
    return true;
}
