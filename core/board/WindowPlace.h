#pragma once

#include "BoardRaster.h"

#include <optional>
#include <utility>
#include <vector>

// The window a mirror gets. A mirror larger than the screens it lies on would
// cost memory for pixels nobody can see (a scale-78 mirror over a full-HD screen
// is half a gigabyte) and take seconds to show: its window is then only the part
// on those screens. A mirror that fits them keeps its whole window, even where
// it hangs off an edge, since capture tools of a compositing desktop can take a
// window's off-screen part.
PixelRect MirrorWindowPart(const PixelRect& mirror, const std::vector<PixelRect>& screens);

// Where `window` can go on the screens without covering any of `avoid` (the
// board and mirror windows, which stay on top and would hide it): its own place
// when that is clear, else the clear place nearest to it; none when the screens
// leave no room. The answer is the top-left corner.
std::optional<std::pair<int, int>> ClearPlaceFor(const PixelRect& window,
                                                 const std::vector<PixelRect>& avoid,
                                                 const std::vector<PixelRect>& screens);
