#pragma once

#include <string>

// Whether the display the program is about to use can be reached. Qt ends the
// program with an abort when its platform finds no display; the operator is
// told what is missing instead. False with the reason in words.
bool DisplayAvailable(std::string* why);

// The size of the display's screen area (all monitors together), where one can
// be reached; false without a display.
bool ScreenSize(int* width, int* height);
