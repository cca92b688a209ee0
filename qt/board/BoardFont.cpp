#include "BoardFont.h"

#include <QFontMetricsF>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int kDefaultPixelSize = 16;
// Far beyond any cell of the board; keeps a mistyped size from asking the font
// engine for giant glyphs.
constexpr int kMaxPixelSize = 2048;
} // namespace

QFont BoardFont(const QString& face, int logicalHeight, bool bold) {
    QFont font(face);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    int pixelSize = kDefaultPixelSize;
    if (logicalHeight < 0) {
        pixelSize = logicalHeight == INT_MIN ? kMaxPixelSize : -logicalHeight;
    } else if (logicalHeight > 0) {
        // The cell height scales with the pixel size: measure it once large.
        QFont probe(font);
        probe.setPixelSize(1000);
        const qreal cell = QFontMetricsF(probe).ascent() + QFontMetricsF(probe).descent();
        // Worked out in floating point and kept within the largest size before
        // it becomes an int again, however large the configured height.
        const double size = cell > 0 ? logicalHeight * 1000.0 / cell : logicalHeight;
        pixelSize = size >= kMaxPixelSize ? kMaxPixelSize : static_cast<int>(std::lround(size));
    }
    font.setPixelSize(std::clamp(pixelSize, 1, kMaxPixelSize));
    return font;
}
