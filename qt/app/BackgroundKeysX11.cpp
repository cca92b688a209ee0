/*
 * Takes the wanted keys from the X server with passive grabs on the root window and hands their
 * presses to the callback. Grab walks the keyboard mapping, turns each keycode into a Qt key and
 * then into the program's key code, and records what it grabs in m_grabs and m_codes. The event
 * filter looks up arriving keys in m_codes, and Release gives the grabs back and empties both.
 * Grab begins with Release, so a new call replaces the earlier set of keys.
 */
#include "BackgroundKeys.h"

#include "KeyboardLayout.h"
#include "VirtualKeys.h"

#include <QChar>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Null without an application object or when Qt does not run on X11. The connection belongs to Qt
// and must not be closed here.
xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The Qt key of a keysym as Qt's own key events would give it for the key
// pressed without Shift; `keypad` for keys of the numeric keypad. 0 when the
// key gives no code.
int QtKeyOf(uint32_t sym, bool* keypad) {
    *keypad = false;
    // Qt numbers letter keys by their capital: keysym 0x61 for "a" becomes 0x41, Qt::Key_A.
    const auto upper = [](uint32_t c) { return static_cast<int>(QChar::toUpper(c)); };
    if (sym >= 0x20 && sym <= 0x7E)
        return upper(sym);
    if (sym >= 0xA0 && sym <= 0xFF)
        return upper(sym);
    // Keysyms in this range carry a Unicode code point above 0x1000000: 0x1000451 is U+0451, whose
    // capital gives 0x401.
    if (sym >= 0x1000100 && sym <= 0x110FFFF)
        return upper(sym - 0x1000000);
    // F1 to F24 are consecutive in both numberings: 0xFFC9 is 11 past the first and gives F12.
    if (sym >= 0xFFBE && sym <= 0xFFBE + 23)
        return Qt::Key_F1 + static_cast<int>(sym - 0xFFBE);
    // Keypad digits share their Qt key with the top row, so only the flag tells them apart.
    if (sym >= 0xFFB0 && sym <= 0xFFB9) {
        *keypad = true;
        return Qt::Key_0 + static_cast<int>(sym - 0xFFB0);
    }
    struct Named {
        uint32_t sym;
        int key;
        bool keypad;
    };
    static const Named named[] = {
        {0xFF08, Qt::Key_Backspace, false},  {0xFF09, Qt::Key_Tab, false},
        {0xFF0D, Qt::Key_Return, false},     {0xFF13, Qt::Key_Pause, false},
        {0xFF14, Qt::Key_ScrollLock, false}, {0xFF1B, Qt::Key_Escape, false},
        {0xFF50, Qt::Key_Home, false},       {0xFF51, Qt::Key_Left, false},
        {0xFF52, Qt::Key_Up, false},         {0xFF53, Qt::Key_Right, false},
        {0xFF54, Qt::Key_Down, false},       {0xFF55, Qt::Key_PageUp, false},
        {0xFF56, Qt::Key_PageDown, false},   {0xFF57, Qt::Key_End, false},
        {0xFF61, Qt::Key_Print, false},      {0xFF63, Qt::Key_Insert, false},
        {0xFF67, Qt::Key_Menu, false},       {0xFF7F, Qt::Key_NumLock, false},
        {0xFFFF, Qt::Key_Delete, false},     {0xFFE1, Qt::Key_Shift, false},
        {0xFFE2, Qt::Key_Shift, false},      {0xFFE3, Qt::Key_Control, false},
        {0xFFE4, Qt::Key_Control, false},    {0xFFE5, Qt::Key_CapsLock, false},
        {0xFF8D, Qt::Key_Enter, true},       {0xFFAA, Qt::Key_Asterisk, true},
        {0xFFAB, Qt::Key_Plus, true},        {0xFFAD, Qt::Key_Minus, true},
        {0xFFAE, Qt::Key_Period, true},      {0xFFAF, Qt::Key_Slash, true},
    };
    for (const Named& n : named)
        if (n.sym == sym) {
            *keypad = n.keypad;
            return n.key;
        }
    return 0;
}

// Num Lock is taken to be Mod2, where X keymaps usually put it.
constexpr uint16_t SHIFT = XCB_MOD_MASK_SHIFT, CAPS = XCB_MOD_MASK_LOCK, NUM = XCB_MOD_MASK_2;

} // namespace

BackgroundKeys::BackgroundKeys(std::function<void(int32_t)> onKey) : m_onKey(std::move(onKey)) {}

BackgroundKeys::~BackgroundKeys() {
    Release();
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::vector<std::string> BackgroundKeys::Grab(const std::vector<int32_t>& codes) {
    Release();
    std::vector<std::string> taken;
    xcb_connection_t* c = Connection();
    if (!c)
        return taken;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode, last = setup->max_keycode;
    // The reply is allocated with malloc, hence std::free. The symbol table read below lies inside
    // it, so it has to live until the loop is done.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, first, static_cast<uint8_t>(last - first + 1)), nullptr),
        &std::free);
    if (!mapping)
        return taken;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    const std::string layout = CurrentKeyboardLayout();
    // Each key's code as a key event of this program would have it: by its
    // unshifted symbol, and a keypad digit by its digit (Num Lock on).
    for (int keycode = first; keycode <= last; ++keycode) {
        // Each keycode has a row of perKey symbols; the first is the unshifted one and the second
        // the one with Shift or, on the keypad, Num Lock.
        const xcb_keysym_t* own = syms + (keycode - first) * perKey;
        bool keypad = false;
        int qtKey = perKey > 0 ? QtKeyOf(own[0], &keypad) : 0;
        bool needsNumLock = false;
        if (perKey > 1 && own[1] >= 0xFFB0 && own[1] <= 0xFFB9) {
            qtKey = QtKeyOf(own[1], &keypad);
            needsNumLock = true;
        }
        if (qtKey == 0)
            continue;
        const int32_t code =
            VirtualKeyFromKey(qtKey, keypad, static_cast<uint32_t>(keycode), layout);
        // The search goes on after a match, since several keycodes can give the same code and each
        // of them is grabbed.
        if (code == 0 || std::find(codes.begin(), codes.end(), code) == codes.end())
            continue;
        m_codes[static_cast<uint8_t>(keycode)] = code;
        bool held = false;
        // X matches the modifiers of a passive grab exactly, so each combination needs a grab of
        // its own: eight for an ordinary key, four for a keypad digit.
        for (const uint16_t shift : {uint16_t(0), SHIFT})
            for (const uint16_t caps : {uint16_t(0), CAPS})
                for (const uint16_t num : {uint16_t(0), NUM}) {
                    if (needsNumLock && !num)
                        continue; // without Num Lock the key is another one
                    const uint16_t modifiers = shift | caps | num;
                    // Checked and waited for, because an error reply is how X tells that another
                    // client holds the combination. The combinations that succeed stay grabbed
                    // even when the key is reported as held. The 1 is owner_events: while a window
                    // of this program has the focus, the key is reported to that window as usual.
                    xcb_generic_error_t* error = xcb_request_check(
                        c, xcb_grab_key_checked(c, 1, Root(c), modifiers,
                                                static_cast<xcb_keycode_t>(keycode),
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                    if (error) {
                        held = true;
                        std::free(error);
                    } else {
                        m_grabs.emplace_back(static_cast<uint8_t>(keycode), modifiers);
                    }
                }
        if (held && std::find(taken.begin(), taken.end(), KeyName(code)) == taken.end())
            taken.push_back(KeyName(code));
    }
    // Installed once and kept across Release; with no grabs the filter returns at once.
    if (!m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return taken;
}

void BackgroundKeys::Release() {
    xcb_connection_t* c = Connection();
    if (c) {
        for (const auto& [keycode, modifiers] : m_grabs)
            xcb_ungrab_key(c, keycode, Root(c), modifiers);
        // The ungrab requests wait in xcb's output buffer; without the flush the keys could stay
        // taken for a while.
        xcb_flush(c);
    }
    m_grabs.clear();
    m_codes.clear();
}

bool BackgroundKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_grabs.empty() || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off to get the type.
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    xcb_connection_t* c = Connection();
    // Only events reported on the root window come from a grab that fired while another program
    // had the focus. Those for this program's own windows go on to Qt, so one press is not handled
    // twice.
    if (!c || key->event != Root(c))
        return false;
    const auto it = m_codes.find(key->detail);
    if (it == m_codes.end())
        return false;
    // The release is swallowed along with its press, but only the press calls back.
    if (type == XCB_KEY_PRESS)
        m_onKey(it->second);
    return true;
}

std::string BackgroundKeys::Problem() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either sign is enough. Under Wayland an X11 connection can exist through XWayland, so having
    // a connection does not show that grabs reach every window.
    if ((session && std::strcmp(session, "wayland") == 0) || (wayland && *wayland))
        return "this is a Wayland session: the desktop gives Zentrel the keys only while an X11 "
               "program has the focus, never while a native Wayland program has it";
    return std::string();
}
