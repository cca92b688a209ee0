#pragma once

#include <string>

// Whether the display the program is about to use can be reached. Qt ends the
// program with an abort when its platform finds no display; the operator is
// told what is missing instead. False with the reason in words.
bool DisplayAvailable(std::string* why);
