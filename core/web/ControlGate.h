#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The remote control's gate: whether a command may pass. A command carries
// config.ini's control= secret in "Authorization: Bearer <secret>"; one
// without it is refused, and told so later the more often its client (its
// address) failed lately, so that guessing the secret takes too long to be
// tried, while the real desk is never locked out. Used on the web view's
// thread only.
class ControlGate {
public:
    // The first failures of a client are answered after FAILURE_DELAY_MS, each
    // further one twice as late, up to MAX_FAILURE_DELAY_MS; a client that has
    // not failed for FAILURE_MEMORY_S starts again (a command that passes in
    // between does not make it start again).
    static constexpr int FAILURE_DELAY_MS = 100;
    static constexpr int MAX_FAILURE_DELAY_MS = 3000;
    static constexpr int FAILURE_MEMORY_S = 60;
    // Clients whose failures are remembered at most (the oldest go first).
    static constexpr size_t MAX_FAILING_CLIENTS = 4096;

    using Clock = std::chrono::steady_clock;

    // No secret: nothing passes.
    void SetSecret(std::string secret) { m_secret = std::move(secret); }
    // The lap stations' secrets, by station number (1..): a command with one
    // passes as that station's.
    void SetStationSecrets(std::vector<std::pair<int, std::string>> secrets) {
        m_stations = std::move(secrets);
    }

    struct Verdict {
        bool passes;
        // For a refusal: how long its answer waits.
        std::chrono::milliseconds delay{0};
        // Whose secret it carried: 0 control='s, else the station's number.
        int station = 0;
    };
    // A command from `client` with the Authorization header `authorization`
    // ("" without one), at `now`.
    Verdict Check(const std::string& client, std::string_view authorization,
                  Clock::time_point now = Clock::now());

    // The token of "Bearer <token>" (the scheme in any case), "" otherwise.
    static std::string_view BearerToken(std::string_view value);
    // Whether `given` is `secret`, in a time that does not depend on where they
    // differ; an empty secret matches nothing.
    static bool SameSecret(std::string_view given, std::string_view secret);

private:
    std::chrono::milliseconds FailureDelay(const std::string& client, Clock::time_point now);

    std::string m_secret;
    std::vector<std::pair<int, std::string>> m_stations;
    struct Failures {
        int count = 0;
        Clock::time_point last{};
    };
    std::unordered_map<std::string, Failures> m_failures; // by client address
};

// N of "team=N" in a request target's query, 1 to the most teams; 0 when there
// is no such team.
int TeamOfQuery(std::string_view target);
