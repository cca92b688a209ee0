/*
 * Finds the active layout by asking the X server, over Qt's own connection, for the current XKB
 * group and the name of the loaded symbols. LayoutOfGroup then picks that group's layout out of
 * the name. A missing connection, extension or reply ends in an empty string.
 */
#include "KeyboardLayout.h"

#include "LayoutKeys.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace {
// xcb allocates replies with malloc, so they are released with free, on early returns too.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The connection belongs to Qt and must not be closed here. It is null before the application
// object exists or on another platform.
xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

std::string CurrentKeyboardLayout() {
    xcb_connection_t* c = Connection();
    if (!c)
        return std::string();
    // XKB must be enabled on a connection before its other requests are used. This is done once,
    // and the answer is kept for the life of the process.
    static const bool xkb = [c] {
        Reply<xcb_xkb_use_extension_reply_t> r(
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr), &std::free);
        return r && r->supported;
    }();
    if (!xkb)
        return std::string();
    const auto device = static_cast<xcb_xkb_device_spec_t>(XCB_XKB_ID_USE_CORE_KBD);
    // Both requests go out before either reply is awaited, so they share one round trip.
    const xcb_xkb_get_state_cookie_t stateCookie = xcb_xkb_get_state(c, device);
    const xcb_xkb_get_names_cookie_t namesCookie =
        xcb_xkb_get_names(c, device, XCB_XKB_NAME_DETAIL_SYMBOLS);
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(c, stateCookie, nullptr),
                                           &std::free);
    Reply<xcb_xkb_get_names_reply_t> names(xcb_xkb_get_names_reply(c, namesCookie, nullptr),
                                           &std::free);
    if (!state || !names)
        return std::string();
    // Zeroed first, so a reply without a symbols name leaves atom 0, for which the server gives no
    // name.
    xcb_xkb_get_names_value_list_t list{};
    xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(names.get()), names->nTypes,
                                        names->indicators, names->virtualMods, names->groupNames,
                                        names->nKeys, names->nKeyAliases, names->nRadioGroups,
                                        names->which, &list);
    Reply<xcb_get_atom_name_reply_t> atom(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, list.symbolsName), nullptr), &std::free);
    if (!atom)
        return std::string();
    // The name in the reply has no closing zero byte, so its length must be passed.
    const std::string symbols(xcb_get_atom_name_name(atom.get()),
                              static_cast<std::size_t>(xcb_get_atom_name_name_length(atom.get())));
    return LayoutOfGroup(symbols, state->group);
}
