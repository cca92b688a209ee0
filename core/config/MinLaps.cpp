/*
 * Reads the shortest-lap settings into milliseconds for each team and writes such a time back as
 * text. The common value is read first and becomes each team's starting value, then the team's own
 * line may replace it. Parsing works digit by digit in integers, so no floating-point rounding
 * comes in.
 */
#include "MinLaps.h"

#include "ConfigParser.h"

#include <cctype>

namespace {

constexpr int64_t MOST_MS = 24LL * 60 * 60 * 1000;

// Seconds with at most three decimals as milliseconds; -1 when it is not that.
int64_t Milliseconds(std::string_view text) {
    int64_t ms = 0;
    size_t i = 0;
    int digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        ms = ms * 10 + (text[i] - '0');
        // Tested at each digit, so a long row of digits is refused before `ms` could overflow; the
        // exact limit is tested after the scaling.
        if (ms > MOST_MS)
            return -1;
    }
    ms *= 1000;
    if (i < text.size() && text[i] == '.') {
        int64_t scale = 100;
        ++i;
        int decimals = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (++decimals > 3)
                return -1;
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
        digits += decimals;
    }
    if (i != text.size() || digits == 0 || ms > MOST_MS)
        return -1;
    return ms;
}

} // namespace

std::array<int64_t, TEAM_COUNT_MAX> MinLapsOf(const AppConfig& config,
                                              std::vector<std::string>* problems) {
    std::array<int64_t, TEAM_COUNT_MAX> laps{};
    const auto read = [&](const std::string& key, const std::string& value, int64_t* into) {
        const std::string_view text = TrimBlanks(value);
        if (text.empty())
            return false;
        const int64_t ms = Milliseconds(text);
        if (ms < 0) {
            if (problems)
                problems->push_back(key + "=" + value +
                                    ": not a number of seconds up to a day (minlap=30, "
                                    "minlap=12.5): no lap is held for it");
            return false;
        }
        *into = ms;
        return true;
    };
    int64_t all = 0;
    read("minlap", config.minLap, &all);
    for (int i = 0; i < TEAM_COUNT_MAX; ++i) {
        // An empty team line leaves this value and a 0 replaces it: with minlap=30 and minlap2=0,
        // team 2 gets 0 where a team without a line gets 30000.
        laps[i] = all;
        read("minlap" + std::to_string(i + 1), config.minLapTeam[i], &laps[i]);
    }
    return laps;
}

std::string MinLapText(int64_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (int64_t rest = ms % 1000) {
        // 12050 ms leaves 50: 1050 without its first digit is "050", cut to "05", so the text is
        // "12.05 s".
        std::string decimals = std::to_string(1000 + rest).substr(1);
        while (decimals.back() == '0')
            decimals.pop_back();
        text += "." + decimals;
    }
    return text + " s";
}
