#pragma once

#include "AppConfig.h"
#include "BoardRaster.h"
#include "CueNotifier.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The last lap and the finish as config.ini asks for them. Everything is off
// unless asked for: without these lines the board is what it always was.
struct FinishCues {
    static constexpr Colour DEFAULT_LAST_LAP_COLOUR = 0x0000FFFF; // #FFFF00, a clear yellow
    static constexpr Colour DEFAULT_FINISH_COLOUR = 0x0000FF00;   // #00FF00
    // A flashing bell lap changes colour this often: twice a second each way.
    static constexpr unsigned FLASH_MS = 250;

    int32_t lastLap = 0; // laps to go at which the bell-lap colour starts; 0: none
    Colour lastLapColour = DEFAULT_LAST_LAP_COLOUR;
    bool flash = false;  // the bell-lap colour alternates with the team's own
    bool places = false; // a finished team shows its place (finish=place)
    Colour finishColour = DEFAULT_FINISH_COLOUR;
    std::string lastLapSound, finishSound; // the files' paths; empty: no sound
    std::string notify;                    // "udp:<host>:<port>" or "osc:...": empty: none

    // The laps to go at which a team starts its last lap, for sounds and
    // notices: the bell lap, or 1 without one.
    int32_t CueLap() const { return lastLap > 0 ? lastLap : 1; }
    bool Flashes() const { return lastLap > 0 && flash; }
};

// What config.ini's lines (`config`, read from `configPath`) make of the last
// lap and the finish. Each value that can't be used is in `problems` with why
// ("lastlapcolor=FFFF00: ..."), and what it was for stays at its default.
FinishCues CuesOf(const AppConfig& config, const std::string& configPath,
                  std::vector<std::string>* problems);

class SoundPlayer;
// Readies what `cues` asks for, at start and for the config check alike: each
// sound read into `sounds` (which must be given when `cues` names a sound) and
// the notices' target opened by `notifier`, its host looked up as `lookup`
// says (in the background at start, where `wake` is called should it not be
// found). One that can't be is in `problems` with why and is taken out of
// `cues`. A sound the output can't play now is in `warnings` and stays in
// `cues` (the output may be back by its cue).
void ReadyCues(const AppConfig& config, FinishCues* cues, SoundPlayer* sounds,
               CueNotifier* notifier, std::vector<std::string>* problems,
               std::vector<std::string>* warnings,
               CueNotifier::Lookup lookup = CueNotifier::Lookup::Now,
               std::function<void()> wake = nullptr);

// A "#RRGGBB" colour (0x00BBGGRR); false for anything else.
bool ParseCueColour(const std::string& text, Colour* colour);

// The board's face: the counts of `teams` teams in their colours, a team in
// its bell lap in the bell-lap colour (the team's own while a flash is dark)
// and a finished team's place (`places`, 0: none) in the finish colour.
BoardFace FaceOf(const FinishCues& cues, const std::array<Colour, TEAM_COUNT_MAX>& teamColours,
                 int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts,
                 const std::array<int, TEAM_COUNT_MAX>& places, bool flashLit);
// Whether a team with `count` laps to go is in its bell lap.
bool InBellLap(const FinishCues& cues, int32_t count);
