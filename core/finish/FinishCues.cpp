/*
 * Turns the last-lap and finish settings into checked cues, and those into the numbers and colours
 * on the board. CuesOf checks the text of each setting and the header of each sound file.
 * ReadyCues then takes its result, loads the sounds and opens the notices' target, emptying the
 * field of whatever fails. FaceOf needs just the cues and the caller's counts, places and colours,
 * so it doesn't depend on ReadyCues. A refused setting adds a line to `problems` and the others
 * carry on.
 */
#include "FinishCues.h"

#include "ConfigParser.h"
#include "CueNotifier.h"
#include "ConfigPaths.h"
#include "SoundPlayer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Takes off spaces and tabs at the end only, so "place  " matches "place" while " place" doesn't.
std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// A sound file as the program will read it: beside config.ini unless the path
// is absolute. Empty with `why` when it can't be read.
std::string SoundPath(const std::string& value, const std::string& configPath, std::string* why) {
    const std::string path = PathBesideConfig(value, configPath);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        *why = std::strerror(errno);
        return std::string();
    }
    char head[12] = {};
    // Bytes 0 to 3 must be RIFF and bytes 8 to 11 WAVE; the four between are the chunk's size and
    // are not looked at. A file shorter than 12 bytes fails the read and gets the same answer.
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        *why = "it is not a WAV file";
        return std::string();
    }
    return path;
}

} // namespace

// `colour` is written only on success, so a caller can pass a field that holds its default and
// keep that default on a bad value.
bool ParseCueColour(const std::string& text, Colour* colour) {
    const std::string value = TrimEnd(text);
    // The size is tested first, so value[0] exists even for empty text. "#FFFF00" passes; "FFFF00"
    // and "#FF0" fail on their length.
    if (value.size() != 7 || value[0] != '#' ||
        !std::all_of(value.begin() + 1, value.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    *colour = ParseHexColor(value.c_str() + 1);
    return true;
}

FinishCues CuesOf(const AppConfig& config, const std::string& configPath,
                  std::vector<std::string>* problems) {
    FinishCues cues;
    const auto refuse = [&](const std::string& line, const std::string& why) {
        problems->push_back(line + ": " + why);
    };
    const std::string lastLap = "lastlap=" + std::to_string(config.lastLap);
    // With loop=10, lastlap=2 is taken and lastlap=12 is refused. A loopCount of 0 or less skips
    // that comparison, and both refusals leave cues.lastLap at 0.
    if (config.lastLap < 0)
        refuse(lastLap, "the laps to go can't be below 1: no bell lap is shown");
    else if (config.lastLap > 0 && config.loopCount > 0 && config.lastLap > config.loopCount)
        refuse(lastLap, "it is beyond the " + std::to_string(config.loopCount) +
                            " laps of loop=: no bell lap is shown");
    else
        cues.lastLap = config.lastLap;
    if (!config.lastLapColour.empty() && !ParseCueColour(config.lastLapColour, &cues.lastLapColour))
        refuse("lastlapcolor=" + config.lastLapColour,
               "a colour is written #RRGGBB: the bell lap is shown in " +
                   ColourText(FinishCues::DEFAULT_LAST_LAP_COLOUR));
    cues.flash = config.lastLapFlash;
    // A lastlap refused above already has its own problem line, so the missing bell lap is told
    // here only when lastlap is 0.
    if (config.lastLapFlash && cues.lastLap == 0 && config.lastLap == 0)
        refuse("lastlapflash=1", "there is no bell lap to flash (lastlap=<laps to go>)");
    const std::string finish = TrimEnd(config.finish);
    if (finish == "place")
        cues.places = true;
    else if (!finish.empty() && finish != "zero")
        refuse("finish=" + config.finish,
               "it is finish=place or finish=zero: a finished team shows 0");
    if (!config.finishColour.empty() && !ParseCueColour(config.finishColour, &cues.finishColour))
        refuse("finishcolor=" + config.finishColour,
               "a colour is written #RRGGBB: places are shown in " +
                   ColourText(FinishCues::DEFAULT_FINISH_COLOUR));
    const auto sound = [&](const char* key, const std::string& value, const char* when,
                           std::string* path) {
        if (value.empty())
            return;
        std::string why;
        *path = SoundPath(value, configPath, &why);
        if (path->empty())
            refuse(std::string(key) + value, "can't be played (" + why + "): no sound " + when);
    };
    sound("lastlapsound=", TrimEnd(config.lastLapSound), "at the last lap", &cues.lastLapSound);
    sound("finishsound=", TrimEnd(config.finishSound), "at the finish", &cues.finishSound);
    const std::string notify = TrimEnd(config.notify);
    if (!notify.empty()) {
        const bool known = notify.rfind("udp:", 0) == 0 || notify.rfind("osc:", 0) == 0;
        // The last colon is the one before the port, so a host may hold colons itself. In
        // "udp:host:5000" it is at 8; in "udp:5000" it is at 3 and in "udp::5000" at 4, which
        // leaves no host and is refused by the `colon <= 4` test below.
        const size_t colon = notify.rfind(':');
        const std::string port = colon == std::string::npos ? "" : notify.substr(colon + 1);
        // The length and digit tests come first, so std::stoi gets one to five digits and can't
        // throw. 99999 gets as far as the range test and is refused there.
        const bool portOk = !port.empty() && port.size() <= 5 &&
                            port.find_first_not_of("0123456789") == std::string::npos &&
                            std::stoi(port) > 0 && std::stoi(port) < 65536;
        if (!known || colon <= 4 || !portOk)
            refuse("notify=" + config.notify,
                   "it is notify=udp:<host>:<port> or notify=osc:<host>:<port>: nothing is sent");
        else
            cues.notify = notify;
    }
    return cues;
}

// The messages quote `config` as it was written, so it must be the one `cues` was made from.
void ReadyCues(const AppConfig& config, FinishCues* cues, SoundPlayer* sounds,
               CueNotifier* notifier, std::vector<std::string>* problems,
               std::vector<std::string>* warnings, CueNotifier::Lookup lookup,
               std::function<void()> wake) {
    const auto sound = [&](SoundPlayer::Sound which, const char* key, const std::string& value,
                           const char* when, std::string* path) {
        std::string why;
        // An empty path was either not asked for or already refused by CuesOf, so there is nothing
        // to load or to tell again.
        if (path->empty())
            return;
        if (!sounds->Set(which, *path, &why)) {
            problems->push_back(key + value + ": can't be played (" + why + "): no sound " + when);
            path->clear();
            return;
        }
        // Found now, not at the cue; the sound stays set, in case the output
        // is back by then (speakers plugged in).
        if (!sounds->TryOutput(which, &why))
            warnings->push_back(key + value + ": can't be played now (" + why +
                                "): it is tried again " + when);
    };
    sound(SoundPlayer::LastLap, "lastlapsound=", config.lastLapSound, "at the last lap",
          &cues->lastLapSound);
    sound(SoundPlayer::Finish, "finishsound=", config.finishSound, "at the finish",
          &cues->finishSound);
    std::string why;
    // The first test leaves `notifier` unused when there is no target. `wake` is moved away here,
    // so nothing after this can count on it.
    if (!cues->notify.empty() && !notifier->Open(cues->notify, &why, lookup, std::move(wake))) {
        problems->push_back("notify=" + config.notify + ": " + why + ": nothing is sent");
        cues->notify.clear();
    }
}

// With lastLap at 2, counts of 2 and 1 are in the bell lap. A count of 0 is a finished team and
// isn't, and a lastLap of 0 turns the bell lap off whatever the count.
bool InBellLap(const FinishCues& cues, int32_t count) {
    return cues.lastLap > 0 && count > 0 && count <= cues.lastLap;
}

BoardFace FaceOf(const FinishCues& cues, const std::array<Colour, TEAM_COUNT_MAX>& teamColours,
                 int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts,
                 const std::array<int, TEAM_COUNT_MAX>& places, bool flashLit) {
    BoardFace face{teams, counts, teamColours};
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        // The place replaces the 0 a finished team would show. A team at 0 without a place goes on
        // to the next test, and as InBellLap is false for 0, it keeps its 0 and its own colour.
        if (cues.places && counts[i] == 0 && places[i] > 0) {
            face.numbers[i] = places[i];
            face.colours[i] = cues.finishColour;
        } else if (InBellLap(cues, counts[i]) && (!cues.flash || flashLit)) {
            face.colours[i] = cues.lastLapColour;
        }
    }
    return face;
}
