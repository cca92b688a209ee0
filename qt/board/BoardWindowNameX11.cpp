/*
 * Labels the board and mirror windows through X properties and finds such windows again across the
 * display. NameBoardWindow writes the WM_CLASS that IsBoardWindow later reads, so the names passed
 * in must match the two compared there. The functions borrow Qt's X11 connection and do nothing,
 * or return an empty list, without one. Replies are owned here and freed after use.
 */
#include "BoardWindowName.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The 0 makes the server create the atom if it does not exist yet. Each call waits for a round
// trip; a failed one gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
bool IsBoardWindow(xcb_connection_t* connection, xcb_window_t window) {
    // The length counts 4-byte units, so up to 64 bytes are read. The longest match,
    // "zentrel-mirror" twice with its zero bytes, takes 30.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 16),
        nullptr);
    bool board = false;
    if (reply) {
        const std::string both(static_cast<const char*>(xcb_get_property_value(reply)),
                               static_cast<size_t>(xcb_get_property_value_length(reply)));
        // Only the instance, up to the first zero byte, is compared. A window without WM_CLASS
        // gives an empty string and does not match.
        const std::string instance = both.substr(0, both.find('\0'));
        board = instance == "zentrel-board" || instance == "zentrel-mirror";
        std::free(reply);
    }
    return board;
}

// Copies the direct children out before the reply that holds them is freed. The list is empty when
// the window has gone in the meantime.
std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window) {
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (tree) {
        const xcb_window_t* first = xcb_query_tree_children(tree);
        children.assign(first, first + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return children;
}
} // namespace

// Qt never leaves a title empty (it puts the application's name there), so the
// window's properties are set here, once the native window exists and before it
// is mapped; its background too.
void NameBoardWindow(QWidget* window, const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet, so the properties can be set before
    // it is shown.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME,
                        XCB_ATOM_STRING, 8, 0, "");
    // Window managers prefer the _NET names to the older ones, so both kinds are emptied.
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, property), utf8,
                            8, 0, "");
    // WM_CLASS holds the instance and the class name, each ending in a zero byte.
    const std::string both = std::string(name) + '\0' + name + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                        8, static_cast<uint32_t>(both.size()), both.data());
    // The server fills the window black the moment it is mapped, before the
    // program has painted it: a large mirror never shows what was beneath it.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen) {
        const uint32_t black = screen->black_pixel;
        xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &black);
    }
    // xcb only queues these requests; the flush sends them without waiting for the event loop.
    xcb_flush(connection);
}

// Flushing sends what is queued but does not wait for the server to act on it.
void ShowBoardWindowsNow() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        xcb_flush(x11->connection());
}

// The top-level windows, and one level below them (a window manager's frames
// hold the programs' windows).
std::vector<QRect> BoardWindowsOnDisplay() {
    std::vector<QRect> found;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return found;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return found;
    // Geometry is relative to the parent, so only the size is taken from it. The position comes
    // from translating the window's own corner to the root: at (5, 20) inside a borderless frame
    // at (100, 100) it is (105, 120).
    const auto add = [&](xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
        // Either reply is null if the window closed after it was listed; it is then left out.
        if (geometry && at)
            found.emplace_back(at->dst_x, at->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(at);
    };
    for (const xcb_window_t top : Children(connection, screen->root)) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, top), nullptr);
        // Unmapped windows cover nothing on the screen and are skipped, along with what they hold.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            continue;
        if (IsBoardWindow(connection, top)) {
            add(top);
            // A match at the top level is not searched further, so its own children add no second
            // rectangle.
            continue;
        }
        for (const xcb_window_t inner : Children(connection, top))
            if (IsBoardWindow(connection, inner))
                add(inner);
    }
    return found;
}
