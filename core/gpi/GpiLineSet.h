#pragma once

#include "Teams.h"

#include "IGpiManager.h"

#include <array>

// The six line references of the teams, null until bound.
using GpiLineSet = std::array<std::unique_ptr<IGpiLine>, TEAM_COUNT_MAX>;

// Opens the named line for the team. The first binding of a team wins: a team
// that already has a line, a null manager or an unknown name give false.
bool BindGpiLine(GpiLineSet& lines, int team, IGpiManager* manager, const std::string& name);
