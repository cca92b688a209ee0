#pragma once

#include <cstdint>

class QKeyEvent;

// The Windows virtual-key code of a key-down event; 0 when the key has none.
int32_t KeyEventCode(const QKeyEvent& event);
