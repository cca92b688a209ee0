#pragma once

#include <cstdint>
#include <string>

// Windows virtual-key codes for keys as Qt reports them, so that the key codes in
// existing config.ini files keep their meaning on every platform and keyboard
// layout. Returns 0 for a key with no code; 0 never names a team key.
//
// `qtKey` is the symbol the layout produces, `keypad` whether the key is on the
// numeric keypad, and `xkbKeycode` the key's hardware code as XKB numbers it
// (evdev code + 8, what X11 and Wayland report), or 0 when it is not known. The
// code follows the key as Windows would number it with the same layout:
//   - letters by the letter the layout puts on the key (AZERTY's A key is 65);
//   - the digit row always 48..57, whatever symbol it shows unshifted;
//   - punctuation keys by where they sit: the US layout's code of that key;
//   - keys of non-Latin letters by where they sit, as the US letter there;
//   - the keypad by what NumLock makes it; function and navigation keys by name.
// Without a hardware code the symbol decides, read on the US layout (whose
// shifted symbols share their key's code).
//
// `layout` is the XKB name of the active layout, where known: its punctuation
// keys get the codes Windows' layout of that name gives them (LayoutKeys.h).
int32_t VirtualKeyFromKey(int qtKey, bool keypad, uint32_t xkbKeycode,
                          const std::string& layout = std::string());

// The name of a key code for people ("A", "F5", "Num 1", "Space", "; :"), or
// empty for a code no key gives.
std::string KeyName(int32_t code);
