#pragma once

#include "Teams.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Decides what a key-down does in the program, before it is dispatched.
struct KeyDecision {
    enum Action {
        Dispatch,  // not ours: the key goes on to its window
        CountTeam, // a team key during a run: take a lap from `team` and consume
        ShowCode,  // a key-code request is pending: show the code and consume
        Swallow,   // consumed without effect (Escape between runs)
    };
    Action action = Dispatch;
    int team = -1;

    bool Consumed() const { return action != Dispatch; }
};

constexpr int32_t VK_ESCAPE_CODE = 27;
// F10 is a system key (it opens the window menu), like keys pressed with Alt:
// never a team key and never shown as a key code.
constexpr int32_t VK_F10_CODE = 0x79;

// `teamCount` is clamped to the six teams; keys of teams at or beyond it do not count.
KeyDecision RouteKeyDown(int32_t code, bool running, bool requestPending, int32_t teamCount,
                         const std::array<int32_t, TEAM_COUNT_MAX>& teamKeys);

// A key's code as the settings dialog's "print key code" shows it:
// "Key code = 112 (0x70)".
std::string KeyCodeText(int32_t code);

constexpr const char* KEY_CODE_CAPTION = "Print Key Code";

// The team keys of the first `teamCount` teams, each once (0: none), as
// globalkeys=1 takes them from the desktop for a run.
std::vector<int32_t> TeamKeyCodes(int32_t teamCount,
                                  const std::array<int32_t, TEAM_COUNT_MAX>& teamKeys);
// What the operator is told of team keys another program holds (`names`).
std::string HeldKeysText(const std::vector<std::string>& names);
