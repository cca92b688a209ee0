/*
 * Connects the core's board raster to Qt images. BoardImage keeps a QImage copy of the pixels and
 * refreshes it only when looked at after the raster's generation has changed. The scaling
 * functions convert sizes and formats and leave the pixel work to EnlargePixels.
 */
#include "BoardPicture.h"

#include "QtBoardText.h"

#include <cstring>
#include <memory>

bool BoardPicture::InitBoard(const QString& face, bool bold,
                             const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                             const std::array<Colour, TEAM_COUNT_MAX>& colours,
                             char (&error)[1024]) {
    return m_output.Init(std::make_unique<QtBoardText>(face, bold), sizes, colours, error);
}

void BoardImage::SetOutput(const BoardOutput* output) {
    m_output = output;
    // Generations of two outputs may coincide, so the old image is dropped rather than compared
    // with the new output.
    m_image = QImage();
}

const QImage& BoardImage::Image() const {
    if (!HasImage()) {
        m_image = QImage();
        return m_image;
    }
    const BoardRaster& raster = m_output->Picture();
    if (m_image.isNull() || m_imageGeneration != raster.Generation()) {
        if (m_image.isNull())
            m_image = QImage(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
        // bits() leaves any copy taken earlier with what it showed.
        std::memcpy(m_image.bits(), raster.Pixels(),
                    static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT * sizeof(uint32_t));
        m_imageGeneration = raster.Generation();
    }
    return m_image;
}

QRect ToQRect(const PixelRect& r) {
    return r.Empty() ? QRect() : QRect(r.x, r.y, r.width, r.height);
}

QImage ScaleNearest(const QImage& source, int scale) {
    if (source.isNull() || scale <= 0)
        return QImage();
    // EnlargeInto reads 32-bit pixels, so other formats are converted first.
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    // A 10 x 4 source at scale 3 becomes 30 x 12. The image is null if it cannot be allocated.
    QImage out(src.width() * scale, src.height() * scale, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    EnlargeInto(src, scale, out.rect(), out.bits(), out.bytesPerLine());
    return out;
}

void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride) {
    if (source.isNull() || area.isEmpty())
        return;
    EnlargePixels(source.constBits(), source.bytesPerLine(), scale,
                  PixelRect{area.x(), area.y(), area.width(), area.height()}, target, targetStride);
}
