#pragma once

#include <QRect>

#include <vector>

class QWidget;

// Gives a board or mirror window no title and a class name of its own ("name"
// as both instance and class), so window-capture tools, scripts and window
// rules can tell it from the main window, which is titled "Zentrel". Creates the
// native window if it does not exist yet. Does nothing where the platform has no
// such names.
void NameBoardWindow(QWidget* window, const char* name);

// Sends the windows made so far to the display now rather than at the next
// turn of the event loop, so that they show while the program goes on starting.
void ShowBoardWindowsNow();

// Where the board and mirror windows of every program on the display are (a
// copy of this program that started first has its own), as named above; none
// where the platform does not tell.
std::vector<QRect> BoardWindowsOnDisplay();
