#pragma once

#include "ConfigParser.h"

#include <cstdint>
#include <string>

// What the config check and the start-up notes say about a file, in one place.

// Why a line that is neither a comment nor recognised is ignored, starting with
// "ignored: " ("empty" for a blank line). The first line of a file saved with a
// byte-order mark is named as such.
std::string WhyIgnored(const ConfigLine& line);

// For a keyN= line whose value is a letter: why it takes no key, else "".
std::string KeyLetterNote(const ConfigLine& line);

// " (off every screen of this display, W x H: nobody will see it)" for an area
// that lies wholly outside the screen area of `width` x `height`, else "".
std::string OffScreenNote(int64_t x, int64_t y, int64_t w, int64_t h, int width, int height);

// The line as it can be printed: control characters as '?', at most 120 bytes.
std::string PrintableLine(const std::string& text);
