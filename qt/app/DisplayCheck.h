#pragma once

#include "BoardRaster.h"

#include <string>
#include <vector>

// Whether the display the program is about to use can be reached. Qt ends the
// program with an abort when its platform finds no display; the operator is
// told what is missing instead. False with the reason in words.
bool DisplayAvailable(std::string* why);

// The display's screen area, where one can be reached (X11 has one, from
// (0, 0)); none without a display.
std::vector<PixelRect> DisplayScreenArea();
