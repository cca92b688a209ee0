/*
 * Turns the station lines of the settings into the list of stations that can be used. Each
 * non-empty line is split at its colons and put through a row of checks; the first check it fails
 * goes into the problem list and the line is skipped, so a line gives at most one message. A line
 * is also compared with the stations accepted before it, which makes the order of the numbers
 * count.
 */
#include "Stations.h"

#include "ConfigParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Trimmed(const std::string& text) {
    return std::string(TrimBlanks(text));
}

bool NameValid(const std::string& name) {
    return !name.empty() && name.size() <= 32 &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// "1,2" or "3": each team once, 1 to the most teams.
bool TeamsOf(const std::string& text, std::array<bool, TEAM_COUNT_MAX>* teams) {
    if (text.empty())
        return false;
    size_t at = 0;
    // `at` may equal the size once more, so "1," yields an empty last part and is refused; after
    // "1" it is 2, past the size, and the loop ends.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = Trimmed(text.substr(at, comma - at));
        if (part.size() != 1 || part[0] < '1' || part[0] >= '1' + TEAM_COUNT_MAX)
            return false;
        // A refusal further on leaves the earlier teams marked, so the caller must drop the array
        // when this returns false.
        bool& team = (*teams)[part[0] - '1'];
        if (team)
            return false;
        team = true;
        at = comma + 1;
    }
    return true;
}

} // namespace

std::string Station::TeamsText() const {
    std::string list;
    int n = 0;
    for (int i = 0; i < TEAM_COUNT_MAX; ++i)
        if (teams[i]) {
            list += (n++ ? ", " : "") + std::to_string(i + 1);
        }
    return (n == 1 ? "team " : "teams ") + list;
}

std::vector<Station> StationsOf(const AppConfig& config, std::vector<std::string>* problems) {
    std::vector<Station> stations;
    for (int i = 0; i < STATIONS_MAX; ++i) {
        const std::string& value = config.stations[i];
        if (value.empty())
            continue;
        const std::string key = "station" + std::to_string(i + 1) + "=";
        // The reasons given below tell the secret's length at most, not its text. `problems` is
        // used unchecked, so it must not be null.
        const auto refuse = [&](const std::string& why) {
            problems->push_back(key + ": " + why + ": the station is off");
        };
        // The outer colons bound the secret, so it may hold colons itself: "gate:a:b:1,2" is split
        // into gate, a:b and 1,2.
        const size_t first = value.find(':'), last = value.rfind(':');
        if (first == std::string::npos || last == first) {
            refuse("it is station" + std::to_string(i + 1) + "=<name>:<secret>:<teams>");
            continue;
        }
        Station station;
        station.number = i + 1;
        station.name = Trimmed(value.substr(0, first));
        station.secret = Trimmed(value.substr(first + 1, last - first - 1));
        if (!NameValid(station.name)) {
            refuse("the name \"" + station.name + "\" is not 1 to 32 letters, digits, '-' and '_'");
            continue;
        }
        if (!TeamsOf(Trimmed(value.substr(last + 1)), &station.teams)) {
            refuse("the teams are a list like 1,2 of teams 1 to " + std::to_string(TEAM_COUNT_MAX) +
                   ", each once");
            continue;
        }
        if (station.secret.size() < CONTROL_SECRET_MIN) {
            refuse("the secret has " + std::to_string(station.secret.size()) +
                   " characters, at least " + std::to_string(CONTROL_SECRET_MIN) + " are needed");
            continue;
        }
        if (config.httpListen[0] == '\0') {
            refuse("stations come through the web view, and there is no http= line");
            continue;
        }
        if (station.secret == config.controlSecret.data()) {
            refuse("its secret is control='s; a station's secret must be its own");
            continue;
        }
        // Only accepted stations are searched: of two lines with one name the lower number keeps
        // it, and a line refused above reserves neither its name nor its secret.
        const auto same = std::find_if(stations.begin(), stations.end(), [&](const Station& s) {
            return s.name == station.name || s.secret == station.secret;
        });
        if (same != stations.end()) {
            refuse(same->name == station.name
                       ? "the name " + station.name + " is station" + std::to_string(same->number) +
                             "='s already"
                       : "its secret is station" + std::to_string(same->number) +
                             "='s; each station's secret must be its own");
            continue;
        }
        stations.push_back(std::move(station));
    }
    return stations;
}
