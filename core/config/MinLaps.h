#pragma once

#include "AppConfig.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Doubtful laps: a lap of a team sooner than its shortest lap after its last
// one is held for the operator to count or drop, whatever input it came from.
// minlap=<seconds> is every team's, minlap<N>=<seconds> team N's own (0: none
// for that team); seconds with at most three decimals, at most a day.

// Each team's shortest lap in milliseconds (0: no lap of it is held). A line
// that can't be read is in `problems` with why, and holds nothing.
std::array<int64_t, TEAM_COUNT_MAX> MinLapsOf(const AppConfig& config,
                                              std::vector<std::string>* problems);

// "30 s", "12.5 s".
std::string MinLapText(int64_t ms);
