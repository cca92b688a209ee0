/*
 * Reads config.ini line by line into an AppConfig and decides whether enough of it was recognised.
 * ParseConfigLines takes each piece from fgets, cuts it at its line end, finds its key with
 * MatchPrefix in a table built once, and hands the rest of the line to Apply, which stores it by
 * field and index. Observers then hear what became of the line. Numbers and colours are converted
 * here; many other values are kept as text for later readers. ControlProblem and HideSecret serve
 * the same settings afterwards: one tells why remote control is off, the other makes a line fit to
 * be shown.
 */
#include "ConfigParser.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Text without digits gives 0 and anything after the digits is ignored: "12px" is 12 and "abc" is
// 0. Callers therefore can't tell a wrong value from a written zero.
int32_t ParseDecimal(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    int64_t value = 0;
    // The negative side reaches one further, to 2147483648, so that INT32_MIN itself can be read.
    // Negating in 64 bits avoids the overflow that 32 bits would have.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (; std::isdigit(*p); ++p) {
        // `value` is at most the limit before it is multiplied, so the product fits easily in 64
        // bits. Once the limit is reached further digits change nothing: "99999999999" gives
        // 2147483647.
        if (value < limit)
            value = std::min<int64_t>(value * 10 + (*p - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

Colour ParseHexColor(const char* text) {
    // The shift for each digit as written: the first pair goes to the low byte, the last to the
    // third. "FF8000" becomes 0x000080FF: red FF, green 80, blue 00.
    static const int shifts[6] = {4, 0, 12, 8, 20, 16};
    Colour colour = 0;
    for (int pos = 0; pos < 6; ++pos) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        // The NUL of a short text is no hex digit and ends the loop, so nothing is read past it.
        // Digits found so far stay in their places: "F" alone gives 0xF0, not 0x0F.
        colour |= static_cast<Colour>(digit) << shifts[pos];
    }
    return colour;
}

// The reverse of ParseHexColor: 0x000080FF gives "#FF8000". The top byte of the value is not
// shown.
std::string ColourText(Colour c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

namespace {

// What a recognised line does with the text after its prefix.
enum class Field {
    X0,
    Y0,
    Team,
    Loop,
    Font,
    Bold,
    Key,
    Gpi,
    Size,
    CopyX,
    CopyY,
    CopyS,
    Colour,
    OnClose,
    Http,
    Journal,
    Control,
    ControlStop,
    GlobalKeys,
    LastLap,
    LastLapColour,
    LastLapFlash,
    Finish,
    FinishColour,
    LastLapSound,
    FinishSound,
    Notify,
    Station,
    MinLap,
    MinLapTeam,
    Mqtt,
    MqttTopic,
    MqttUser,
    MqttPasswordFile,
    MqttCa,
    MqttLaps,
    Follow,
    MqttName
};

struct Prefix {
    std::string text;
    Field field;
    int index; // team 0..5 or mirror 0..8
    // Keys added since the 24-line rule was made do not count toward it, so every
    // existing file keeps its verdict.
    bool counts = true;
};

// Each text has a single '=', at its end or just before a closing '#', so no entry is the
// beginning of another: "minlap=" can't match "minlap1=5", nor "station1=" the line "station16=".
// A line thus fits one entry at most and the order of the table doesn't matter. A new key has to
// keep this, or the first match would win.
std::vector<Prefix> MakePrefixes() {
    std::vector<Prefix> table = {
        {"x0=", Field::X0, 0},
        {"y0=", Field::Y0, 0},
        {"team=", Field::Team, 0},
        {"loop=", Field::Loop, 0},
        {"font=", Field::Font, 0},
        {"bold=", Field::Bold, 0},
        {"http=", Field::Http, 0, false},
        {"journal=", Field::Journal, 0, false},
        {"control=", Field::Control, 0, false},
        {"control_stop=", Field::ControlStop, 0, false},
        {"globalkeys=", Field::GlobalKeys, 0, false},
        {"lastlap=", Field::LastLap, 0, false},
        {"lastlapcolor=", Field::LastLapColour, 0, false},
        {"lastlapflash=", Field::LastLapFlash, 0, false},
        {"lastlapsound=", Field::LastLapSound, 0, false},
        {"finish=", Field::Finish, 0, false},
        {"finishcolor=", Field::FinishColour, 0, false},
        {"finishsound=", Field::FinishSound, 0, false},
        {"notify=", Field::Notify, 0, false},
        {"minlap=", Field::MinLap, 0, false},
        {"mqtt=", Field::Mqtt, 0, false},
        {"mqtt_topic=", Field::MqttTopic, 0, false},
        {"mqtt_user=", Field::MqttUser, 0, false},
        {"mqtt_password_file=", Field::MqttPasswordFile, 0, false},
        {"mqtt_ca=", Field::MqttCa, 0, false},
        {"mqtt_laps=", Field::MqttLaps, 0, false},
        {"follow=", Field::Follow, 0, false},
        {"mqtt_name=", Field::MqttName, 0, false},
    };
    // A numbered key: `head`, a number from 1 to `count`, then `tail`.
    struct Family {
        const char* head;
        const char* tail;
        Field field;
        int count;
        bool counts = true; // toward the 24-line rule
    };
    const Family families[] = {
        {"key", "=", Field::Key, TEAM_COUNT_MAX},
        {"gpi", "=", Field::Gpi, TEAM_COUNT_MAX},
        {"size", "=", Field::Size, TEAM_COUNT_MAX},
        {"copyX", "=", Field::CopyX, CONFIG_MIRRORS},
        {"copyY", "=", Field::CopyY, CONFIG_MIRRORS},
        {"copyS", "=", Field::CopyS, CONFIG_MIRRORS},
        {"color", "=#", Field::Colour, TEAM_COUNT_MAX},
        {"onclose", "=", Field::OnClose, TEAM_COUNT_MAX},
        {"station", "=", Field::Station, STATIONS_MAX, false},
        {"minlap", "=", Field::MinLapTeam, TEAM_COUNT_MAX, false},
    };
    // Written numbers start at 1 and indexes at 0: for "key" with i = 2 the entry is "key3=" with
    // index 2. `count` must not exceed the size of the array Apply writes to, since the index is
    // not tested there.
    for (const Family& f : families)
        for (int i = 0; i < f.count; ++i)
            table.push_back({f.head + std::to_string(i + 1) + f.tail, f.field, i, f.counts});
    return table;
}

// The match is exact, from the first character: a line with a blank in front or a key in another
// case is not recognised. The table is never changed once built, so the returned pointer stays
// valid while the program runs.
const Prefix* MatchPrefix(const char* line) {
    static const std::vector<Prefix> table = MakePrefixes();
    for (const Prefix& p : table)
        if (std::strncmp(line, p.text.c_str(), p.text.size()) == 0)
            return &p;
    return nullptr;
}

// A text longer than its field is cut; the field stays terminated.
template <std::size_t N> void CopyText(const char* value, std::array<char, N>& field) {
    // strncpy fills the rest of the field with zeros, so a shorter value leaves nothing of a
    // longer one from an earlier line. It writes no NUL when the text fills all N - 1 bytes; the
    // last byte is set for that case.
    std::strncpy(field.data(), value, N - 1);
    field.back() = '\0';
}

// For a gpiN= line, `gpiError` and `gpiSkipped` tell what became of it.
void Apply(const Prefix& p, const char* value, IGpiManager* manager, AppConfig& c,
           GpiLineSet& lines, std::string* gpiError, bool* gpiSkipped) {
    // Apart from gpiN=, a repeated key simply overwrites what the earlier line stored, so the last
    // line in the file decides.
    switch (p.field) {
    case Field::X0:
        c.boardLeft = ParseDecimal(value);
        break;
    case Field::Y0:
        c.boardTop = ParseDecimal(value);
        break;
    case Field::Team:
        c.teamCount = ParseDecimal(value);
        break;
    case Field::Loop:
        c.loopCount = ParseDecimal(value);
        break;
    case Field::Font:
        CopyText(value, c.fontFace);
        break;
    case Field::Bold:
        // Any number but 0 switches on, here and for the other switches read with ParseDecimal; a
        // word such as "yes" has no digits, reads as 0 and switches off.
        c.bold = ParseDecimal(value) != 0;
        break;
    case Field::Key:
        c.teamKeys[p.index] = ParseDecimal(value);
        break;
    case Field::Gpi:
        // The first line that binds wins; later ones for the team are not tried.
        if (lines[p.index]) {
            *gpiSkipped = true;
        } else if (!BindGpiLine(lines, p.index, manager, value)) {
            *gpiError = manager ? manager->LastOpenError() : std::string();
            // An empty text means "bound" to the observers, so a failure must always carry some
            // reason, even when the manager gives none.
            if (gpiError->empty())
                *gpiError = manager ? "no such line" : "no GPI manager on this machine";
        }
        break;
    case Field::Size:
        c.fontSizes[p.index] = ParseDecimal(value);
        break;
    case Field::CopyX:
        c.mirrorX[p.index] = ParseDecimal(value);
        break;
    case Field::CopyY:
        c.mirrorY[p.index] = ParseDecimal(value);
        break;
    case Field::CopyS:
        c.mirrorScale[p.index] = ParseDecimal(value);
        break;
    case Field::Colour:
        c.teamColours[p.index] = ParseHexColor(value);
        break;
    case Field::OnClose:
        c.onclose[p.index] = ParseDecimal(value) != 0;
        break;
    case Field::Http:
        CopyText(value, c.httpListen);
        break;
    case Field::Journal:
        CopyText(value, c.journal);
        break;
    case Field::Control: {
        // The secret without the spaces around it: a client's Authorization
        // header loses them on the way (HTTP trims a header's value), so a
        // secret kept with them could never be given.
        CopyText(std::string(TrimBlanks(value)).c_str(), c.controlSecret);
        break;
    }
    case Field::ControlStop:
        c.controlStop = ParseDecimal(value) != 0;
        break;
    case Field::GlobalKeys:
        c.globalKeys = ParseDecimal(value) != 0;
        break;
    case Field::LastLap:
        c.lastLap = ParseDecimal(value);
        break;
    case Field::LastLapColour:
        // Texts like this one are stored as written, blanks included, and without a check; what
        // they mean is settled by whoever reads the field.
        c.lastLapColour = value;
        break;
    case Field::LastLapFlash:
        c.lastLapFlash = ParseDecimal(value) != 0;
        break;
    case Field::Finish:
        c.finish = value;
        break;
    case Field::FinishColour:
        c.finishColour = value;
        break;
    case Field::LastLapSound:
        c.lastLapSound = value;
        break;
    case Field::FinishSound:
        c.finishSound = value;
        break;
    case Field::Notify:
        c.notify = value;
        break;
    case Field::Station:
        c.stations[p.index] = value;
        break;
    case Field::MinLap:
        c.minLap = value;
        break;
    case Field::MinLapTeam:
        c.minLapTeam[p.index] = value;
        break;
    case Field::Mqtt:
        c.mqtt = value;
        break;
    case Field::MqttTopic:
        c.mqttTopic = value;
        break;
    case Field::MqttUser:
        c.mqttUser = value;
        break;
    case Field::MqttPasswordFile:
        c.mqttPasswordFile = value;
        break;
    case Field::MqttCa:
        c.mqttCa = value;
        break;
    case Field::MqttLaps:
        c.mqttLaps = value;
        break;
    case Field::Follow:
        c.follow = value;
        break;
    case Field::MqttName:
        c.mqttName = value;
        break;
    }
}

} // namespace

int ParseConfigLines(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines,
                     const ConfigLineObserver& observe, const GpiBindObserver& gpiObserve) {
    int recognised = 0;
    int number = 0;
    // True at the start so that the first piece counts as a new line and gets number 1.
    bool lineEnded = true;
    char line[1024];
    // fgets reads at most 1023 bytes at a time, so a longer physical line is
    // taken as several lines; only the text before the first CR or LF is tested.
    // The buffer is filled with '\n' before each read: the last NUL in it is then
    // the end of what fgets read, even when the text holds NUL bytes of its own.
    std::memset(line, '\n', sizeof line);
    // The loop also ends on a read error, which the returned count doesn't show; LoadConfigFile
    // asks ferror for that.
    while (std::fgets(line, sizeof line, file)) {
        const bool continuation = !lineEnded;
        number += continuation ? 0 : 1;
        // Looks for the NUL of fgets from the back. For "x0=5" and its line end, bytes 0 to 4 are
        // text, byte 5 is the NUL and the rest is still filler, so `length` becomes 5. strlen
        // would stop early at a NUL inside the text and lose sight of the line end.
        std::size_t length = sizeof line - 1;
        while (length > 0 && line[length] != '\0')
            --length;
        // A piece that fills the buffer without a line end has length 1023 and another last
        // character, so the next piece is marked as a continuation and keeps the same line number.
        lineEnded = length > 0 && line[length - 1] == '\n';
        // Cutting at CR as well keeps it out of the values when a file with CR LF ends is read
        // where the C library doesn't translate them.
        line[std::strcspn(line, "\r\n")] = '\0';
        const bool comment = std::strncmp(line, "//", 2) == 0;
        // Continuation pieces are matched too: a piece of a long line that happens to begin with a
        // key is applied like a line of its own.
        const Prefix* prefix = comment ? nullptr : MatchPrefix(line);
        std::string gpiError;
        bool gpiSkipped = false;
        if (prefix)
            Apply(*prefix, line + prefix->text.size(), manager, config, lines, &gpiError,
                  &gpiSkipped);
        // Called for comments and unknown lines as well, after the value has been stored. The
        // values follow the order of ConfigLine's fields, so a field added there in the middle
        // must be added here in the same place.
        if (observe)
            observe({number, continuation, std::string_view(line),
                     prefix ? prefix->text : std::string(), comment, prefix && prefix->counts,
                     gpiError, gpiSkipped});
        // Runs after `observe` for the same line. The name it gets is a pointer into the text
        // already cut at the line end.
        if (gpiObserve && prefix && prefix->field == Field::Gpi)
            gpiObserve(prefix->index, line + prefix->text.size(), gpiError, gpiSkipped);
        // Counts lines, not different keys: the same counted key written twice adds two.
        recognised += prefix && prefix->counts ? 1 : 0;
        // Restores the filler before the next read; otherwise a NUL left from a longer line could
        // be taken for the end of a shorter one.
        std::memset(line, '\n', sizeof line);
    }
    return recognised;
}

// `config` and `lines` keep whatever was read even when the result is false.
bool ParseConfig(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines,
                 const ConfigLineObserver& observe, const GpiBindObserver& gpiObserve) {
    return ParseConfigLines(file, manager, config, lines, observe, gpiObserve) >= CONFIG_MIN_LINES;
}

// The length is tested first, so a short secret is reported before a missing http= line, and only
// one reason is given at a time. A secret of 15 characters is refused, one of 16 is enough.
std::string ControlProblem(const AppConfig& config) {
    const size_t length = std::strlen(config.controlSecret.data());
    if (length == 0)
        return std::string();
    if (length < CONTROL_SECRET_MIN)
        return "control=: the secret has " + std::to_string(length) + " characters, at least " +
               std::to_string(CONTROL_SECRET_MIN) + " are needed: remote control is off";
    if (config.httpListen[0] == '\0')
        return "control=: remote control comes through the web view, and there is no http= "
               "line: remote control is off";
    return std::string();
}

// The result points into the caller's text and must not outlive it. It has no NUL of its own at
// the cut, which is why Apply makes a std::string of it before copying.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Takes the key more loosely than MatchPrefix does, in lower case and without blanks around it, so
// a mistyped line that the parser ignores still has its value hidden. "Control = abcd" gives
// "Control =<secret, 5 characters>"; the blank after '=' is counted.
std::string HideSecret(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    std::string key;
    size_t equals = at;
    while (equals < text.size() && text[equals] != '=')
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(text[equals++])));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
        key.pop_back();
    // Without '=' there is no value to replace, and the text is returned whole.
    if (equals == text.size())
        return text;
    if (key == "control")
        return text.substr(0, equals + 1) + "<secret, " + std::to_string(text.size() - equals - 1) +
               " characters>";
    // station<N>=<name>:<secret>:<teams>: the name and the teams are shown.
    if (key.rfind("station", 0) == 0 && key.size() > 7 &&
        key.find_first_not_of("0123456789", 7) == std::string::npos) {
        // The secret is all that lies between the first colon after '=' and the last one, so
        // colons of its own stay hidden: "station1=Gate:ab:cd:1,2" gives "station1=Gate:<secret, 5
        // characters>:1,2".
        const size_t first = text.find(':', equals + 1), last = text.rfind(':');
        // With fewer than two colons it is unclear which part is the secret, so the whole value is
        // hidden: "station1=Gate:abcd" shows only that 9 characters follow the '='.
        if (first == std::string::npos || last == first)
            return text.substr(0, equals + 1) + "<" + std::to_string(text.size() - equals - 1) +
                   " characters, hidden: they may hold a secret>";
        return text.substr(0, first + 1) + "<secret, " + std::to_string(last - first - 1) +
               " characters>" + text.substr(last);
    }
    return text;
}
