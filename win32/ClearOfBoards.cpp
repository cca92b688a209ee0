/*
 * Finds where the board windows of all running programs lie and moves another window off them.
 * PlaceClearOfBoardWindows collects their rectangles and the work areas through the two
 * enumeration callbacks, then lets ClearPlaceFor choose the spot. MessageBoxesClearOfBoards
 * applies the same placement to message boxes through a hook on the thread that made it, so it
 * must be destroyed on that thread's watch, after the boxes it covers.
 */
#include "ClearOfBoards.h"

#include "BoardWindow.h"

#include <cstring>

namespace {

BOOL CALLBACK AddBoardWindow(HWND hwnd, LPARAM data) {
    char kind[64] = "";
    RECT r;
    // Hidden and empty windows cover nothing and are left out. Edges become position and size:
    // 100,50 to 500,350 is kept as {100, 50, 400, 300}.
    if (IsWindowVisible(hwnd) && GetClassNameA(hwnd, kind, sizeof kind) &&
        std::strcmp(kind, BOARD_WINDOW_CLASS) == 0 && GetWindowRect(hwnd, &r) && r.right > r.left &&
        r.bottom > r.top)
        reinterpret_cast<std::vector<PixelRect>*>(data)->push_back(
            {r.left, r.top, r.right - r.left, r.bottom - r.top});
    return TRUE;
}

struct ScreenList {
    bool workArea;
    std::vector<PixelRect> screens;
};

BOOL CALLBACK AddScreen(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* list = reinterpret_cast<ScreenList*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        const RECT& r = list->workArea ? info.rcWork : info.rcMonitor;
        list->screens.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return TRUE;
}

LRESULT CALLBACK PlaceBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char kind[16] = "";
        // A message box is a dialog of the system's class; placed once.
        if (GetClassNameA(window, kind, sizeof kind) && std::strcmp(kind, "#32770") == 0 &&
            !GetPropA(window, "ZentrelPlaced")) {
            // The mark stays on the box, so a later activation leaves it where the operator has
            // dragged it.
            SetPropA(window, "ZentrelPlaced", reinterpret_cast<HANDLE>(1));
            PlaceClearOfBoardWindows(window);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

std::vector<PixelRect> DisplayScreens(bool workArea) {
    ScreenList list{workArea, {}};
    EnumDisplayMonitors(nullptr, nullptr, &AddScreen, reinterpret_cast<LPARAM>(&list));
    return list.screens;
}

bool PlaceClearOfBoardWindows(HWND window) {
    std::vector<PixelRect> avoid;
    // Every program's boards: another copy's (another config file's) too.
    EnumWindows(&AddBoardWindow, reinterpret_cast<LPARAM>(&avoid));
    RECT own;
    // A window whose rectangle can't be read stays where it is and counts as placed.
    if (!GetWindowRect(window, &own))
        return true;
    const auto place =
        ClearPlaceFor({own.left, own.top, own.right - own.left, own.bottom - own.top}, avoid,
                      DisplayScreens(true));
    // No clear place: only the stacking order changes, not position, size or focus.
    if (!place) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return false;
    }
    if (place->first != own.left || place->second != own.top)
        SetWindowPos(window, nullptr, place->first, place->second, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

MessageBoxesClearOfBoards::MessageBoxesClearOfBoards()
    : m_hook(SetWindowsHookExA(WH_CBT, &PlaceBoxes, nullptr, GetCurrentThreadId())) {}

MessageBoxesClearOfBoards::~MessageBoxesClearOfBoards() {
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
}
