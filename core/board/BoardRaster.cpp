/*
 * Draws team numbers into a small 32-bit picture, derives a transparent overlay from it and
 * enlarges parts of it for bigger windows. PendingCounts holds the newest face until it is wanted;
 * Draw then compares it with the face already in the pixels and redoes only the cells that differ.
 * The generation counter ties the steps together: it rises with each drawing, clearing or release,
 * and EnlargementCache uses it to tell whether its stored blocks still match. InitBoard has to
 * succeed before Draw or ClearBoard has an effect.
 */
#include "BoardRaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// An empty rectangle is neutral here, whatever its x and y, so a union can be built up from a
// default PixelRect without pulling in the corner at 0,0.
PixelRect PixelRect::United(const PixelRect& other) const {
    if (Empty())
        return other;
    if (other.Empty())
        return *this;
    const int left = std::min(x, other.x), top = std::min(y, other.y);
    const int right = std::max(Right(), other.Right()), bottom = std::max(Bottom(), other.Bottom());
    return PixelRect{left, top, right - left, bottom - top};
}

namespace {
constexpr uint32_t BLACK = 0xFF000000u;

// Exclusive edges make the size a plain difference: the cell {70, 0, 138, 104} becomes x 70, y 0,
// width 68, height 104.
PixelRect CellRect(const BoardCell& c) {
    return PixelRect{c.left, c.top, c.right - c.left, c.bottom - c.top};
}
} // namespace

// Takes ownership of the painter; a null one is the only failure and leaves the object as it was.
// `sizes` is indexed by team count less one, `colours` by cell.
bool BoardRaster::InitBoard(std::unique_ptr<BoardTextPainter> text,
                            const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                            const std::array<Colour, TEAM_COUNT_MAX>& colours,
                            char (&error)[1024]) {
    if (!text) {
        std::snprintf(error, sizeof error, "Can't create compatible bitmap %dx%d", BOARD_WIDTH,
                      BOARD_HEIGHT);
        return false;
    }
    m_pixels.assign(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT, BLACK);
    m_text = std::move(text);
    m_sizes = sizes;
    m_colours = colours;
    FillBlack();
    return true;
}

void BoardRaster::FillBlack() {
    std::fill(m_pixels.begin(), m_pixels.end(), BLACK);
    // Forgetting the face makes the next Draw paint each cell, even when its numbers are the ones
    // shown before the clearing.
    m_shown.reset();
    ++m_generation;
}

// The result is one bounding rectangle, so it can include unchanged cells. With six teams, changes
// in cells 0 and 4 give {0, 0, 138, 104}, which also covers cells 1 and 3. Equal faces give an
// empty rectangle.
PixelRect BoardRaster::ChangedArea(const BoardFace& before, const BoardFace& after) {
    if (before.teams != after.teams)
        return PixelRect{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
    const BoardCell* cells = nullptr;
    const int count = BoardCells(after.teams, &cells);
    PixelRect changed;
    for (int k = 0; k < count; ++k)
        if (before.numbers[k] != after.numbers[k] || before.colours[k] != after.colours[k])
            changed = changed.United(CellRect(cells[k]));
    return changed;
}

PixelRect PendingCounts::Set(const BoardFace& face) {
    // Compared with the last face set, drawn or not, since the screens were already told about the
    // changes leading up to that one.
    const PixelRect changed = m_latest ? BoardRaster::ChangedArea(*m_latest, face)
                                       : PixelRect{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
    m_latest = face;
    m_pending = true;
    return changed;
}

std::optional<PendingCounts::Counts> PendingCounts::Take() {
    if (!m_pending)
        return std::nullopt;
    m_pending = false;
    // m_latest stays, because Latest and the comparison in the next Set still need it.
    return m_latest;
}

void BoardRaster::Draw(const BoardFace& face) {
    if (!HasImage())
        return;
    const int teams = face.teams;
    const BoardCell* cells = nullptr;
    const int count = BoardCells(teams, &cells);
    // Cells are drawn independently (each clipped to itself on black), so a
    // cell drawn again alone has exactly the pixels of a whole new picture.
    const bool sameLayout = m_shown && m_shown->teams == teams;
    // A different team count moves the cell borders, so old digits could lie across the new cells;
    // all of it goes black and each new cell is drawn.
    if (!sameLayout) {
        std::fill(m_pixels.begin(), m_pixels.end(), BLACK);
        m_shown.reset();
    }
    // Rises even if no cell turns out to differ: that may refresh a copy needlessly but cannot
    // leave one stale.
    ++m_generation;
    for (int k = 0; k < count; ++k) {
        if (sameLayout && m_shown->numbers[k] == face.numbers[k] &&
            m_shown->colours[k] == face.colours[k])
            continue;
        const BoardCell& cell = cells[k];
        // The painter blends its text onto black, so the old number has to be wiped first. After a
        // layout change the whole picture is black already.
        if (sameLayout)
            for (int y = cell.top; y < cell.bottom; ++y)
                std::fill_n(&m_pixels[static_cast<size_t>(y) * BOARD_WIDTH + cell.left],
                            cell.right - cell.left, BLACK);
        // The text height depends on how many teams are shown, not on the cell. The index is in
        // range because BoardCells returns no cells for counts outside 1..6.
        m_text->DrawCentred(m_pixels.data(), cell, std::to_string(face.numbers[k]), face.colours[k],
                            m_sizes[teams - 1]);
    }
    m_shown = face;
}

std::vector<uint32_t> BoardRaster::Overlay() const {
    std::vector<uint32_t> overlay(static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT, 0);
    if (HasImage() && m_shown)
        BoardOverlay(m_pixels.data(), m_shown->teams, m_shown->colours, overlay.data());
    return overlay;
}

// Works backwards from blended pixels to colour and alpha. With a brightest channel of 255, a
// pixel lit to 128 gets alpha 128, and its channel of 128 is restored to 255.
void BoardOverlay(const uint32_t* pixels, int teams,
                  const std::array<Colour, TEAM_COUNT_MAX>& colours, uint32_t* overlay) {
    std::fill_n(overlay, static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT, 0u);
    const BoardCell* cells = nullptr;
    const int count = BoardCells(teams, &cells);
    for (int k = 0; k < count; ++k) {
        const Colour colour = colours[k];
        // Colour keeps red in its low byte while pixels keep blue there; taking the maximum makes
        // that order irrelevant.
        const int brightest =
            std::max({int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)});
        if (brightest == 0)
            continue; // a black team colour draws nothing
        const BoardCell& cell = cells[k];
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x) {
                const size_t at = static_cast<size_t>(y) * BOARD_WIDTH + x;
                const uint32_t b = pixels[at];
                const int r = (b >> 16) & 0xFF, g = (b >> 8) & 0xFF, bl = b & 0xFF;
                const int lit = std::max({r, g, bl});
                // Unlit pixels stay transparent. For lit ones the rounded alpha is at least 1, so
                // unblend never divides by zero.
                if (lit == 0)
                    continue;
                // The text's coverage, from how much of the colour's brightest
                // channel the pixel has; the colour itself is the pixel's own
                // without the black it was blended with.
                const int alpha = std::min(255, (lit * 255 + brightest / 2) / brightest);
                const auto unblend = [alpha](int c) {
                    return std::min(255, (c * 255 + alpha / 2) / alpha);
                };
                overlay[at] =
                    static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(unblend(r)) << 16 |
                    static_cast<uint32_t>(unblend(g)) << 8 | static_cast<uint32_t>(unblend(bl));
            }
    }
}

void BoardRaster::ClearBoard() {
    if (HasImage())
        FillBlack();
}

// The empty vector is what makes HasImage false. The generation goes on counting instead of
// restarting, so a picture prepared later is not mistaken for an earlier one.
void BoardRaster::ReleaseBoard() {
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_shown.reset();
    m_text.reset();
    ++m_generation;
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
    // The up to three pixels left over from the groups of four.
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
        // Pixels a b c d become a a b b in the low interleave and c c d d in the high one. The
        // unaligned load and stores matter, as rows may start at any pixel.
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4),
                         _mm_unpackhi_epi32(four, four));
    }
#endif
    // Finishes the remainder after the vector loop, or does the whole row without SSE2.
    for (; i < count; ++i)
        StorePair(out + 2 * i, in[i], in[i]);
}
void WholeBlocks3(const uint32_t* in, int count, uint32_t* out) {
    int i = 0;
    // Pixels a and b become a a a b b b in three pair stores. `out` advances with the loop, so an
    // odd last pixel is written right behind them.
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
    // With scale 3, left 4 and right 11, the head is 2 pixels of source 1, then comes one whole
    // block of source 2, then 2 pixels of source 3: 7 in all.
    int sx = left / scale;
    const int lastSx = (right - 1) / scale;
    const int headEnd = std::min((sx + 1) * scale, right);
    out = std::fill_n(out, headEnd - left, in[sx]);
    if (sx == lastSx)
        return;
    ++sx;
    // The last block counts as whole only when `right` falls on its end; sx then passes lastSx and
    // the tail below is skipped.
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

void EnlargePixels(const uint8_t* source, std::ptrdiff_t sourceStride, int scale,
                   const PixelRect& area, uint8_t* target, std::ptrdiff_t targetStride) {
    if (!source || scale <= 0 || area.Empty())
        return;
    const int left = area.x, right = area.Right(); // enlarged columns [left, right)
    const size_t rowBytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
    int y = area.y;
    uint8_t* row = target;
    while (y < area.Bottom()) {
        const int sy = y / scale;
        // The first and last blocks may be cut by the area. At scale 3, rows 5 to 9 are built as
        // groups of 1, 3 and 1.
        const int rowsOfBlock = std::min((sy + 1) * scale, area.Bottom()) - y;
        // The first row of the block is built, the others are copies of it.
        EnlargeRow(reinterpret_cast<const uint32_t*>(source + sy * sourceStride), scale, left,
                   right, reinterpret_cast<uint32_t*>(row));
        const uint8_t* first = row;
        row += targetStride;
        for (int r = 1; r < rowsOfBlock; ++r, row += targetStride)
            std::memcpy(row, first, rowBytes);
        y += rowsOfBlock;
    }
}

// A request is served from the held pixels when source, generation and scale match and its area
// lies inside the held one; otherwise the new area replaces what was held.
const uint8_t* EnlargementCache::Get(const uint32_t* source, uint64_t generation, int scale,
                                     const PixelRect& area, std::ptrdiff_t* stride) {
    if (!source || scale <= 0 || area.Empty())
        return nullptr;
    const bool held = m_held && m_source == source && m_generation == generation &&
                      m_scale == scale && area.x >= m_area.x && area.y >= m_area.y &&
                      area.Right() <= m_area.Right() && area.Bottom() <= m_area.Bottom();
    if (!held) {
        const size_t bytes =
            static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * sizeof(uint32_t);
        // Tested before anything is touched, so a refused area leaves the held enlargement usable.
        if (bytes > m_maxBytes)
            return nullptr;
        if (m_storage) {
            // When the storage has no room m_held becomes null, which also makes the next call a
            // miss.
            m_held = m_storage->Room(bytes);
        } else {
            // The buffer only grows. Its address is fetched again because resizing can move it.
            m_pixels.resize(std::max(m_pixels.size(), bytes / sizeof(uint32_t)));
            m_held = reinterpret_cast<uint8_t*>(m_pixels.data());
        }
        if (!m_held)
            return nullptr;
        EnlargePixels(reinterpret_cast<const uint8_t*>(source), BOARD_WIDTH * sizeof(uint32_t),
                      scale, area, m_held,
                      static_cast<std::ptrdiff_t>(area.width * sizeof(uint32_t)));
        m_source = source;
        m_generation = generation;
        m_scale = scale;
        m_area = area;
    }
    *stride = static_cast<std::ptrdiff_t>(m_area.width * sizeof(uint32_t));
    // Rows are as far apart as the held area is wide, not the requested one. If {100, 50} with
    // width 300 is held and {130, 60} is asked for, the offset is 10 * 1200 + 30 * 4 = 12120
    // bytes.
    return m_held + static_cast<size_t>(area.y - m_area.y) * *stride +
           static_cast<size_t>(area.x - m_area.x) * sizeof(uint32_t);
}
