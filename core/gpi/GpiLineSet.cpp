/*
 * Fills a team's empty slot; a failed open leaves it null for another try.
 */
#include "GpiLineSet.h"

bool BindGpiLine(GpiLineSet& lines, int team, IGpiManager* manager, const std::string& name) {
    if (team < 0 || team >= TEAM_COUNT_MAX || lines[team] || !manager)
        return false;
    lines[team] = manager->OpenLine(name);
    return lines[team] != nullptr;
}
