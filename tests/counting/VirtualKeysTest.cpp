/*
 * Pins down VirtualKeyFromKey, which turns a Qt key, a keypad flag and an XKB keycode into a
 * Windows virtual-key code. Both tests walk a table of inputs and expected codes and share no
 * state. The first passes keycode 0, so the symbol and the keypad flag alone decide; the second
 * gives a keycode in every row but the last, which settles keys whose symbol differs between
 * layouts. A result of 0 means that the key has no code.
 */
#include "VirtualKeys.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

// Without the key's place (synthesised events, other platforms): by symbol.
TEST(VirtualKeyFromKey, BySymbolMatchesWindowsCodesOfTheUsLayout) {
    // Shifted symbols go back to the digit of their key on the US layout: Key_Exclam gives '1' and
    // Key_ParenRight '0'. Key_Plus and Key_Equal share 0xBB because they are one key there.
    // Key_VolumeUp has no mapping and gives 0.
    const struct {
        int key;
        // Tells apart symbols that exist twice: Key_0 gives 0x30 in the main block and 0x60 on the
        // keypad, Key_Asterisk '8' and 0x6A. Enter on the keypad still gives 13, like Return.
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
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message gives
    // the Qt key in hex, since these rows carry no name.
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromKey(c.key, c.keypad, 0), c.code)
            << "Qt key 0x" << std::hex << c.key << " keypad " << c.keypad;
}

// With the XKB keycode, as X11 and Wayland report keys: the codes Windows gives
// the same physical key with the same layout.
TEST(VirtualKeyFromKey, ByPlaceAndLayoutOnEveryLayout) {
    // The rows fix which input wins. A Latin letter goes by its symbol: Key_A at keycode 24, the
    // US Q place, is 'A'. A symbol that no US key carries goes by place: Key_Eacute at keycode 11
    // is '2'. The top digit row goes by place too, so Key_Ampersand and Key_1 at keycode 10 are
    // both '1'.
    const struct {
        const char* what;
        // Qt gives a letter outside Latin-1 as its Unicode code point, here the capital: 0x424 for
        // Ф. Such a key takes the code of its place, so keycode 38 gives 'A'.
        int key;
        // Keypad place 87 gives 0x61 with Key_1 and 0x23 with Key_End, so the NumLock state
        // reaches the function through the symbol.
        bool keypad;
        // 0 means that the place is unknown: Key_Odiaeresis then gives 0, whereas keycode 47 gives
        // it 0xBA.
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

} // namespace
