#pragma once

#include <cstdint>
#include <string>

// Windows gives the punctuation keys of its national layouts codes of their own,
// not the codes of the US keys in the same places (on German, "ö" is 192 where
// the US key there, ";", is 186). Config files written on Windows hold those
// codes, so on a layout of the same name a key gets the code Windows' layout
// gives it.
//
// `layout` is the layout's XKB name ("de", "fr", "ch(fr)", ...: the variant
// does not matter) and `xkbKeycode` the key's place (evdev code + 8). 0 when the
// layout has no table here or the key is not one of its punctuation keys: then
// the key's place decides as on the US layout.
int32_t WindowsLayoutCode(const std::string& layout, uint32_t xkbKeycode);

// Whether the key in this place has a code of its own on some layout.
bool IsLayoutPlace(uint32_t xkbKeycode);

// The layout of XKB group `group` (0-based) in an XKB symbols name such as
// "pc+de+us:2+inet(evdev)"; empty when there is none.
std::string LayoutOfGroup(const std::string& symbols, int group);
