#pragma once

#include "WindowPlace.h"

#include <windows.h>

#include <vector>

// The board and mirror windows stay above everything, so every other window of
// the program (the main window, its dialogs and message boxes) goes where they
// do not hide it: its own place when that is clear, else the nearest clear
// place on the screens' work areas. Where the screens leave no room, the
// window is kept above them instead. False when it had to be kept above.
bool PlaceClearOfBoardWindows(HWND window);

// The display's screens: their work areas (without the task bar) or whole.
std::vector<PixelRect> DisplayScreens(bool workArea);

// While an object lives, every message box this thread opens is placed clear of
// the board windows as it appears.
class MessageBoxesClearOfBoards {
public:
    MessageBoxesClearOfBoards();
    ~MessageBoxesClearOfBoards();
    MessageBoxesClearOfBoards(const MessageBoxesClearOfBoards&) = delete;
    MessageBoxesClearOfBoards& operator=(const MessageBoxesClearOfBoards&) = delete;

private:
    HHOOK m_hook;
};
