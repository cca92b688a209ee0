/*
 * Formats a key code in decimal and hex, 65 as "Key code = 65 (0x41)", and shows it after focusing
 * the given window, if any.
 */
#include "KeyCodeCapture.h"

#include "MessageBox.h"

#include <QWidget>

#include <cstdio>

QString FormatKeyCode(int32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "Key code = %d (0x%X)", code, static_cast<unsigned>(code));
    return QString::fromLatin1(text);
}

void ShowKeyCode(QWidget* window, int32_t code) {
    if (window) {
        window->activateWindow();
        window->setFocus();
    }
    ShowMessageBox(window, FormatKeyCode(code), "Print Key Code");
}
