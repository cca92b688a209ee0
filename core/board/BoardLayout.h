#pragma once

#include <array>

constexpr int BOARD_WIDTH = 208;
constexpr int BOARD_HEIGHT = 104;

// A cell of the picture in pixels; right and bottom are exclusive.
struct BoardCell {
    int left, top, right, bottom;
};

// The cells for `teams` teams shown (1..6), teams filling the grid row by row
// from the top left. Returns 0 cells for any other count.
int BoardCells(int teams, const BoardCell** cells);
