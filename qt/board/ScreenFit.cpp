#include "ScreenFit.h"

#include <cstdint>
#include <limits>

QRect MirrorWindowRect(const QRect& mirror, const std::vector<QRect>& screens) {
    QRect touched;
    for (const QRect& screen : screens)
        if (screen.intersects(mirror))
            touched |= screen;
    if (touched.isEmpty() ||
        (mirror.width() <= touched.width() && mirror.height() <= touched.height()))
        return mirror;
    return mirror & touched;
}

std::optional<QPoint> ClearPlace(const QRect& window, const std::vector<QRect>& avoid,
                                 const std::vector<QRect>& screens) {
    const auto clear = [&](const QRect& r) {
        for (const QRect& a : avoid)
            if (a.intersects(r))
                return false;
        return true;
    };
    bool onScreen = false;
    for (const QRect& screen : screens)
        onScreen = onScreen || screen.contains(window);
    if (onScreen && clear(window))
        return window.topLeft();
    // Candidate places: along the edges of the screens and of what is to be
    // avoided, where a clear place nearest to the window must touch one of them.
    std::vector<int> xs, ys;
    for (const QRect& screen : screens) {
        xs.insert(xs.end(), {screen.left(), screen.right() + 1 - window.width()});
        ys.insert(ys.end(), {screen.top(), screen.bottom() + 1 - window.height()});
    }
    for (const QRect& a : avoid) {
        xs.insert(xs.end(), {a.right() + 1, a.left() - window.width()});
        ys.insert(ys.end(), {a.bottom() + 1, a.top() - window.height()});
    }
    xs.push_back(window.left());
    ys.push_back(window.top());
    std::optional<QPoint> best;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int x : xs)
        for (int y : ys) {
            const QRect there(QPoint(x, y), window.size());
            bool fits = false;
            for (const QRect& screen : screens)
                fits = fits || screen.contains(there);
            if (!fits || !clear(there))
                continue;
            const int64_t dx = x - window.left(), dy = y - window.top();
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = QPoint(x, y);
            }
        }
    return best;
}
