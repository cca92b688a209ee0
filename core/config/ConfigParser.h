#pragma once

#include "AppConfig.h"
#include "GpiLineSet.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// A file needs at least this many recognised lines to be accepted.
constexpr int CONFIG_MIN_LINES = 24;

// Decimal text as the C library's atoi reads it, saturated to the 32-bit range.
int32_t ParseDecimal(const char* text);

// Up to six hex digits RRGGBB into 0x00BBGGRR; the first non-digit ends the parse.
Colour ParseHexColor(const char* text);
// A colour as config.ini writes it: "#RRGGBB".
std::string ColourText(Colour colour);

// One line as the parser took it: each fgets piece of at most 1023 bytes is a
// line of its own. `number` is the line of the file it comes from and
// `continuation` whether it continues a longer line; `text` is what was tested
// (up to the first CR, LF or NUL), valid only while the observer runs (a file
// of long lines is read without a copy of each piece); `key` the recognised key ("x0=", "color3=#",
// ...) or empty when the line is ignored; `counted` whether it counts toward the
// recognised lines a file needs.
struct ConfigLine {
    int number;
    bool continuation;
    std::string_view text;
    std::string key;
    bool comment;
    bool counted;
    // For a gpiN= line: why it was not bound ("" when it was, or when it was
    // not tried because the team already has its line: then `gpiSkipped`).
    std::string gpiError;
    bool gpiSkipped = false;
};
using ConfigLineObserver = std::function<void(const ConfigLine&)>;

// Sees what became of each gpiN= line: the team (0..5), the line's name, why it
// could not be opened ("" when it was) or whether it was not tried because the
// team's line was already open.
using GpiBindObserver =
    std::function<void(int team, const std::string& name, const std::string& error, bool skipped)>;

// Reads the whole file into `config`, binding gpi1=..gpi6= lines through `manager`
// (which may be null). Returns the number of recognised lines. `observe`, when
// given, sees every line and what became of it.
int ParseConfigLines(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines,
                     const ConfigLineObserver& observe = nullptr,
                     const GpiBindObserver& gpiObserve = nullptr);

// `text` without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// The remote control's secret is at least this long.
constexpr size_t CONTROL_SECRET_MIN = 16;
// Why config.ini's remote control can't be used ("" when it can, or when
// there is none).
std::string ControlProblem(const AppConfig& config);
// A line as it may be shown or written anywhere: the value of a control= line
// (in any case and spacing), and the secret of a station<N>= line, are
// replaced by their length.
std::string HideSecret(const std::string& text);

// True when at least CONFIG_MIN_LINES lines were recognised.
bool ParseConfig(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines,
                 const ConfigLineObserver& observe = nullptr,
                 const GpiBindObserver& gpiObserve = nullptr);
