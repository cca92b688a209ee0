#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"

#include <QFont>
#include <QImage>

#include <array>
#include <cstdint>
#include <optional>

// The 208 x 104 scoreboard picture, drawn off screen: each team's remaining laps
// centred in its cell, in the team's colour, on black.
class BoardPicture {
public:
    // Prepares the picture, all black. On false `error` holds the reason.
    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, 6>& sizes,
                   const std::array<Colour, 6>& colours, char (&error)[1024]);
    // Redraws the whole picture for `teams` teams; any count outside 1..6 gives black.
    void DrawCounts(int teams, const std::array<int32_t, 6>& counts);
    void ClearBoard();
    void ReleaseBoard();

    bool HasImage() const { return !m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    // Changes each time the picture changes, so copies know when to refresh.
    uint64_t Generation() const { return m_generation; }

private:
    void FillBlack();

    QImage m_image;
    std::array<std::optional<QFont>, 6> m_fonts;
    std::array<Colour, 6> m_colours{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    uint64_t m_generation = 0;
};

// The picture enlarged so that each pixel becomes a scale x scale block.
QImage ScaleNearest(const QImage& source, int scale);

// Writes the part `area` (in enlarged pixels, inside the enlarged picture) of the
// enlargement of `source` (32-bit pixels) to `target`, whose first row starts at
// `area`'s top-left and whose rows are `targetStride` bytes apart. Each source
// row becomes one target row built pixel by pixel and copied for the rest of its
// block, so the cost is close to writing the target's bytes once.
void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride);
