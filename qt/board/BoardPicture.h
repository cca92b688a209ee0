#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"
#include "BoardOutput.h"
#include "BoardRaster.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

// The board's picture as the Qt windows see it: the pixels of a BoardOutput
// (drawn in the core, its numbers by QtBoardText) as a QImage, brought up to
// date when looked at.
class BoardImage {
public:
    explicit BoardImage(const BoardOutput* output = nullptr) : m_output(output) {}
    void SetOutput(const BoardOutput* output);

    bool HasImage() const { return m_output && m_output->Shown(); }
    // The picture, RGB32 (null when it is not shown); a copy of it keeps what
    // it showed.
    const QImage& Image() const;
    uint64_t Generation() const { return HasImage() ? m_output->Picture().Generation() : 0; }

private:
    const BoardOutput* m_output;
    mutable QImage m_image;
    mutable uint64_t m_imageGeneration = 0;
};

// A board picture of its own with the numbers drawn by QPainter, seen as a
// QImage: what a board window shows for the same faces (tests and benchmarks
// compare with it).
class BoardPicture {
public:
    BoardPicture() = default;
    BoardPicture(BoardPicture&& other) noexcept : m_output(std::move(other.m_output)) {}

    // Prepares the picture, all black. On false `error` holds the reason.
    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                   const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    void DrawCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        m_output.ShowCounts(teams, counts);
    }
    void Draw(const BoardFace& face) { m_output.Show(face); }
    void ClearBoard() { m_output.Clear(); }
    void ReleaseBoard() { m_output.Close(); }

    bool HasImage() const { return m_output.Shown(); }
    const QImage& Image() const { return m_image.Image(); }
    const BoardRaster& Raster() const { return m_output.Picture(); }
    uint64_t Generation() const { return m_image.Generation(); }
    const BoardOutput& Output() const { return m_output; }

private:
    BoardOutput m_output;
    BoardImage m_image{&m_output};
};

QRect ToQRect(const PixelRect& r);

// The picture enlarged so that each pixel becomes a scale x scale block.
QImage ScaleNearest(const QImage& source, int scale);

// Writes the part `area` of the enlargement of `source` (32-bit pixels) to
// `target` (see EnlargePixels).
void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride);
