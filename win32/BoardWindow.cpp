#include "BoardWindow.h"

#include "resource.h"

#include <algorithm>
#include <vector>

namespace {
const char* const CLASS_NAME = BOARD_WINDOW_CLASS;

bool RegisterBoardClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = DefWindowProcA; // replaced per window below
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
        wc.lpszClassName = CLASS_NAME;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}
} // namespace

BoardWindow::~BoardWindow() {
    Destroy();
}

bool BoardWindow::CreateAt(int x, int y, int width, int height, std::string* why) {
    const auto failed = [why](const char* what) {
        *why = std::string("Can't make a board window: ") + what + " failed (Windows error " +
               std::to_string(GetLastError()) + ")";
        return false;
    };
    if (!RegisterBoardClass())
        return failed("RegisterClass");
    // Topmost and a tool window: above ordinary windows, no taskbar button, no
    // owner, so minimising the main window leaves it where it is.
    m_hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, CLASS_NAME, "", WS_POPUP, x, y,
                             width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_hwnd)
        return failed("CreateWindowEx");
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    // Windows may have fitted a large popup to the screen: its size is the
    // configured one.
    SetWindowPos(m_hwnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    return true;
}

void BoardWindow::Destroy() {
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        DestroyWindow(hwnd);
        m_hwnd = nullptr;
    }
}

LRESULT CALLBACK BoardWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<BoardWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self)
            self->OnPaint(dc, ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        // A mirror may be larger than the screen: no size limit.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxTrackSize = {32767, 32767};
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE; // a click on the board does not take the focus
    case WM_DESTROY:
        if (self) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            self->m_hwnd = nullptr;
            self->OnDestroy();
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void PaintEnlarged(HDC dc, const uint32_t* pixels, int scale, const RECT& area, int originX,
                   int originY, std::optional<uint64_t> generation) {
    // In window pixels: where the enlarged picture is.
    const int enlargedWidth = BOARD_WIDTH * scale - originX,
              enlargedHeight = BOARD_HEIGHT * scale - originY;
    RECT shown{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
               std::min<LONG>(area.right, enlargedWidth),
               std::min<LONG>(area.bottom, enlargedHeight)};
    // What lies outside the enlarged picture stays black.
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!pixels || scale <= 0 || shown.right <= shown.left || shown.bottom <= shown.top) {
        FillRect(dc, &area, black);
        return;
    }
    if (area.right > shown.right) {
        RECT right{shown.right, area.top, area.right, area.bottom};
        FillRect(dc, &right, black);
    }
    if (area.bottom > shown.bottom) {
        RECT below{area.left, shown.bottom, shown.right, area.bottom};
        FillRect(dc, &below, black);
    }
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The part as the other mirrors of this scale enlarged it this turn (or
    // now, for them).
    static EnlargementCache shared;
    std::ptrdiff_t stride = 0;
    const PixelRect part{shown.left + originX, shown.top + originY, width, height};
    if (const uint8_t* enlarged =
            generation ? shared.Get(pixels, *generation, scale, part, &stride) : nullptr) {
        const int skipped = part.x - shared.Area().x; // columns left of the part
        info.bmiHeader.biWidth = static_cast<LONG>(stride / 4);
        info.bmiHeader.biHeight = -height;
        SetDIBitsToDevice(dc, shown.left, shown.top, width, height, skipped, 0, 0, height,
                          enlarged - static_cast<std::ptrdiff_t>(skipped) * 4, &info,
                          DIB_RGB_COLORS);
        return;
    }
    // Only the part to paint is enlarged, in bands, so a huge mirror costs no
    // huge buffer.
    const int bandRows = std::max(1, std::min(height, (4 << 20) / (width * 4)));
    std::vector<uint32_t> band(static_cast<size_t>(width) * bandRows);
    for (int top = shown.top; top < shown.bottom; top += bandRows) {
        const int rows = std::min(bandRows, static_cast<int>(shown.bottom) - top);
        EnlargePixels(reinterpret_cast<const uint8_t*>(pixels), BOARD_WIDTH * 4, scale,
                      PixelRect{shown.left + originX, top + originY, width, rows},
                      reinterpret_cast<uint8_t*>(band.data()), width * 4);
        info.bmiHeader.biHeight = -rows;
        SetDIBitsToDevice(dc, shown.left, top, width, rows, 0, 0, 0, rows, band.data(), &info,
                          DIB_RGB_COLORS);
    }
}
