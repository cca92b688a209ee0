/*
 * Puts into words what is wrong with a single config line or a desktop area, for the config check
 * and the start-up notes. WhyIgnored compares a dropped line with a set of known keys that is
 * built once and then only read. The other functions work from their arguments alone.
 * KeyLetterNote and OffScreenNote answer with an empty string when there is nothing to say, so
 * callers test for that before they add the text to a message.
 */
#include "ConfigVerdicts.h"

#include "AppConfig.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Every key the parser knows, as it must be written.
const std::set<std::string>& KnownKeys() {
    // Built on the first call and shared by later ones. A key missing here would be reported as
    // unknown when its line is dropped.
    static const std::set<std::string> keys = [] {
        std::set<std::string> k = {
            "x0=",         "y0=",          "team=",         "loop=",         "font=",
            "bold=",       "http=",        "journal=",      "control=",      "control_stop=",
            "globalkeys=", "lastlap=",     "lastlapcolor=", "lastlapflash=", "lastlapsound=",
            "finish=",     "finishcolor=", "finishsound=",  "notify=",       "minlap="};
        for (int i = 1; i <= STATIONS_MAX; ++i)
            k.insert("station" + std::to_string(i) + "=");
        // Copies go up to 9 but the per-team keys stop at 6, so "copyX7=" is known and "key7=" is
        // not.
        for (int i = 1; i <= 9; ++i) {
            const std::string n = std::to_string(i);
            for (const char* head : {"copyX", "copyY", "copyS"})
                k.insert(head + n + "=");
            if (i <= 6) {
                for (const char* head : {"key", "gpi", "size", "onclose", "minlap"})
                    k.insert(head + n + "=");
                // The '#' is part of the key, which is how a colour written without it can be told
                // from an unknown key.
                k.insert("color" + n + "=#");
            }
        }
        return k;
    }();
    return keys;
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    // Text made of blanks only gives npos, and substr would throw on that.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

} // namespace

// Call it only for lines that were not recognised: a good line such as "team=5" would run through
// to the message about a missing '#'. The tests go from the special case to the general one.
std::string WhyIgnored(const ConfigLine& line) {
    if (line.number == 1 && !line.continuation && line.text.rfind(BYTE_ORDER_MARK, 0) == 0)
        return "ignored: the file starts with a byte-order mark (saved as \"UTF-8 with "
               "BOM\"), which hides this line's key; save the file without one";
    const std::string text(line.text);
    if (Trim(text).empty())
        return "empty";
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return "ignored: no '=' in it";
    // Kept untrimmed so that the two can be compared: "team =5" gives "team " against "team".
    const std::string name = text.substr(0, equals);
    const std::string trimmed = Trim(name);
    const auto& keys = KnownKeys();
    // Gives the key as it must be written, "team" as "team=" and "color1" as "color1=#", or ""
    // when there is no such key.
    const auto known = [&](const std::string& n) {
        return keys.count(n + "=") ? n + "=" : keys.count(n + "=#") ? n + "=#" : std::string();
    };
    if (!known(trimmed).empty()) {
        if (name != trimmed)
            return "ignored: no spaces are allowed around the key (\"" + known(trimmed) + "\")";
        // The key is right, so what follows is: a colour without '#'.
        return "ignored: a colour needs '#' after '=' (\"" + known(trimmed) + "RRGGBB\")";
    }
    // Compares only the part before '=', so "Color2=#FF0000" finds "color2=#" and the message
    // shows that spelling.
    for (const std::string& key : keys)
        if (Lower(key.substr(0, key.find('='))) == Lower(trimmed))
            return "ignored: keys are case-sensitive, write \"" + key + "\"";
    return "ignored: unknown key \"" + trimmed + "\"";
}

std::string KeyLetterNote(const ConfigLine& line) {
    if (line.key.rfind("key", 0) != 0)
        return std::string();
    const std::string_view value = line.text.substr(line.key.size());
    // Only the first character decides: "key1=A" gets the note, "key1=65" and an empty value do
    // not.
    if (value.empty() || !std::isalpha(static_cast<unsigned char>(value[0])))
        return std::string();
    return "a key is given by its code, not its letter: this reads as 0, no key; the code of "
           "the A key is 65, of Z 90";
}

std::string OffScreenNote(int64_t x, int64_t y, int64_t w, int64_t h,
                          const std::vector<PixelRect>& screens) {
    PixelRect span;
    for (const PixelRect& screen : screens) {
        if (screen.Empty())
            continue;
        // Touching edges do not count as meeting: on a screen from 0 to 1920 an area at x = 1920
        // is off, one at x = 1919 still shows a column.
        if (x < screen.Right() && y < screen.Bottom() && x + w > screen.x && y + h > screen.y)
            return std::string();
        // The span only serves the message. The test above goes screen by screen, so an area in a
        // gap between monitors still counts as off.
        span = span.Empty() ? screen : span.United(screen);
    }
    if (span.Empty())
        return std::string(); // no screen known: nothing to say
    const std::string corner =
        span.x == 0 && span.y == 0
            ? std::string()
            : "from (" + std::to_string(span.x) + ", " + std::to_string(span.y) + "), ";
    return " (off every screen of this display, " + corner + std::to_string(span.width) + " x " +
           std::to_string(span.height) + ": nobody will see it)";
}

std::string PrintableLine(const std::string& text) {
    std::string out;
    // As unsigned char, the bytes of UTF-8 letters stay above 0x20 and pass through; as negative
    // values they would turn into '?'.
    for (unsigned char c : text.substr(0, 120))
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return text.size() > 120 ? out + "..." : out;
}
