/*
 * Translates a Qt key in two ways: digits, letters and function keys by arithmetic on their
 * ranges, the rest by table lookup. The keypad flag changes the result for digits and for the few
 * symbols in the keypad table; other keypad keys fall through to the main table. Both tables are
 * built on first use and never change afterwards.
 */
#include "VirtualKeys.h"

#include <Qt>

#include <unordered_map>

namespace {

// Keys whose code does not depend on where they sit. Punctuation follows the US
// layout, whose shifted symbols share their key's code.
const std::unordered_map<int, int32_t>& MainTable() {
    // clang-format off
    static const std::unordered_map<int, int32_t> table = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},       {Qt::Key_Backtab, 0x09},
        {Qt::Key_Clear, 0x0C},     {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},     {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},
        {Qt::Key_AltGr, 0x12},     {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},
        {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},    {Qt::Key_Meta, 0x5B},      {Qt::Key_Menu, 0x5D},
        {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
        // Shifted digits of the US layout.
        {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},
        // OEM keys of the US layout, both symbols of each key.
        {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},     {Qt::Key_Equal, 0xBB},
        {Qt::Key_Plus, 0xBB},      {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},
        {Qt::Key_Minus, 0xBD},     {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE},   {Qt::Key_Slash, 0xBF},     {Qt::Key_Question, 0xBF},
        {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
    };
    // clang-format on
    return table;
}

// Keys of the numeric keypad that have codes of their own.
const std::unordered_map<int, int32_t>& KeypadTable() {
    // Several of these symbols also stand in the main table with other codes: an asterisk is 0x6A
    // here but '8' there. Period and comma share 0x6E, since the keypad's decimal key gives one or
    // the other depending on the layout.
    static const std::unordered_map<int, int32_t> table = {
        {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
        {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
    };
    return table;
}

} // namespace

int32_t VirtualKeyFromQtKey(int qtKey, bool keypad) {
    // Qt numbers the digits and capital letters like ASCII, as the virtual-key codes do, so the
    // value passes through unchanged. Keypad digits start at 0x60 instead: keypad 5 gives 0x65.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    // Both numberings run without gaps from F1 to F24, so an offset is enough: F5 gives 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    // This lookup must come before the main table, or keypad plus and minus would get the codes of
    // the main keys. A miss is no failure: keypad Enter goes on to the main table and gets 0x0D,
    // like Return.
    if (keypad) {
        auto it = KeypadTable().find(qtKey);
        if (it != KeypadTable().end())
            return it->second;
    }
    auto it = MainTable().find(qtKey);
    return it == MainTable().end() ? 0 : it->second;
}
