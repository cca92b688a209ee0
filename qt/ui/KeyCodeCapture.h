#pragma once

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
