#include "DisplayCheck.h"

// Elsewhere the platform's own display is always there.
bool DisplayAvailable(std::string*) {
    return true;
}

std::vector<PixelRect> DisplayScreenArea() {
    return {};
}
