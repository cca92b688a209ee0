#include "DisplayCheck.h"

// Elsewhere the platform's own display is always there.
bool DisplayAvailable(std::string*) {
    return true;
}

bool ScreenSize(int*, int*) {
    return false;
}
