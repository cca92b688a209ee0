#include "VirtualKeys.h"

#include <Qt>
#include <gtest/gtest.h>

namespace {

TEST(VirtualKeyFromQtKey, MatchesWindowsCodes) {
    const struct {
        int key;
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
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.key, c.keypad), c.code)
            << "Qt key 0x" << std::hex << c.key << " keypad " << c.keypad;
}

} // namespace
