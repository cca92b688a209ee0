/*
 * Works out window geometry on one or more screens, using rectangles with exclusive right and
 * bottom edges. One function trims an oversized mirror to the screens it touches; the other looks
 * for the nearest spot where a window lies on a screen without covering given areas. Both only
 * calculate and leave moving the window to the caller.
 */
#include "WindowPlace.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
// Rectangles that merely share an edge do not intersect, so a window may sit flush against an
// avoided area.
bool Intersects(const PixelRect& a, const PixelRect& b) {
    return !a.Empty() && !b.Empty() && a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() &&
           b.y < a.Bottom();
}
bool Contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}
PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.Right(), b.Right()), bottom = std::min(a.Bottom(), b.Bottom());
    return right > left && bottom > top ? PixelRect{left, top, right - left, bottom - top}
                                        : PixelRect{};
}
} // namespace

PixelRect MirrorWindowPart(const PixelRect& mirror, const std::vector<PixelRect>& screens) {
    PixelRect touched;
    for (const PixelRect& screen : screens)
        if (Intersects(screen, mirror))
            touched = touched.United(screen);
    // A mirror that touches no screen, or is no larger than the touched screens' bounding box,
    // stays whole even if it hangs over an edge. On a 1920 x 1080 screen, a 2080 x 1040 mirror at
    // 0,0 is cut to 1920 x 1040.
    if (touched.Empty() || (mirror.width <= touched.width && mirror.height <= touched.height))
        return mirror;
    return Intersection(mirror, touched);
}

std::optional<std::pair<int, int>> ClearPlaceFor(const PixelRect& window,
                                                 const std::vector<PixelRect>& avoid,
                                                 const std::vector<PixelRect>& screens) {
    const auto clear = [&](const PixelRect& r) {
        for (const PixelRect& a : avoid)
            if (Intersects(a, r))
                return false;
        return true;
    };
    // One screen must hold the whole window; straddling two does not count.
    const auto fits = [&](const PixelRect& r) {
        for (const PixelRect& screen : screens)
            if (Contains(screen, r))
                return true;
        return false;
    };
    if (fits(window) && clear(window))
        return std::make_pair(window.x, window.y);
    // Candidate places: along the edges of the screens and of what is to be
    // avoided, where a clear place nearest to the window must touch one of them.
    std::vector<int> xs, ys;
    for (const PixelRect& screen : screens) {
        xs.insert(xs.end(), {screen.x, screen.Right() - window.width});
        ys.insert(ys.end(), {screen.y, screen.Bottom() - window.height});
    }
    for (const PixelRect& a : avoid) {
        xs.insert(xs.end(), {a.Right(), a.x - window.width});
        ys.insert(ys.end(), {a.Bottom(), a.y - window.height});
    }
    // Keeping the window's own x or y as a candidate allows a move along one axis only.
    xs.push_back(window.x);
    ys.push_back(window.y);
    std::optional<std::pair<int, int>> best;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int x : xs)
        for (int y : ys) {
            const PixelRect there{x, y, window.width, window.height};
            if (!fits(there) || !clear(there))
                continue;
            const int64_t dx = x - window.x, dy = y - window.y;
            // Squared distance is enough for comparing. On a tie the earlier candidate stays, and
            // with no valid place the result is empty.
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = std::make_pair(x, y);
            }
        }
    return best;
}
