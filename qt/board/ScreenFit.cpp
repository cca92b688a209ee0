/*
 * Converts Qt rectangles to PixelRect for the placing functions, which do the actual fitting, and
 * converts their answers back.
 */
#include "ScreenFit.h"

#include "WindowPlace.h"

namespace {
// Empty and inverted rectangles all become the default PixelRect, so no negative size is passed
// on.
PixelRect ToPixelRect(const QRect& r) {
    return r.isEmpty() ? PixelRect{} : PixelRect{r.x(), r.y(), r.width(), r.height()};
}
std::vector<PixelRect> ToPixelRects(const std::vector<QRect>& rects) {
    std::vector<PixelRect> out;
    out.reserve(rects.size());
    for (const QRect& r : rects)
        out.push_back(ToPixelRect(r));
    return out;
}
} // namespace

QRect MirrorWindowRect(const QRect& mirror, const std::vector<QRect>& screens) {
    const PixelRect part = MirrorWindowPart(ToPixelRect(mirror), ToPixelRects(screens));
    // With no part to show, the mirror's own rectangle is returned unchanged.
    return part.Empty() ? mirror : QRect(part.x, part.y, part.width, part.height);
}

std::optional<QPoint> ClearPlace(const QRect& window, const std::vector<QRect>& avoid,
                                 const std::vector<QRect>& screens) {
    const auto place =
        ClearPlaceFor(ToPixelRect(window), ToPixelRects(avoid), ToPixelRects(screens));
    if (!place)
        return std::nullopt;
    return QPoint(place->first, place->second);
}
