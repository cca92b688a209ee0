#pragma once

#include <string>

// The XKB name of the keyboard layout in use ("de", "fr(oss)"), or empty where
// it cannot be known. Asked of the display server each time: an operator may
// switch layouts at any moment.
std::string CurrentKeyboardLayout();
