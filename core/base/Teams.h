#pragma once

// The most teams an event has: the board's cells, the GPI lines, the team keys
// and the main window's rows are this many.
constexpr int TEAM_COUNT_MAX = 6;
