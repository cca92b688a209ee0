/*
 * Builds a white popup that lists links in a grid, each with a title above and the link's text
 * below its QR code. The first Show lays out the grid, creates the labels as child windows and
 * records where each code goes; Paint later draws the codes from those records. Closing only hides
 * the window, so a later Show brings back the same contents.
 */
#include "StationLinksWindow.h"

#include "StationLinks.h"
#include "resource.h"

#include <algorithm>

namespace {
// In pixels, except QUIET, which counts modules: the blank border a scanner needs around a QR
// code.
constexpr int MODULE_PX = 5, QUIET = 4, MARGIN = 12, LINE = 18, COLUMN = 280;

// The static runs the registration once and keeps its result, even a failure. A class that already
// exists counts as success.
bool RegisterLinksClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA; // replaced per window
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
        wc.lpszClassName = STATION_LINKS_CLASS;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// SS_NOPREFIX keeps an "&" in a link visible instead of turning it into an underline.
HWND Text(HWND parent, const std::string& text, int id, int x, int y, int width) {
    HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, x,
                                 y, width, LINE, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                                 GetModuleHandleA(nullptr), nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return label;
}
} // namespace

StationLinksWindow::~StationLinksWindow() {
    if (m_hwnd)
        DestroyWindow(m_hwnd);
}

// Once the window exists, `links` and `note` are ignored. After a failed creation m_hwnd stays
// null, so the next call starts over.
bool StationLinksWindow::Show(HWND owner, const std::vector<Link>& links, const std::string& note) {
    if (m_hwnd) {
        ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
        return true;
    }
    if (!RegisterLinksClass())
        return false;
    m_links = links;
    // The largest code sets the side for all cells: 25 modules give (25 + 8) * 5 = 165 pixels.
    int codeSide = 0;
    for (const Link& link : links)
        codeSide =
            std::max(codeSide, (static_cast<int>(link.modules.size()) + 2 * QUIET) * MODULE_PX);
    const int columns = std::max(1, std::min(4, static_cast<int>(links.size())));
    // Rounds up: 5 links in 4 columns give (5 + 3) / 4 = 2 rows.
    const int rows = (static_cast<int>(links.size()) + columns - 1) / columns;
    const int noteHeight = note.empty() ? 0 : 2 * LINE;
    const int cell = LINE + codeSide + LINE + MARGIN;
    const int width = MARGIN + columns * (COLUMN + MARGIN);
    const int height = MARGIN + noteHeight + std::max(1, rows) * cell;
    RECT frame{0, 0, width, height};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Grows the frame so that the client area, not the whole window, gets the computed size.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
    RECT placeBeside{};
    GetWindowRect(owner, &placeBeside);
    // Never activated, above the other windows, beside the main window.
    m_hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                             STATION_LINKS_CLASS, STATION_LINKS_TITLE, style, placeBeside.right,
                             placeBeside.top, frame.right - frame.left, frame.bottom - frame.top,
                             owner, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_hwnd)
        return false;
    // The object pointer goes in before the procedure that reads it. Messages sent during creation
    // went to DefWindowProcA.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    int id = 100;
    if (!note.empty())
        Text(m_hwnd, note, id++, MARGIN, MARGIN, width - 2 * MARGIN);
    m_codes.clear();
    for (size_t i = 0; i < links.size(); ++i) {
        const int x = MARGIN + static_cast<int>(i % columns) * (COLUMN + MARGIN);
        const int y = MARGIN + noteHeight + static_cast<int>(i / columns) * cell;
        Text(m_hwnd, links[i].title, id++, x, y, COLUMN);
        // One entry per link, in the same order as m_links, because Paint pairs them by index.
        m_codes.push_back(RECT{x, y + LINE, x + codeSide, y + LINE + codeSide});
        Text(m_hwnd, links[i].link, id++, x, y + LINE + codeSide, COLUMN);
    }
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    return true;
}

// Draws only the dark modules; the light ones and the border are the class's white background.
void StationLinksWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    HBRUSH dark = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (size_t i = 0; i < m_links.size() && i < m_codes.size(); ++i) {
        const std::vector<std::string>& modules = m_links[i].modules;
        for (size_t y = 0; y < modules.size(); ++y)
            for (size_t x = 0; x < modules[y].size(); ++x)
                if (modules[y][x] == '#') {
                    // Module 0 starts 4 * 5 = 20 pixels inside the code's square.
                    const int left = m_codes[i].left + (static_cast<int>(x) + QUIET) * MODULE_PX;
                    const int top = m_codes[i].top + (static_cast<int>(y) + QUIET) * MODULE_PX;
                    RECT r{left, top, left + MODULE_PX, top + MODULE_PX};
                    FillRect(dc, &r, dark);
                }
    }
    EndPaint(m_hwnd, &ps);
}

LRESULT CALLBACK StationLinksWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    auto* self = reinterpret_cast<StationLinksWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT:
        if (self) {
            self->Paint();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Makes the labels white like the window; a stock brush needs no deleting.
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_CLOSE:
        // DefWindowProcA would destroy the window here and leave m_hwnd stale for Show and the
        // destructor.
        ShowWindow(hwnd, SW_HIDE); // shown again as it was
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
