/*
 * Asks the X server directly through short-lived xcb connections, so it needs no Qt application
 * object. One function tells whether a display can be reached and leaves the reason in `why` when
 * it cannot. The other measures the screen that DISPLAY names and returns an empty list on
 * failure.
 */
#include "DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

bool DisplayAvailable(std::string* why) {
    // Only the X11 platform is checked: it is the one the program chooses, and
    // an explicit other platform is the user's own business.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first three letters are compared, so a list such as "xcb;wayland" is still checked.
    if (platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *why = "no X display is set (DISPLAY is empty)";
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even when connecting fails, so it is released on both paths.
    xcb_disconnect(connection);
    if (!ok)
        *why = std::string("cannot connect to the X display \"") + display + "\"";
    return ok;
}

std::vector<PixelRect> DisplayScreenArea() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    std::vector<PixelRect> area;
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    bool ok = xcb_connection_has_error(connection) == 0;
    if (ok) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // A DISPLAY of ":0.1" sets number to 1, and one step reaches the second screen. rem falls
        // to 0 when the server has no such screen.
        for (int i = 0; i < number && it.rem; ++i)
            xcb_screen_next(&it);
        ok = it.rem > 0;
        if (ok)
            area.push_back({0, 0, it.data->width_in_pixels, it.data->height_in_pixels});
    }
    xcb_disconnect(connection);
    return area;
}
