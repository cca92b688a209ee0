#pragma once

#include <cstdint>

// Windows virtual-key codes for Qt keys, so that the key codes in existing
// config.ini files keep their meaning on every platform. `keypad` is true when the
// key came from the numeric keypad. Returns 0 for a key with no code.
int32_t VirtualKeyFromQtKey(int qtKey, bool keypad);
