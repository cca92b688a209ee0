#include "VirtualKeys.h"

#include "LayoutKeys.h"

#include <QChar>
#include <Qt>

#include <unordered_map>

namespace {

// Keys by their symbol. Punctuation and shifted digits follow the US layout, whose
// shifted symbols share their key's code; they are used only where the key's
// place is not known.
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
    static const std::unordered_map<int, int32_t> table = {
        {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
        {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
    };
    return table;
}

// The keys of the main block whose code follows their place on the keyboard,
// by XKB keycode: the US layout's code of the key in that place.
int32_t PositionCode(uint32_t keycode) {
    static const char kTopRow[] = "QWERTYUIOP";
    static const char kHomeRow[] = "ASDFGHJKL";
    static const char kBottomRow[] = "ZXCVBNM";
    if (keycode >= 10 && keycode <= 18)
        return '1' + static_cast<int32_t>(keycode - 10);
    if (keycode >= 24 && keycode <= 33)
        return kTopRow[keycode - 24];
    if (keycode >= 38 && keycode <= 46)
        return kHomeRow[keycode - 38];
    if (keycode >= 52 && keycode <= 58)
        return kBottomRow[keycode - 52];
    switch (keycode) {
    case 19:
        return '0';
    case 20:
        return 0xBD; // - _
    case 21:
        return 0xBB; // = +
    case 34:
        return 0xDB; // [ {
    case 35:
        return 0xDD; // ] }
    case 47:
        return 0xBA; // ; :
    case 48:
        return 0xDE; // ' "
    case 49:
        return 0xC0; // ` ~
    case 51:
        return 0xDC; // \ |
    case 59:
        return 0xBC; // , <
    case 60:
        return 0xBE; // . >
    case 61:
        return 0xBF; // / ?
    case 94:
        return 0xE2; // the extra key of ISO keyboards, < > on many layouts
    default:
        return 0;
    }
}

// Qt numbers the keys of printable characters by their (upper-case) character.
bool IsLetter(int qtKey) {
    return qtKey > 0 && qtKey < Qt::Key_Escape && QChar::isLetter(static_cast<char32_t>(qtKey));
}

} // namespace

int32_t VirtualKeyFromKey(int qtKey, bool keypad, uint32_t xkbKeycode, const std::string& layout) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return 0x60 + (qtKey - Qt::Key_0);
        auto it = KeypadTable().find(qtKey);
        if (it != KeypadTable().end())
            return it->second;
    } else {
        if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
            return qtKey;
        if (const int32_t code = layout.empty() ? 0 : WindowsLayoutCode(layout, xkbKeycode))
            return code;
        const int32_t place = PositionCode(xkbKeycode);
        const bool letterPlace = place >= 'A' && place <= 'Z';
        // A letter key of the US layout keeps its letter only where the layout
        // puts a letter of another script on it; punctuation there (AZERTY's
        // comma on the US M key) is known by its symbol.
        if (place != 0 && (!letterPlace || IsLetter(qtKey)))
            return place;
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return qtKey;
    }
    auto it = MainTable().find(qtKey);
    return it == MainTable().end() ? 0 : it->second;
}

std::string KeyName(int32_t code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return std::string(1, static_cast<char>(code));
    if (code >= 0x60 && code <= 0x69)
        return "Num " + std::to_string(code - 0x60);
    if (code >= 0x70 && code <= 0x87)
        return "F" + std::to_string(code - 0x70 + 1);
    static const std::unordered_map<int32_t, const char*> names = {
        {0x08, "Backspace"}, {0x09, "Tab"},     {0x0C, "Clear"},      {0x0D, "Enter"},
        {0x10, "Shift"},     {0x11, "Control"}, {0x12, "Alt"},        {0x13, "Pause"},
        {0x14, "CapsLock"},  {0x1B, "Escape"},  {0x20, "Space"},      {0x21, "PageUp"},
        {0x22, "PageDown"},  {0x23, "End"},     {0x24, "Home"},       {0x25, "Left"},
        {0x26, "Up"},        {0x27, "Right"},   {0x28, "Down"},       {0x2C, "PrintScreen"},
        {0x2D, "Insert"},    {0x2E, "Delete"},  {0x5B, "Windows"},    {0x5D, "Menu"},
        {0x6A, "Num *"},     {0x6B, "Num +"},   {0x6D, "Num -"},      {0x6E, "Num ."},
        {0x6F, "Num /"},     {0x90, "NumLock"}, {0x91, "ScrollLock"}, {0xBA, "; :"},
        {0xBB, "= +"},       {0xBC, ", <"},     {0xBD, "- _"},        {0xBE, ". >"},
        {0xBF, "/ ?"},       {0xC0, "` ~"},     {0xDB, "[ {"},        {0xDC, "\\ |"},
        {0xDD, "] }"},       {0xDE, "' \""},    {0xE2, "< > (ISO)"},
    };
    auto it = names.find(code);
    return it == names.end() ? std::string() : it->second;
}
