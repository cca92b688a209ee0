/*
 * Sorts a key-down into one action by a fixed order of tests: F10, then a run in progress, then a
 * pending key-code request, then Escape. Nothing is stored here, so the caller passes in the run
 * state and keys each time. The other functions list the team keys and word the operator's texts.
 */
#include "KeyRouter.h"

#include <algorithm>
#include <cstdio>

KeyDecision RouteKeyDown(int32_t code, bool running, bool requestPending, int32_t teamCount,
                         const std::array<int32_t, TEAM_COUNT_MAX>& teamKeys) {
    if (code == VK_F10_CODE)
        return {KeyDecision::Dispatch, -1};
    // Tested before the request, so during a run a pending request shows no code, and Escape goes
    // on to its window unless it is a team key.
    if (running) {
        const int teams = std::clamp<int32_t>(teamCount, 0, 6);
        // The first match wins: with one key set for teams 0 and 2, team 0 gets the lap.
        for (int i = 0; i < teams; ++i)
            if (teamKeys[i] != 0 && teamKeys[i] == code)
                return {KeyDecision::CountTeam, i};
        return {KeyDecision::Dispatch, -1};
    }
    if (requestPending)
        return {KeyDecision::ShowCode, -1};
    if (code == VK_ESCAPE_CODE)
        return {KeyDecision::Swallow, -1};
    return {KeyDecision::Dispatch, -1};
}

std::string KeyCodeText(int32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "Key code = %d (0x%X)", static_cast<int>(code),
                  static_cast<unsigned>(code));
    return text;
}

std::vector<int32_t> TeamKeyCodes(int32_t teamCount,
                                  const std::array<int32_t, TEAM_COUNT_MAX>& teamKeys) {
    std::vector<int32_t> codes;
    for (int i = 0; i < std::clamp<int32_t>(teamCount, 0, TEAM_COUNT_MAX); ++i) {
        const int32_t code = teamKeys[i];
        if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    return codes;
}

std::string HeldKeysText(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    // Taken by the other program first, they never reach this one, whichever
    // window has the focus.
    return "Another program holds these team keys, so they take no laps in Zentrel: " + list +
           ". Take those teams' laps with their \"-\" buttons, or end the other program before "
           "the next run.";
}
