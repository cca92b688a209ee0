/*
 * Checks the translation of Qt key events into Windows virtual-key codes, with tables of cases run
 * through one call each. VirtualKeyFromKey is tried with growing knowledge of the key: its symbol
 * alone, then the XKB keycode of its place, then the name of the keyboard layout as well. The same
 * symbol or place can therefore have different expected codes in different tables. LayoutOfGroup
 * is tested apart: it picks a layout name out of an XKB symbols string, in the form the layout
 * table uses, such as "de" or "ch(fr)".
 */
#include "VirtualKeys.h"
#include "LayoutKeys.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

// Without the key's place (synthesised events, other platforms): by symbol.
TEST(VirtualKeyFromKey, BySymbolMatchesWindowsCodesOfTheUsLayout) {
    // A shifted symbol stands for the US key that types it: Key_Exclam gives '1' and
    // Key_ParenRight gives '0'. Symbols sharing a key share a code, so Key_Plus and Key_Equal both
    // give 0xBB. A key with no code here, such as Key_VolumeUp, gives 0.
    const struct {
        int key;
        // Separates keys that have the same symbol: Key_0 is 0x30 in the main row and 0x60 on the
        // keypad, and Key_Asterisk is '8' or 0x6A. Enter and End have the same code in both
        // places.
        bool keypad;
        int32_t code;
    } cases[] = {
        // clang-format off
        {Qt::Key_A, false, 0x41},     {Qt::Key_Z, false, 0x5A},      {Qt::Key_0, false, 0x30},
        {Qt::Key_9, false, 0x39},     {Qt::Key_0, true, 0x60},       {Qt::Key_7, true, 0x67},
        {Qt::Key_F1, false, 112},     {Qt::Key_F12, false, 0x7B},    {Qt::Key_F24, false, 0x87},
        {Qt::Key_Return, false, 13},  {Qt::Key_Enter, true, 13},     {Qt::Key_Escape, false, 27},
        {Qt::Key_Space, false, 32},   {Qt::Key_Tab, false, 9},       {Qt::Key_Backspace, false, 8},
        {Qt::Key_Left, false, 0x25},  {Qt::Key_Down, false, 0x28},   {Qt::Key_Insert, false, 0x2D},
        {Qt::Key_Delete, false, 0x2E}, {Qt::Key_Home, false, 0x24},  {Qt::Key_End, true, 0x23},
        {Qt::Key_PageUp, false, 0x21}, {Qt::Key_PageDown, false, 0x22}, {Qt::Key_Shift, false, 0x10},
        {Qt::Key_Control, false, 0x11}, {Qt::Key_Alt, false, 0x12},  {Qt::Key_NumLock, false, 0x90},
        {Qt::Key_Asterisk, true, 0x6A}, {Qt::Key_Plus, true, 0x6B},  {Qt::Key_Minus, true, 0x6D},
        {Qt::Key_Period, true, 0x6E}, {Qt::Key_Slash, true, 0x6F},   {Qt::Key_Minus, false, 0xBD},
        {Qt::Key_Plus, false, 0xBB},  {Qt::Key_Equal, false, 0xBB},  {Qt::Key_Semicolon, false, 0xBA},
        {Qt::Key_Comma, false, 0xBC}, {Qt::Key_Slash, false, 0xBF},  {Qt::Key_QuoteLeft, false, 0xC0},
        {Qt::Key_BracketLeft, false, 0xDB}, {Qt::Key_Backslash, false, 0xDC},
        {Qt::Key_BracketRight, false, 0xDD}, {Qt::Key_Apostrophe, false, 0xDE},
        {Qt::Key_Exclam, false, '1'}, {Qt::Key_ParenRight, false, '0'}, {Qt::Key_Asterisk, false, '8'},
        {Qt::Key_VolumeUp, false, 0},
        // clang-format on
    };
    // The last argument, keycode 0, says that the place is unknown. EXPECT_EQ lets the remaining
    // rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromKey(c.key, c.keypad, 0), c.code)
            << "Qt key 0x" << std::hex << c.key << " keypad " << c.keypad;
}

// With the XKB keycode, as X11 and Wayland report keys: the codes Windows gives
// the same physical key with the same layout.
TEST(VirtualKeyFromKey, ByPlaceAndLayoutOnEveryLayout) {
    // Latin letters follow the symbol: Key_A at 24, the US Q place, is still 'A'. Digit-row keys
    // follow the place, so 10 gives '1' whether the symbol is Key_1, Key_Exclam or Key_Ampersand.
    // A letter outside the Latin alphabet falls back to its place too: 0x424 at 38 gives 'A'.
    // AZERTY's comma at 58 must give 0xBC, not the 'M' of that place in the US layout.
    const struct {
        const char* what;
        int key;
        // On the keypad the symbol still matters, because NumLock changes it: place 87 gives 0x61
        // for Key_1 but 0x23 for Key_End. The decimal key at 91 gives 0x6E for a period and a
        // comma alike.
        bool keypad;
        // XKB keycode of the physical key, or 0 when there is none. Key_Odiaeresis shows the
        // difference: 0xBA at place 47, but 0 without a place, as no US key types it.
        uint32_t keycode;
        int32_t code;
    } cases[] = {
        // clang-format off
        {"US 1",                     Qt::Key_1,            false, 10, '1'},
        {"US shift+1",               Qt::Key_Exclam,       false, 10, '1'},
        {"AZERTY 1/& unshifted",     Qt::Key_Ampersand,    false, 10, '1'},
        {"AZERTY 1/& shifted",       Qt::Key_1,            false, 10, '1'},
        {"AZERTY 2/é",               Qt::Key_Eacute,       false, 11, '2'},
        {"AZERTY 7/è",               Qt::Key_Egrave,       false, 16, '7'},
        {"AZERTY 0/à",               Qt::Key_Agrave,       false, 19, '0'},
        {"AZERTY A (US Q place)",    Qt::Key_A,            false, 24, 'A'},
        {"AZERTY Q (US A place)",    Qt::Key_Q,            false, 38, 'Q'},
        {"AZERTY M (US ; place)",    Qt::Key_M,            false, 47, 'M'},
        {"AZERTY , (US M place)",    Qt::Key_Comma,        false, 58, 0xBC},
        {"AZERTY ^ dead key",        Qt::Key_Dead_Circumflex, false, 34, 0xDB},
        {"QWERTZ Z (US Y place)",    Qt::Key_Z,            false, 29, 'Z'},
        {"QWERTZ Y (US Z place)",    Qt::Key_Y,            false, 52, 'Y'},
        {"QWERTZ ö",                 Qt::Key_Odiaeresis,   false, 47, 0xBA},
        {"QWERTZ ä",                 Qt::Key_Adiaeresis,   false, 48, 0xDE},
        {"QWERTZ ü",                 Qt::Key_Udiaeresis,   false, 34, 0xDB},
        {"QWERTZ ß",                 Qt::Key_ssharp,       false, 20, 0xBD},
        {"QWERTZ #",                 Qt::Key_NumberSign,   false, 51, 0xDC},
        {"ISO extra key <",          Qt::Key_Less,         false, 94, 0xE2},
        {"Russian Ф (US A place)",   0x424,                false, 38, 'A'},
        {"Greek ω (US V place)",     0x3A9,                false, 55, 'V'},
        {"keypad 1 NumLock on",      Qt::Key_1,            true,  87, 0x61},
        {"keypad 1 NumLock off",     Qt::Key_End,          true,  87, 0x23},
        {"keypad .",                 Qt::Key_Period,       true,  91, 0x6E},
        {"keypad , (German)",        Qt::Key_Comma,        true,  91, 0x6E},
        {"keypad Enter",             Qt::Key_Enter,        true, 104, 13},
        {"F10",                      Qt::Key_F10,          false, 76, 0x79},
        {"Space",                    Qt::Key_Space,        false, 65, 32},
        {"Escape",                   Qt::Key_Escape,       false, 9, 27},
        {"unknown key",              Qt::Key_VolumeUp,     false, 123, 0},
        {"unknown symbol, no place", Qt::Key_Odiaeresis,   false, 0, 0},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromKey(c.key, c.keypad, c.keycode), c.code) << c.what;
}

// With the layout known, punctuation keys get the codes Windows' layout of the
// same name gives them, so a config.ini written on Windows keeps its keys;
// letters, digits and layouts without a table keep the rules above.
TEST(VirtualKeyFromKey, WindowsCodesOfTheNamedLayout) {
    // One place can have a different code in each layout: 47 gives 192 in "de", 222 in "ch" and
    // 186 in "gb". The name also changes earlier results, since Key_Odiaeresis at 47 gives 0xBA
    // (186) when no layout is passed. Letters and digits are not affected: "fr" still gives 'M' at
    // 47 and '1' for Key_Ampersand at 10. For "ru", 0x416 at 47 gives 186, the code of the US
    // semicolon key in that place.
    const struct {
        // XKB layout name, with its variant in brackets if it has one. The variants listed share
        // the codes of their base layout: "de(nodeadkeys)" gives 192 at 47 like "de", and "ch(fr)"
        // gives 222 like "ch".
        const char* layout;
        int key;
        uint32_t keycode;
        int32_t code;
    } cases[] = {
        // clang-format off
        {"de",             Qt::Key_Odiaeresis,      47, 192}, {"de", Qt::Key_ssharp,        20, 219},
        {"de",             Qt::Key_NumberSign,      51, 191}, {"de", Qt::Key_Udiaeresis,    34, 186},
        {"de",             Qt::Key_Adiaeresis,      48, 222}, {"de", Qt::Key_Plus,          35, 187},
        {"de",             Qt::Key_Dead_Circumflex, 49, 220}, {"de", Qt::Key_Dead_Acute,    21, 221},
        {"de",             Qt::Key_Minus,           61, 189}, {"de", Qt::Key_Less,          94, 226},
        {"de(nodeadkeys)", Qt::Key_Odiaeresis,      47, 192}, {"de", Qt::Key_Z,             29, 'Z'},
        {"de",             Qt::Key_1,               10, '1'},
        {"fr",             Qt::Key_Ugrave,          48, 192}, {"fr", Qt::Key_Dollar,        35, 186},
        {"fr",             Qt::Key_Dead_Circumflex, 34, 221}, {"fr", Qt::Key_ParenRight,    20, 219},
        {"fr",             Qt::Key_twosuperior,     49, 222}, {"fr", Qt::Key_Asterisk,      51, 220},
        {"fr",             Qt::Key_Comma,           58, 188}, {"fr", Qt::Key_Semicolon,     59, 190},
        {"fr",             Qt::Key_Colon,           60, 191}, {"fr", Qt::Key_Exclam,        61, 223},
        {"fr",             Qt::Key_M,               47, 'M'}, {"fr", Qt::Key_Ampersand,     10, '1'},
        {"es",             Qt::Key_Ntilde,          47, 192}, {"es", Qt::Key_Ccedilla,      51, 191},
        {"it",             Qt::Key_Ograve,          47, 192}, {"it", Qt::Key_Egrave,        34, 186},
        {"pt",             Qt::Key_Ccedilla,        47, 192}, {"pt", Qt::Key_Plus,          34, 187},
        {"gb",             Qt::Key_Apostrophe,      48, 192}, {"gb", Qt::Key_NumberSign,    51, 222},
        {"gb",             Qt::Key_QuoteLeft,       49, 223}, {"gb", Qt::Key_Backslash,     94, 220},
        {"gb",             Qt::Key_Semicolon,       47, 186},
        {"ch",             Qt::Key_Odiaeresis,      47, 222}, {"ch(fr)", Qt::Key_Eacute,    47, 222},
        {"ch",             Qt::Key_Adiaeresis,      48, 220}, {"ch", Qt::Key_section,       49, 191},
        {"ch",             Qt::Key_Dollar,          51, 223},
        {"se",             Qt::Key_Aring,           34, 221}, {"se", Qt::Key_Odiaeresis,    47, 192},
        {"fi",             Qt::Key_Adiaeresis,      48, 222}, {"no", Qt::Key_Ooblique,      47, 192},
        {"dk",             Qt::Key_AE,              47, 192}, {"dk", Qt::Key_Plus,          20, 187},
        {"pl",             Qt::Key_Semicolon,       47, 186}, {"pl", Qt::Key_BracketLeft,   34, 219},
        {"us",             Qt::Key_Semicolon,       47, 186}, {"ru", 0x416,                 47, 186},
        // clang-format on
    };
    // The codes in this table are decimal, unlike the hexadecimal ones above. std::hex stays in
    // force on the stream, so std::dec has to come before the keycode.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromKey(c.key, false, c.keycode, c.layout), c.code)
            << c.layout << " key " << std::hex << c.key << " at " << std::dec << c.keycode;
}

// The parts of the string are joined by '+', and a layout after the first carries its group as a
// suffix. Parts such as "pc", "inet(evdev)" and "compose(ralt)" are not layouts, so a string
// holding nothing else gives an empty name.
TEST(LayoutOfGroup, ReadsXkbSymbolNames) {
    const struct {
        const char* symbols;
        // Counts from 0 while the suffix in the string counts from 1: group 1 of "pc+us+de:2" is
        // "de", and group 0 is "us", which has no suffix. Group 2 of "pc+fr(oss)+us:2" would need
        // a ":3" part, so the name is empty.
        int group;
        const char* layout;
    } cases[] = {
        {"pc+de+inet(evdev)", 0, "de"},
        {"pc+us+de:2+inet(evdev)+group(alt_shift_toggle)", 1, "de"},
        {"pc+us+de:2+inet(evdev)", 0, "us"},
        {"pc+ch(fr)+inet(evdev)", 0, "ch(fr)"},
        {"pc+fr(oss)+us:2", 2, ""},
        {"", 0, ""},
        {"inet(evdev)+compose(ralt)", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutOfGroup(c.symbols, c.group), c.layout) << c.symbols << " " << c.group;
}

} // namespace
