#include "KeyboardLayout.h"

// Elsewhere the platform gives layout-true key codes itself.
std::string CurrentKeyboardLayout() {
    return std::string();
}
