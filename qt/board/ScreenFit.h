#pragma once

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// The window a mirror gets. A mirror larger than the screens it lies on would
// cost memory for pixels nobody can see (a scale-78 mirror over a full-HD screen
// is half a gigabyte) and take seconds to show: its window is then only the part
// on those screens. A mirror that fits them keeps its whole window, even where
// it hangs off an edge, since capture tools of a compositing desktop can take a
// window's off-screen part.
QRect MirrorWindowRect(const QRect& mirror, const std::vector<QRect>& screens);

// Where `window` can go on the screens without covering any of `avoid` (the
// board and mirror windows, which stay on top and would hide it): its own place
// when that is clear, else the clear place nearest to it; none when the screens
// leave no room.
std::optional<QPoint> ClearPlace(const QRect& window, const std::vector<QRect>& avoid,
                                 const std::vector<QRect>& screens);
