#pragma once

#include <ostream>
#include <string>

// Reads the config file at `path` exactly as start-up does and writes a report
// to `out`: every line with its verdict (the key it was recognised as, a
// comment, or why it is ignored), the count of recognised lines against the
// 24 needed, the values the program would use (teams, laps, positions, mirrors
// with their size, keys by name, colours, fonts and the font actually used on
// this machine) and whether each GPI line can be opened here. Opens no window.
// True when the program would start with this file.
bool CheckConfig(const std::string& path, std::ostream& out);
