#pragma once

#include <QString>

#include <cstdint>

class QWidget;

// The window that owns pending key-code requests (the main window).
class KeyCodeRequests {
public:
    virtual ~KeyCodeRequests() = default;
    // The next key-down between runs is shown for `window` instead of being acted on.
    virtual void RequestKeyCode(QWidget* window) = 0;
    // Clears the request if it is `window`'s.
    virtual void CancelKeyCode(QWidget* window) = 0;
};

// "Key code = 112 (0x70)"
QString FormatKeyCode(int32_t code);

// Gives `window` the focus and shows the code in a box it owns.
void ShowKeyCode(QWidget* window, int32_t code);
