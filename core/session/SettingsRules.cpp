/*
 * Converts the settings dialog's values to and from the config's numbers, and lists the platform's
 * GPI lines through a manager that lives only for the call.
 */
#include "SettingsRules.h"

#include "ConfigParser.h"
#include "GpiManagerFactory.h"
#include "Teams.h"

#include <memory>
#include <optional>

namespace settings {

std::vector<std::string> TeamChoices() {
    std::vector<std::string> choices;
    for (int teams = 1; teams <= TEAM_COUNT_MAX; ++teams)
        choices.push_back(std::to_string(teams));
    return choices;
}

int TeamChoiceFor(int32_t teams) {
    // Choices count from 0: 3 teams select choice 2, and TeamsOfChoice(2) gives 3 back.
    return teams >= 1 && teams <= TEAM_COUNT_MAX ? teams - 1 : -1;
}

int32_t TeamsOfChoice(int choice) {
    return choice >= 0 && choice < TEAM_COUNT_MAX ? choice + 1 : 0;
}

std::string LoopText(int32_t loops) {
    return std::to_string(loops);
}

int32_t LoopsOf(const std::string& text, int32_t current) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return current;
    return ParseDecimal(text.c_str());
}

std::string GpiListing() {
    std::unique_ptr<IGpiManager> manager = CreateGpiManager();
    if (!manager)
        return std::string();
    std::string names;
    manager->BeginList(2);
    for (;;) {
        int32_t index = 0, flags = 0;
        std::optional<std::string> name;
        // The status is checked before the name is used, so any nonzero status ends the list and
        // drops whatever name came with it.
        if (manager->NextLine(&index, &name, &flags) != 0)
            break;
        if (name)
            names += *name;
        names += "\r\n";
    }
    return names;
}

} // namespace settings
