#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the settings dialog shows and what it takes, the same in every front
// end: the team count as a choice of "1" to "6", the loop count as text, and
// the GPI lines the platform offers.
namespace settings {

// The team count's choices, "1" up to the most teams.
std::vector<std::string> TeamChoices();
// The choice selected for `teams`; -1 (none) outside 1 up to the most teams.
int TeamChoiceFor(int32_t teams);
// The team count a choice makes; none selected (-1) makes 0.
int32_t TeamsOfChoice(int choice);

// The loop box's text for `loops`.
std::string LoopText(int32_t loops);
// The loop count the box's text makes: an empty box (spaces only) keeps
// `current`; anything else is read as config.ini's numbers are.
int32_t LoopsOf(const std::string& text, int32_t current);

// The GPI lines the platform offers, one name to a line, each line ended by
// "\r\n" (an empty line for a line without a name); "" when there is no GPI
// manager. A name that comes with a failure is not shown.
std::string GpiListing();

} // namespace settings
