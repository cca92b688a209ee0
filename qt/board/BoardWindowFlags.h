#pragma once

#include <QWidget>

// Makes `window` a borderless window that stays above ordinary windows, has no
// taskbar entry, takes no focus and sits at exact screen pixels.
void MakeBoardWindow(QWidget* window);
