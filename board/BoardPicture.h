#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// The 208 x 104 scoreboard picture, drawn off screen: each team's remaining laps
// centred in its cell, in the team's colour, on black.
class BoardPicture {
public:
    // Prepares the picture, all black. On false `error` holds the reason.
    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, 6>& sizes,
                   const std::array<Colour, 6>& colours, char (&error)[1024]);
    // The picture for `teams` teams; any count outside 1..6 gives black. Only the
    // cells whose count changed are drawn again when the picture already shows
    // counts for the same number of teams.
    void DrawCounts(int teams, const std::array<int32_t, 6>& counts);
    void ClearBoard();
    void ReleaseBoard();

    // What the picture shows, as an overlay: the numbers drawn as they are on
    // the board but on a transparent background, so each pixel's alpha is the
    // text's coverage (ARGB32, not premultiplied). Fully transparent while the
    // board is black. Made on request; the board itself never needs it.
    QImage OverlayImage() const;

    bool HasImage() const { return !m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    // Changes each time the picture changes, so copies know when to refresh.
    uint64_t Generation() const { return m_generation; }

    // The part of the picture that differs between two sets of counts: the cells
    // whose count changed, or the whole picture when the team count changed.
    static QRect ChangedArea(int teamsBefore, const std::array<int32_t, 6>& before, int teamsAfter,
                             const std::array<int32_t, 6>& after);

private:
    void FillBlack();
    // The font for `teams` teams, made when first needed: the board starts black,
    // so start-up loads no font.
    const QFont& Font(int teams);

    QImage m_image;
    QString m_face;
    bool m_bold = false;
    std::array<int32_t, 6> m_sizes{};
    std::array<std::optional<QFont>, 6> m_fonts;
    // What the picture shows, when it shows counts.
    std::optional<std::pair<int, std::array<int32_t, 6>>> m_shown;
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
