#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"
#include "BoardTextPainter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A rectangle of pixels; empty when width or height is 0.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    int Right() const { return x + width; }   // exclusive
    int Bottom() const { return y + height; } // exclusive
    PixelRect United(const PixelRect& other) const;
    bool operator==(const PixelRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// What the board shows: for each of `teams` cells a number (a team's laps to
// go, or its finishing place) and the colour it is drawn in.
struct BoardFace {
    int teams = 0;
    std::array<int32_t, TEAM_COUNT_MAX> numbers{};
    std::array<Colour, TEAM_COUNT_MAX> colours{};
    bool operator==(const BoardFace& o) const {
        return teams == o.teams && numbers == o.numbers && colours == o.colours;
    }
    bool operator!=(const BoardFace& o) const { return !(*this == o); }
};

// The 208 x 104 scoreboard picture as plain 32-bit pixels (0xFFRRGGBB, rows
// BOARD_WIDTH apart): each team's remaining laps centred in its cell, in the
// team's colour, on black. Only the text comes from the platform.
class BoardRaster {
public:
    // Prepares the picture, all black. On false `error` holds the reason.
    bool InitBoard(std::unique_ptr<BoardTextPainter> text,
                   const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                   const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    // The picture for `teams` teams; any count outside 1..6 gives black. Only the
    // cells whose count changed are drawn again when the picture already shows
    // counts for the same number of teams.
    void DrawCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        Draw(PlainFace(teams, counts));
    }
    // The same for any numbers and colours: a cell is drawn again when its
    // number or its colour changed.
    void Draw(const BoardFace& face);
    // The counts in the teams' own colours: today's board.
    BoardFace PlainFace(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) const {
        return BoardFace{teams, counts, m_colours};
    }
    void ClearBoard();
    void ReleaseBoard();

    bool HasImage() const { return !m_pixels.empty(); }
    // BOARD_WIDTH x BOARD_HEIGHT pixels; null without a picture.
    const uint32_t* Pixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    // Copies the picture to `out` (BOARD_WIDTH x BOARD_HEIGHT); leaves it as it
    // is without a picture.
    void CopyPixels(uint32_t* out) const { std::copy(m_pixels.begin(), m_pixels.end(), out); }
    // Changes each time the picture changes, so copies know when to refresh.
    uint64_t Generation() const { return m_generation; }

    // What the picture shows, as an overlay on a transparent background
    // (0xAARRGGBB, not premultiplied): each lit pixel's alpha is how much of
    // its team's colour it has, so the overlay over black gives the board back
    // and over anything else has no dark fringe. All transparent while the
    // board is black.
    std::vector<uint32_t> Overlay() const;

    // The part of the picture that differs between two faces: the cells whose
    // number or colour changed, or the whole picture when the team count changed.
    static PixelRect ChangedArea(const BoardFace& before, const BoardFace& after);
    static PixelRect ChangedArea(int teamsBefore, const std::array<int32_t, TEAM_COUNT_MAX>& before,
                                 int teamsAfter, const std::array<int32_t, TEAM_COUNT_MAX>& after) {
        return ChangedArea(BoardFace{teamsBefore, before, {}}, BoardFace{teamsAfter, after, {}});
    }

private:
    void FillBlack();

    std::vector<uint32_t> m_pixels;
    std::unique_ptr<BoardTextPainter> m_text;
    std::array<int32_t, TEAM_COUNT_MAX> m_sizes{};
    // What the picture shows, when it shows counts.
    std::optional<BoardFace> m_shown;
    std::array<Colour, TEAM_COUNT_MAX> m_colours{0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    uint64_t m_generation = 0;
};

// The counts a board window is to show, drawn into its picture only when the
// picture is looked at (painted, copied): a burst of laps between two paints
// costs one drawing, and each change tells which part of the windows to repaint.
class PendingCounts {
public:
    using Counts = BoardFace;
    // The board is to show this from now on: the part that changes (all of it
    // after Forget or at first).
    PixelRect Set(const BoardFace& face);
    // The picture was cleared or freed: the next counts change all of it.
    void Forget() {
        m_latest.reset();
        m_pending = false;
    }
    // The counts not drawn yet, once.
    std::optional<Counts> Take();
    // The counts last set (drawn or not); none after Forget or at first.
    const std::optional<Counts>& Latest() const { return m_latest; }

private:
    std::optional<Counts> m_latest;
    bool m_pending = false;
};

// Writes the part `area` (in enlarged pixels, inside the enlarged picture) of the
// enlargement by `scale` of `source` (32-bit pixels, rows `sourceStride` bytes
// apart) to `target`, whose first row starts at `area`'s top-left and whose rows
// are `targetStride` bytes apart: each source pixel becomes a scale x scale
// block. Each source row becomes one target row built pixel by pixel and copied
// for the rest of its block, so the cost is close to writing the target's bytes
// once.
void EnlargePixels(const uint8_t* source, std::ptrdiff_t sourceStride, int scale,
                   const PixelRect& area, uint8_t* target, std::ptrdiff_t targetStride);

// One enlargement of a changed part for all the mirrors of its scale: the first
// mirror that paints the part enlarges it here, the others take it from here.
class EnlargementCache {
public:
    // Larger parts (a mirror covering a screen, repainted whole) are not kept.
    static constexpr size_t MAX_BYTES = 4u << 20;

    // Where the enlargement is kept, when not in memory of the cache's own (a
    // segment the display server reads, say).
    class Storage {
    public:
        virtual ~Storage() = default;
        // At least `bytes` to write the next enlargement into; what was held
        // before is given up. Null when there is no such room.
        virtual uint8_t* Room(size_t bytes) = 0;
    };
    explicit EnlargementCache(Storage* storage = nullptr, size_t maxBytes = MAX_BYTES)
        : m_storage(storage), m_maxBytes(maxBytes) {}

    // `area` (in enlarged pixels) of the picture `source` (BOARD_WIDTH pixels a
    // row) in its version `generation`, enlarged `scale` times: the address of
    // the area's top-left pixel, rows `*stride` bytes apart, valid until the
    // next call. Null when the area is larger than the most it keeps, or the
    // storage has no room.
    const uint8_t* Get(const uint32_t* source, uint64_t generation, int scale,
                       const PixelRect& area, std::ptrdiff_t* stride);
    // The enlarged pixels held: what the last Get returned lies in it.
    const PixelRect& Area() const { return m_area; }

private:
    Storage* m_storage;
    size_t m_maxBytes;
    std::vector<uint32_t> m_pixels; // without a storage
    uint8_t* m_held = nullptr;      // the enlargement of m_area, rows m_area.width apart
    const uint32_t* m_source = nullptr;
    uint64_t m_generation = 0;
    int m_scale = 0;
    PixelRect m_area;
};

// The overlay (see BoardRaster::Overlay) of `pixels`, a picture of `teams`
// cells drawn in `colours`, into `overlay` (BOARD_WIDTH * BOARD_HEIGHT).
void BoardOverlay(const uint32_t* pixels, int teams,
                  const std::array<Colour, TEAM_COUNT_MAX>& colours, uint32_t* overlay);
