#pragma once

#include "AppConfig.h"
#include "BoardLayout.h"

#include <cstdint>
#include <string>

// Draws the board's numbers: the one part of the picture that needs the
// platform's fonts (QPainter on Linux, GDI on Windows). Made for one face and
// weight; the size comes with each call as a logical height in the Windows
// convention (positive: cell height, negative: character height, 0: a default).
class BoardTextPainter {
public:
    virtual ~BoardTextPainter() = default;

    // Draws `text` centred in `cell` of `pixels` (BOARD_WIDTH x BOARD_HEIGHT,
    // 0xFFRRGGBB, rows BOARD_WIDTH pixels apart) in `colour`, anti-aliased, on
    // the black the cell already has. Nothing outside the cell changes: a number
    // wider than its cell is cut at its edges.
    virtual void DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                             Colour colour, int32_t logicalHeight) = 0;
};
