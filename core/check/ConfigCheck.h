#pragma once

#include "BoardRaster.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// What the config check asks of the machine it runs on; each front end answers
// in its own way. An empty function means "not known here".
struct CheckFacts {
    // The process of a running Zentrel that holds this config file, or 0.
    std::function<int64_t(const std::string& configPath)> runningHolder;
    // The display's screens, one rectangle per monitor in desktop pixels
    // (negative left of or above the first); none without a display.
    std::function<std::vector<PixelRect>()> screens;
    // The name of the key with this code ("A", "F5"), "" when no key gives it.
    std::function<std::string(int32_t code)> keyName;
    // Why team keys can't count while another program has the focus here
    // ("" when they can).
    std::function<std::string()> backgroundKeysProblem;
    // The font the board would use for a face, logical height and weight, as
    // "<family> <pixels> px".
    std::function<std::string(const std::string& face, int32_t logicalHeight, bool bold)> fontUsed;
};

// Reads the config file at `path` exactly as start-up does and writes a report
// to `out`: every line with its verdict (the key it was recognised as, a
// comment, or why it is ignored), the count of recognised lines against the
// 24 needed, the values the program would use (teams, laps, positions, mirrors
// with their size, keys by name, colours, fonts and the font actually used on
// this machine) and whether each GPI line can be opened here. Opens no window.
// The verdict, which is also the exit code of --check-config.
enum class CheckVerdict {
    Starts = 0,        // the program would start with this file
    DoesNotStart = 1,  // it would not: the report's last line says why
    HeldByRunning = 3, // the file is fine, but a Zentrel with it is running now,
                       // so a second one would not start
};
CheckVerdict CheckConfig(const std::string& path, std::ostream& out, const CheckFacts& facts);
