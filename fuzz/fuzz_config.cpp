// config.ini against a small model of its rules, written apart from the parser:
// the file is read in fgets pieces of at most 1023 bytes (a longer line goes on
// as the next piece), a piece's text ends at its first NUL, CR or LF, "//" starts
// a comment, keys are exact and case-sensitive prefixes, numbers are atoi
// saturated to 32 bits, colours are RRGGBB after "=#" with partial digits as
// high nibbles first, the font face keeps at most 511 bytes, the first gpiN= of
// a team binds its line, "http=" is recognised without counting, and the loader
// needs 24 recognised lines and keeps the team count within 0..6.
#include "ConfigLoader.h"
#include "ConfigParser.h"
#include "GpiManagerFactory.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Opened {
    std::vector<std::string> names;
};
Opened* g_opened = nullptr;

class AnyLine : public IGpiLine {
public:
    int32_t ReadLine(int32_t* a, int32_t* b, int32_t* c) override {
        *a = *b = *c = 0;
        return 0;
    }
};

// Opens every name and records it.
class RecordingManager : public IGpiManager {
public:
    std::unique_ptr<IGpiLine> OpenLine(const std::string& name) override {
        g_opened->names.push_back(name);
        return std::make_unique<AnyLine>();
    }
    int32_t BeginList(int32_t) override { return 0; }
    int32_t NextLine(int32_t*, std::optional<std::string>*, int32_t*) override { return 1; }
};

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model differs: %s\n", what);
        std::abort();
    }
}

int32_t ModelNumber(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

uint32_t ModelColour(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (digits.size() == 6 || !std::isxdigit(static_cast<unsigned char>(c)))
            break;
        digits += c;
    }
    digits.resize(6, '0');
    const uint32_t rgb = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

struct Model {
    AppConfig config;
    int recognised = 0;
    std::vector<std::string> gpiNames; // the OpenLine calls, in order
    bool bound[6] = {};
};

bool Take(const std::string& text, const std::string& key, std::string* value) {
    if (text.compare(0, key.size(), key) != 0)
        return false;
    *value = text.substr(key.size());
    return true;
}

void ModelLine(const std::string& text, Model& m) {
    if (text.compare(0, 2, "//") == 0)
        return;
    AppConfig& c = m.config;
    std::string v;
    bool known = true;
    if (Take(text, "x0=", &v))
        c.boardLeft = ModelNumber(v);
    else if (Take(text, "y0=", &v))
        c.boardTop = ModelNumber(v);
    else if (Take(text, "team=", &v))
        c.teamCount = ModelNumber(v);
    else if (Take(text, "loop=", &v))
        c.loopCount = ModelNumber(v);
    else if (Take(text, "font=", &v)) {
        c.fontFace.fill('\0');
        std::memcpy(c.fontFace.data(), v.data(), std::min<size_t>(v.size(), 511));
    } else if (Take(text, "bold=", &v))
        c.bold = ModelNumber(v) != 0;
    else if (Take(text, "http=", &v)) {
        // Recognised, but not one of the lines a file needs.
        c.httpListen.fill('\0');
        std::memcpy(c.httpListen.data(), v.data(),
                    std::min<size_t>(v.size(), HTTP_LISTEN_BYTES - 1));
        return;
    } else if (Take(text, "journal=", &v)) {
        // Recognised, but not one of the lines a file needs.
        c.journal.fill('\0');
        std::memcpy(c.journal.data(), v.data(), std::min<size_t>(v.size(), JOURNAL_PATH_BYTES - 1));
        return;
    } else {
        known = false;
        for (int i = 0; i < 9 && !known; ++i) {
            const std::string n = std::to_string(i + 1);
            known = true;
            if (i < 6 && Take(text, "key" + n + "=", &v))
                c.teamKeys[i] = ModelNumber(v);
            else if (i < 6 && Take(text, "gpi" + n + "=", &v)) {
                if (!m.bound[i]) {
                    m.gpiNames.push_back(v);
                    m.bound[i] = true;
                }
            } else if (i < 6 && Take(text, "size" + n + "=", &v))
                c.fontSizes[i] = ModelNumber(v);
            else if (Take(text, "copyX" + n + "=", &v))
                c.mirrorX[i] = ModelNumber(v);
            else if (Take(text, "copyY" + n + "=", &v))
                c.mirrorY[i] = ModelNumber(v);
            else if (Take(text, "copyS" + n + "=", &v))
                c.mirrorScale[i] = ModelNumber(v);
            else if (i < 6 && Take(text, "color" + n + "=#", &v))
                c.teamColours[i] = ModelColour(v);
            else if (i < 6 && Take(text, "onclose" + n + "=", &v))
                c.onclose[i] = ModelNumber(v) != 0;
            else
                known = false;
        }
    }
    m.recognised += known;
}

Model RunModel(const uint8_t* data, size_t size) {
    Model m;
    size_t pos = 0;
    while (pos < size) {
        // One fgets: up to 1023 bytes, through the first LF.
        size_t end = pos;
        while (end < size && end - pos < 1023 && data[end] != '\n')
            ++end;
        if (end < size && end - pos < 1023 && data[end] == '\n')
            ++end;
        std::string piece(reinterpret_cast<const char*>(data) + pos, end - pos);
        pos = end;
        piece = piece.substr(0, piece.find_first_of(std::string("\0\r\n", 3)));
        ModelLine(piece, m);
    }
    return m;
}

void Compare(const AppConfig& a, const AppConfig& b) {
    Check(a.boardLeft == b.boardLeft && a.boardTop == b.boardTop, "position");
    Check(a.teamCount == b.teamCount, "team");
    Check(a.loopCount == b.loopCount, "loop");
    Check(std::strcmp(a.fontFace.data(), b.fontFace.data()) == 0, "font");
    Check(a.fontFace.back() == '\0', "font terminated");
    Check(a.bold == b.bold, "bold");
    Check(a.fontSizes == b.fontSizes, "sizes");
    Check(a.teamColours == b.teamColours, "colours");
    Check(a.teamKeys == b.teamKeys, "keys");
    Check(a.onclose == b.onclose, "onclose");
    Check(a.mirrorX == b.mirrorX && a.mirrorY == b.mirrorY, "mirror positions");
    Check(a.mirrorScale == b.mirrorScale, "mirror scales");
    Check(std::strcmp(a.httpListen.data(), b.httpListen.data()) == 0, "web view address");
    Check(std::strcmp(a.journal.data(), b.journal.data()) == 0, "journal");
}

std::string ScratchExecutable() {
    static const std::string path = [] {
        char dir[] = "/tmp/zentrel-fuzz-XXXXXX";
        const char* made = mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/zentrel";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    const Model model = RunModel(data, size);

    // The parser on the bytes as they are.
    Opened opened;
    g_opened = &opened;
    {
        std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file)
            return 0;
        AppConfig config;
        GpiLineSet lines;
        RecordingManager manager;
        const int recognised = ParseConfigLines(file, &manager, config, lines);
        std::fclose(file);
        Check(recognised == model.recognised, "recognised lines");
        Compare(config, model.config);
        Check(opened.names == model.gpiNames, "gpi lines opened");
    }

    // The loader on the same bytes in config.ini: its verdict, and the team count
    // kept within the six teams.
    opened.names.clear();
    const std::string exe = ScratchExecutable();
    const std::string path = ConfigPathBeside(exe);
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        SetGpiManagerFactory([] { return std::unique_ptr<IGpiManager>(new RecordingManager); });
        AppConfig config;
        GpiLineSet lines;
        char error[ERROR_TEXT_BYTES] = "";
        const bool ok = LoadConfig(exe, config, lines, error);
        Check(ok == (model.recognised >= CONFIG_MIN_LINES), "loader verdict");
        Check(config.teamCount >= 0 && config.teamCount <= 6, "team count within 0..6");
        Check(config.teamCount == std::clamp(model.config.teamCount, 0, 6), "clamped team count");
        Check(ok == (error[0] == '\0'), "error text only on failure");
        Check(std::memchr(error, '\0', sizeof error) != nullptr, "error text terminated");
    }
    g_opened = nullptr;
    return 0;
}
