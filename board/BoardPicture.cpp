#include "BoardPicture.h"

#include "BoardFont.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool BoardPicture::InitBoard(const QString& face, bool bold, const std::array<int32_t, 6>& sizes,
                             const std::array<Colour, 6>& colours, char (&error)[1024]) {
    m_image = QImage(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
    if (m_image.isNull()) {
        std::snprintf(error, sizeof error, "Can't create compatible bitmap %dx%d", BOARD_WIDTH,
                      BOARD_HEIGHT);
        return false;
    }
    m_face = face;
    m_bold = bold;
    m_sizes = sizes;
    for (auto& font : m_fonts)
        font.reset();
    m_colours = colours;
    FillBlack();
    return true;
}

void BoardPicture::FillBlack() {
    m_image.fill(Qt::black);
    m_shown.reset();
    ++m_generation;
}

const QFont& BoardPicture::Font(int teams) {
    std::optional<QFont>& font = m_fonts[teams - 1];
    if (!font)
        font = BoardFont(m_face, m_sizes[teams - 1], m_bold);
    return *font;
}

namespace {
QRect CellRect(const BoardCell& c) {
    return QRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
}
} // namespace

QRect BoardPicture::ChangedArea(int teamsBefore, const std::array<int32_t, 6>& before,
                                int teamsAfter, const std::array<int32_t, 6>& after) {
    if (teamsBefore != teamsAfter)
        return QRect(0, 0, BOARD_WIDTH, BOARD_HEIGHT);
    const BoardCell* cells = nullptr;
    const int count = BoardCells(teamsAfter, &cells);
    QRect changed;
    for (int k = 0; k < count; ++k)
        if (before[k] != after[k])
            changed |= CellRect(cells[k]);
    return changed;
}

void BoardPicture::DrawCounts(int teams, const std::array<int32_t, 6>& counts) {
    if (!HasImage())
        return;
    const BoardCell* cells = nullptr;
    const int count = BoardCells(teams, &cells);
    // Cells are drawn independently (each clipped to itself on black), so a
    // cell drawn again alone has exactly the pixels of a whole new picture.
    const bool sameLayout = m_shown && m_shown->first == teams;
    if (!sameLayout) {
        m_image.fill(Qt::black);
        m_shown.reset();
    }
    ++m_generation;
    if (count > 0) {
        QPainter painter(&m_image);
        painter.setFont(Font(teams));
        for (int k = 0; k < count; ++k) {
            if (sameLayout && m_shown->second[k] == counts[k])
                continue;
            const QRect rect = CellRect(cells[k]);
            painter.setClipRect(rect);
            if (sameLayout)
                painter.fillRect(rect, Qt::black);
            const Colour colour = m_colours[k];
            painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            // A number wider than its cell is cut at the cell's edges.
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                             QString::number(counts[k]));
        }
    }
    m_shown.emplace(teams, counts);
}

QImage BoardPicture::OverlayImage() const {
    QImage overlay(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    if (HasImage() && m_shown) {
        const auto& [teams, counts] = *m_shown;
        const BoardCell* cells = nullptr;
        const int count = BoardCells(teams, &cells);
        QPainter painter(&overlay);
        // The fonts are made by DrawCounts before anything is shown.
        if (count > 0 && m_fonts[teams - 1])
            painter.setFont(*m_fonts[teams - 1]);
        for (int k = 0; k < count; ++k) {
            const QRect rect = CellRect(cells[k]);
            painter.setClipRect(rect);
            const Colour colour = m_colours[k];
            painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::number(counts[k]));
        }
    }
    return overlay.convertToFormat(QImage::Format_ARGB32);
}

void BoardPicture::ClearBoard() {
    if (HasImage())
        FillBlack();
}

void BoardPicture::ReleaseBoard() {
    m_image = QImage();
    m_shown.reset();
    for (auto& font : m_fonts)
        font.reset();
    ++m_generation;
}

QImage ScaleNearest(const QImage& source, int scale) {
    if (source.isNull() || scale <= 0)
        return QImage();
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    QImage out(src.width() * scale, src.height() * scale, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    EnlargeInto(src, scale, out.rect(), out.bits(), out.bytesPerLine());
    return out;
}

namespace {

// Writes `count` whole blocks of `scale` pixels, one per source pixel. The small
// scales have their own loops with the scale known at compile time, so the
// compiler writes each pixel's block with a few wide stores.
template <int Scale> void WholeBlocks(const uint32_t* in, int count, uint32_t* out) {
    // Four source pixels at a time: their blocks fill whole 16-byte stores.
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t blocks[4 * Scale];
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < Scale; ++k)
                blocks[p * Scale + k] = in[i + p];
        std::memcpy(out + i * Scale, blocks, sizeof blocks);
    }
    for (; i < count; ++i)
        for (int k = 0; k < Scale; ++k)
            out[i * Scale + k] = in[i];
}

// Two pixels as one 64-bit store.
inline void StorePair(uint32_t* out, uint32_t first, uint32_t second) {
    const uint64_t pair = first | static_cast<uint64_t>(second) << 32; // little-endian order
    std::memcpy(out, &pair, sizeof pair);
}

// Scales 2 and 3 in pairs of pixels: the compiler does poorly with blocks of
// 8 and 12 bytes built in memory.
void WholeBlocks2(const uint32_t* in, int count, uint32_t* out) {
    int i = 0;
#ifdef __SSE2__
    // Four pixels, each twice: one load, two interleaves, two 16-byte stores.
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4),
                         _mm_unpackhi_epi32(four, four));
    }
#endif
    for (; i < count; ++i)
        StorePair(out + 2 * i, in[i], in[i]);
}
void WholeBlocks3(const uint32_t* in, int count, uint32_t* out) {
    int i = 0;
    for (; i + 2 <= count; i += 2, out += 6) {
        StorePair(out, in[i], in[i]);
        StorePair(out + 2, in[i], in[i + 1]);
        StorePair(out + 4, in[i + 1], in[i + 1]);
    }
    if (i < count)
        out[0] = out[1] = out[2] = in[i];
}

void WholeBlocks(const uint32_t* in, int count, int scale, uint32_t* out) {
    switch (scale) {
    case 1:
        std::memcpy(out, in, static_cast<size_t>(count) * sizeof(uint32_t));
        return;
    case 2:
        WholeBlocks2(in, count, out);
        return;
    case 3:
        WholeBlocks3(in, count, out);
        return;
    case 4:
        WholeBlocks<4>(in, count, out);
        return;
    default:
        for (int i = 0; i < count; ++i)
            std::fill_n(out + static_cast<size_t>(i) * scale, scale, in[i]);
    }
}

// One enlarged row, columns [left, right): a cut block at each end, whole
// blocks in between.
void EnlargeRow(const uint32_t* in, int scale, int left, int right, uint32_t* out) {
    int sx = left / scale;
    const int lastSx = (right - 1) / scale;
    const int headEnd = std::min((sx + 1) * scale, right);
    out = std::fill_n(out, headEnd - left, in[sx]);
    if (sx == lastSx)
        return;
    ++sx;
    const int whole = (right - lastSx * scale == scale ? lastSx + 1 : lastSx) - sx;
    if (whole > 0) {
        WholeBlocks(in + sx, whole, scale, out);
        out += static_cast<size_t>(whole) * scale;
        sx += whole;
    }
    if (sx <= lastSx)
        std::fill_n(out, right - sx * scale, in[sx]);
}

} // namespace

void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride) {
    if (source.isNull() || scale <= 0 || area.isEmpty())
        return;
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const int left = area.left(), right = area.right() + 1; // enlarged columns [left, right)
    const size_t rowBytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
    int y = area.top();
    uchar* row = target;
    while (y <= area.bottom()) {
        const int sy = y / scale;
        const int rowsOfBlock = std::min((sy + 1) * scale, area.bottom() + 1) - y;
        // The first row of the block is built, the others are copies of it.
        EnlargeRow(reinterpret_cast<const uint32_t*>(sourceBits + sy * sourceStride), scale, left,
                   right, reinterpret_cast<uint32_t*>(row));
        const uchar* first = row;
        row += targetStride;
        for (int r = 1; r < rowsOfBlock; ++r, row += targetStride)
            std::memcpy(row, first, rowBytes);
        y += rowsOfBlock;
    }
}
