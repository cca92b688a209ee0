#pragma once

#include "BoardRaster.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// The window class of the board and the mirrors.
constexpr const char* BOARD_WINDOW_CLASS = "ZentrelBoardWindow";

// What the board window and the mirrors share: one window class (redraw on
// resize, arrow cursor, black background, the application's icon), a borderless
// topmost popup at screen pixels with no taskbar button, and no input handled.
class BoardWindow {
public:
    BoardWindow() = default;
    virtual ~BoardWindow();
    BoardWindow(const BoardWindow&) = delete;
    BoardWindow& operator=(const BoardWindow&) = delete;

    // Creates the window at (x, y) with the given size, shown. False when
    // Windows refuses.
    // False with why when Windows made no window.
    bool CreateAt(int x, int y, int width, int height, std::string* why);
    void Destroy();
    HWND Handle() const { return m_hwnd; }

protected:
    virtual void OnPaint(HDC dc, const RECT& area) = 0;
    virtual void OnDestroy() {}

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = nullptr;
};

// Copies `area` (window pixels) of the picture enlarged by `scale` to `dc`;
// each picture pixel becomes a scale x scale block, exactly. The window's (0, 0)
// shows the enlarged picture's (originX, originY). Given the picture's
// `generation` (see BoardRaster::Generation), the enlargement of the part is
// made once for every mirror of that scale that paints it.
void PaintEnlarged(HDC dc, const uint32_t* pixels, int scale, const RECT& area, int originX = 0,
                   int originY = 0, std::optional<uint64_t> generation = std::nullopt);
