#include "KeyEventCode.h"

#include "KeyboardLayout.h"
#include "LayoutKeys.h"
#include "VirtualKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace {
// X11 and Wayland report the key's XKB keycode as its scan code; elsewhere (and in
// synthesised events) the key's place is not known.
bool ScanCodesAreXkbKeycodes() {
    static const bool xkb = QGuiApplication::platformName() == QLatin1String("xcb") ||
                            QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return xkb;
}
} // namespace

int32_t KeyEventCode(const QKeyEvent& event) {
    const uint32_t keycode = ScanCodesAreXkbKeycodes() ? event.nativeScanCode() : 0;
    // The layout is asked for only for the punctuation keys whose codes differ
    // between layouts.
    const std::string layout = IsLayoutPlace(keycode) ? CurrentKeyboardLayout() : std::string();
    return VirtualKeyFromKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier), keycode,
                             layout);
}
