#include "BoardWindowName.h"

// Elsewhere a window's title and class are what the window system makes of them.
void NameBoardWindow(QWidget*, const char*) {}

void ShowBoardWindowsNow() {}

std::vector<QRect> BoardWindowsOnDisplay() {
    return {};
}
