#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The lap stations' links, each with its QR code where the build has one, in
// a window of their own beside the main window for a phone to scan from the
// screen. It is never activated: the team keys stay with the main window.
class StationLinksWindow {
public:
    struct Link {
        std::string title, link;
        std::vector<std::string> modules; // rows of '#' (dark) and ' '
    };
    ~StationLinksWindow();
    // Shows `links` (and `note` above them), or brings the window up again.
    bool Show(HWND owner, const std::vector<Link>& links, const std::string& note);
    HWND Handle() const { return m_hwnd; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    HWND m_hwnd = nullptr;
    std::vector<Link> m_links;
    std::vector<RECT> m_codes; // where each link's code goes
};

constexpr const char* STATION_LINKS_CLASS = "ZentrelStationLinks";
