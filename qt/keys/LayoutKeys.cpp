#include "LayoutKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Places of the keys whose codes differ between layouts, by XKB keycode (the
// XKB names of the places in the comments).
enum Place : uint32_t {
    TLDE = 49,
    AE11 = 20,
    AE12 = 21,
    AD11 = 34,
    AD12 = 35,
    BKSL = 51,
    AC10 = 47,
    AC11 = 48,
    AB07 = 58,
    AB08 = 59,
    AB09 = 60,
    AB10 = 61,
    LSGT = 94,
};

struct Entry {
    uint32_t place;
    int32_t code;
};
struct Layout {
    const char* name;
    std::vector<Entry> keys;
};

// Windows virtual-key codes of the OEM keys.
enum : int32_t {
    OEM_1 = 0xBA,
    OEM_PLUS = 0xBB,
    OEM_COMMA = 0xBC,
    OEM_MINUS = 0xBD,
    OEM_PERIOD = 0xBE,
    OEM_2 = 0xBF,
    OEM_3 = 0xC0,
    OEM_4 = 0xDB,
    OEM_5 = 0xDC,
    OEM_6 = 0xDD,
    OEM_7 = 0xDE,
    OEM_8 = 0xDF,
    OEM_102 = 0xE2,
};

// The scan-code to virtual-key tables of Microsoft's keyboard layouts, as the
// Windows Driver Kit's layout sources (kbd*.c, e.g. kbdgr.c, kbdfr.c) define
// them and the layouts' pages on learn.microsoft.com/globalization/
// windows-keyboard-layouts show them: KBDGR (German), KBDFR (French), KBDSP
// (Spanish), KBDIT (Italian), KBDPO (Portuguese), KBDUK (United Kingdom), KBDSG
// and KBDSF (Swiss German and French), KBDSW/KBDFI (Swedish, Finnish), KBDNO
// (Norwegian), KBDDA (Danish). Polish is "Polish (Programmers)", KBDPL1, which
// numbers its keys as the US layout does. Places not listed keep the US code.
const std::vector<Layout>& Layouts() {
    // The layouts of Germany, Spain and Italy share their places; so do the
    // Nordic ones.
    const std::vector<Entry> german = {
        {TLDE, OEM_5},     {AE11, OEM_4},      {AE12, OEM_6},     {AD11, OEM_1},
        {AD12, OEM_PLUS},  {BKSL, OEM_2},      {AC10, OEM_3},     {AC11, OEM_7},
        {AB08, OEM_COMMA}, {AB09, OEM_PERIOD}, {AB10, OEM_MINUS}, {LSGT, OEM_102},
    };
    const std::vector<Entry> nordic = {
        {TLDE, OEM_5},     {AE11, OEM_PLUS},   {AE12, OEM_4},     {AD11, OEM_6},
        {AD12, OEM_1},     {BKSL, OEM_2},      {AC10, OEM_3},     {AC11, OEM_7},
        {AB08, OEM_COMMA}, {AB09, OEM_PERIOD}, {AB10, OEM_MINUS}, {LSGT, OEM_102},
    };
    static const std::vector<Layout> layouts = {
        {"de", german},
        {"at", german},
        {"es", german},
        {"it", german},
        {"pt",
         {{TLDE, OEM_5},
          {AE11, OEM_4},
          {AE12, OEM_6},
          {AD11, OEM_PLUS},
          {AD12, OEM_1},
          {BKSL, OEM_2},
          {AC10, OEM_3},
          {AC11, OEM_7},
          {AB08, OEM_COMMA},
          {AB09, OEM_PERIOD},
          {AB10, OEM_MINUS},
          {LSGT, OEM_102}}},
        {"fr",
         {{TLDE, OEM_7},
          {AE11, OEM_4},
          {AE12, OEM_PLUS},
          {AD11, OEM_6},
          {AD12, OEM_1},
          {BKSL, OEM_5},
          {AC11, OEM_3},
          {AB07, OEM_COMMA},
          {AB08, OEM_PERIOD},
          {AB09, OEM_2},
          {AB10, OEM_8},
          {LSGT, OEM_102}}},
        {"gb",
         {{TLDE, OEM_8},
          {AE11, OEM_MINUS},
          {AE12, OEM_PLUS},
          {AD11, OEM_4},
          {AD12, OEM_6},
          {BKSL, OEM_7},
          {AC10, OEM_1},
          {AC11, OEM_3},
          {AB08, OEM_COMMA},
          {AB09, OEM_PERIOD},
          {AB10, OEM_2},
          {LSGT, OEM_5}}},
        {"ch",
         {{TLDE, OEM_2},
          {AE11, OEM_4},
          {AE12, OEM_6},
          {AD11, OEM_1},
          {AD12, OEM_3},
          {BKSL, OEM_8},
          {AC10, OEM_7},
          {AC11, OEM_5},
          {AB08, OEM_COMMA},
          {AB09, OEM_PERIOD},
          {AB10, OEM_MINUS},
          {LSGT, OEM_102}}},
        {"se", nordic},
        {"fi", nordic},
        {"no", nordic},
        {"dk", nordic},
        {"pl", {}},
    };
    return layouts;
}

// "de(nodeadkeys)" -> "de"; "us:2" -> "us".
std::string BaseName(const std::string& token) {
    return token.substr(0, token.find_first_of("(:"));
}

} // namespace

int32_t WindowsLayoutCode(const std::string& layout, uint32_t xkbKeycode) {
    const std::string base = BaseName(layout);
    for (const Layout& l : Layouts())
        if (base == l.name)
            for (const Entry& e : l.keys)
                if (e.place == xkbKeycode)
                    return e.code;
    return 0;
}

bool IsLayoutPlace(uint32_t xkbKeycode) {
    for (uint32_t place :
         {TLDE, AE11, AE12, AD11, AD12, BKSL, AC10, AC11, AB07, AB08, AB09, AB10, LSGT})
        if (place == xkbKeycode)
            return true;
    return false;
}

std::string LayoutOfGroup(const std::string& symbols, int group) {
    // Layouts are the tokens whose name is two or three lower-case letters
    // ("pc", the model's part, excepted); options such as "inet(evdev)" or
    // "group(alt_shift_toggle)" are longer. A layout names its group with ":N"
    // (1-based); without it, it is the first group.
    int unnumbered = 0;
    std::size_t start = 0;
    while (start <= symbols.size()) {
        const std::size_t end = std::min(symbols.find('+', start), symbols.size());
        const std::string token = symbols.substr(start, end - start);
        start = end + 1;
        const std::string base = BaseName(token);
        bool letters = base.size() >= 2 && base.size() <= 3 && base != "pc";
        for (char c : base)
            letters = letters && std::islower(static_cast<unsigned char>(c));
        if (!letters)
            continue;
        const std::size_t colon = token.find(':');
        const int number =
            colon == std::string::npos ? ++unnumbered : std::atoi(token.c_str() + colon + 1);
        if (number == group + 1)
            return token.substr(0, colon);
    }
    return std::string();
}
