#pragma once

#include "ConfigParser.h"

#include "BoardRaster.h"

#include <cstdint>
#include <string>
#include <vector>

// What the config check and the start-up notes say about a file, in one place.

// Why a line that is neither a comment nor recognised is ignored, starting with
// "ignored: " ("empty" for a blank line). The first line of a file saved with a
// byte-order mark is named as such.
std::string WhyIgnored(const ConfigLine& line);

// For a keyN= line whose value is a letter: why it takes no key, else "".
std::string KeyLetterNote(const ConfigLine& line);

// " (off every screen of this display, W x H: nobody will see it)" for an area
// that meets none of `screens` (the monitors' rectangles in desktop pixels;
// a monitor left of or above the first has negative coordinates), else "".
// W x H is the size of the area the screens span; where that does not start at
// (0, 0) its corner comes first ("from (-1920, 0), 3840 x 1080").
std::string OffScreenNote(int64_t x, int64_t y, int64_t w, int64_t h,
                          const std::vector<PixelRect>& screens);

// The line as it can be printed: control characters as '?', at most 120 bytes.
std::string PrintableLine(const std::string& text);
