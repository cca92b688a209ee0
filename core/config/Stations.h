#pragma once

#include "AppConfig.h"

#include <array>
#include <string>
#include <vector>

// A lap station (station<N>=<name>:<secret>:<teams>): a marshal's device
// whose secret may take laps for its teams and give back its own last lap,
// nothing else.
struct Station {
    int number = 0;   // N of station<N>=, 1..STATIONS_MAX
    std::string name; // 1 to 32 letters, digits, '-' and '_'
    std::string secret;
    std::array<bool, TEAM_COUNT_MAX> teams{};

    // "teams 1, 2" or "team 3".
    std::string TeamsText() const;
};

// The stations config.ini names. One that can't be used is in `problems`
// with why (a malformed line, a secret shorter than control='s minimum, one
// shared with control= or another station, a name taken, no http= line) and
// left out; the others work.
std::vector<Station> StationsOf(const AppConfig& config, std::vector<std::string>* problems);
