#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"
#include "BoardRaster.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

// The board picture for the Qt windows: the raster picture with its numbers
// drawn by QPainter, and seen as a QImage.
class BoardPicture {
public:
    // Prepares the picture, all black. On false `error` holds the reason.
    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                   const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    void DrawCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        m_raster.DrawCounts(teams, counts);
    }
    void Draw(const BoardFace& face) { m_raster.Draw(face); }
    void ClearBoard() { m_raster.ClearBoard(); }
    void ReleaseBoard();

    bool HasImage() const { return m_raster.HasImage(); }
    // The picture, RGB32; a copy of it keeps what it showed.
    const QImage& Image() const;
    const BoardRaster& Raster() const { return m_raster; }
    uint64_t Generation() const { return m_raster.Generation(); }

private:
    BoardRaster m_raster;
    // The raster's pixels as an image, brought up to date when looked at.
    mutable QImage m_image;
    mutable uint64_t m_imageGeneration = 0;
};

QRect ToQRect(const PixelRect& r);

// The picture enlarged so that each pixel becomes a scale x scale block.
QImage ScaleNearest(const QImage& source, int scale);

// Writes the part `area` of the enlargement of `source` (32-bit pixels) to
// `target` (see EnlargePixels).
void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride);
