#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Team keys taken from the desktop, so that they count while another program
// has the focus: on X11 a passive grab of each key on the root window (with and
// without Shift, Caps Lock and Num Lock, never with Ctrl, Alt or Super, so
// other programs' shortcuts stay theirs). Their key-downs come to this program
// whichever window has the focus, and go to `onKey` by their key code. Keys
// that are not grabbed go to the focused program as before.
class BackgroundKeys : public QAbstractNativeEventFilter {
public:
    explicit BackgroundKeys(std::function<void(int32_t code)> onKey);
    ~BackgroundKeys() override;

    // Takes the keys with these codes (as many as give them on this layout);
    // the names of those another program holds already. Nothing is taken where
    // the display is not X11.
    std::vector<std::string> Grab(const std::vector<int32_t>& codes);
    void Release();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Why keys can't be taken in the background on this desktop ("" when
    // they can): a Wayland session gives them only while an X11 program has
    // the focus.
    static std::string Problem();

private:
    std::function<void(int32_t)> m_onKey;
    // The grabbed keys: X keycode and modifiers, and the code each gives.
    std::map<uint8_t, int32_t> m_codes;
    std::vector<std::pair<uint8_t, uint16_t>> m_grabs;
    bool m_filtering = false;
};
