/*
 * Judges a control command by the bearer secret in its header and works out how long a refusal
 * waits. Check extracts the token, compares it with the operator's and the stations' secrets, and
 * calls FailureDelay only when none matches, so refusals alone change m_failures. The delay is
 * returned, not slept here: the caller has to hold the answer back. TeamOfQuery stands apart and
 * reads a request target.
 */
#include "ControlGate.h"

#include "Teams.h"

#include <algorithm>
#include <cctype>
#include <iterator>

ControlGate::Verdict ControlGate::Check(const std::string& client, std::string_view authorization,
                                        Clock::time_point now) {
    const std::string_view given = BearerToken(authorization);
    // Every secret is compared, whichever matches: the time says nothing of
    // which one did.
    const bool operatorSecret = !given.empty() && SameSecret(given, m_secret);
    int station = 0;
    // If two stations share a secret, the later in the list wins. 0 means no match, so station
    // numbers must not be 0.
    for (const auto& [number, secret] : m_stations)
        if (SameSecret(given, secret) && !given.empty())
            station = number;
    if (!operatorSecret && station == 0)
        return {false, FailureDelay(client, now)};
    // A success does not wipe the client's failures: a guesser behind the
    // desk's address (the same NAT) would otherwise start afresh at every
    // command of the desk's. They are forgotten FAILURE_MEMORY_S after the last.
    return {true, std::chrono::milliseconds(0), operatorSecret ? 0 : station};
}

std::chrono::milliseconds ControlGate::FailureDelay(const std::string& client,
                                                    Clock::time_point now) {
    const auto memory = std::chrono::seconds(FAILURE_MEMORY_S);
    // Only a new client needs room. Expired entries go first; if that frees nothing, the client
    // whose last failure is oldest makes way.
    if (m_failures.size() >= MAX_FAILING_CLIENTS && !m_failures.count(client)) {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = now - it->second.last > memory ? m_failures.erase(it) : std::next(it);
        if (m_failures.size() >= MAX_FAILING_CLIENTS)
            m_failures.erase(std::min_element(
                m_failures.begin(), m_failures.end(),
                [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    }
    Failures& f = m_failures[client];
    if (now - f.last > memory)
        f.count = 0;
    f.last = now;
    f.count = std::min(f.count + 1, 16);
    // Successive failures wait 100, 200, 400, 800 and 1600 ms, then 100 << 5 = 3200, cut to 3000.
    // The capped shift and count cannot overflow.
    const int ms = FAILURE_DELAY_MS << std::min(f.count - 1, 5);
    return std::chrono::milliseconds(std::min(ms, MAX_FAILURE_DELAY_MS));
}

std::string_view ControlGate::BearerToken(std::string_view value) {
    const auto trim = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
            v.remove_suffix(1);
        return v;
    };
    value = trim(value);
    constexpr std::string_view scheme = "bearer";
    // A bare "Bearer" stops here, which keeps the index in range and an accepted token from being
    // empty.
    if (value.size() <= scheme.size() ||
        (value[scheme.size()] != ' ' && value[scheme.size()] != '\t'))
        return {};
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != scheme[i])
            return {};
    return trim(value.substr(scheme.size()));
}

bool ControlGate::SameSecret(std::string_view given, std::string_view secret) {
    if (secret.empty())
        return false;
    // A wrong length is noted, not returned early. For secret "abc", "abcd" matches in all three
    // bytes compared and fails by this bit alone.
    unsigned diff = given.size() == secret.size() ? 0u : 1u;
    for (size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(secret[i]) ^
                                      static_cast<unsigned char>(i < given.size() ? given[i] : 0));
    return diff == 0;
}

int TeamOfQuery(std::string_view target) {
    const auto query = target.find('?');
    if (query == std::string_view::npos)
        return 0;
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        // The size of 6 admits one digit: "?a=1&team=3" gives 3, while "team=12" is skipped and
        // the search goes on.
        if (part.size() == 6 && part.substr(0, 5) == "team=" && part[5] >= '1' &&
            part[5] < '1' + TEAM_COUNT_MAX)
            return part[5] - '0';
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return 0;
}
