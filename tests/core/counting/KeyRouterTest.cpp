#include "KeyRouter.h"

#include <gtest/gtest.h>

namespace {

TEST(RouteKeyDown, DecisionTable) {
    // Team 4 has no key; team 5's key is F10 (0x79), which never counts.
    const std::array<int32_t, 6> keys{65, 66, 65, 0, 0x79, 70};
    const struct {
        int32_t code;
        bool running;
        bool pending;
        int32_t teams;
        KeyDecision::Action action;
        int team;
    } cases[] = {
        {66, true, false, 4, KeyDecision::CountTeam, 1},
        {65, true, false, 4, KeyDecision::CountTeam, 0}, // shared key: the lower team only
        {65, true, true, 4, KeyDecision::CountTeam, 0},  // a request waits while running
        {70, true, false, 4, KeyDecision::Dispatch, -1}, // team 6 is beyond the count
        {70, true, false, 6, KeyDecision::CountTeam, 5},
        {0x79, true, false, 6, KeyDecision::Dispatch, -1}, // F10 is a system key
        {0x79, false, true, 6, KeyDecision::Dispatch, -1}, // ... and shows no code
        {0, true, false, 6, KeyDecision::Dispatch, -1},    // 0 is no key
        {27, true, false, 4, KeyDecision::Dispatch, -1},   // Escape reaches the window
        {66, true, false, 0, KeyDecision::Dispatch, -1},
        {66, true, false, 99, KeyDecision::CountTeam, 1},
        {66, false, false, 4, KeyDecision::Dispatch, -1},
        {66, false, true, 4, KeyDecision::ShowCode, -1},
        {27, false, true, 4, KeyDecision::ShowCode, -1},
        {27, false, false, 4, KeyDecision::Swallow, -1},
        {13, false, false, 4, KeyDecision::Dispatch, -1},
    };
    for (const auto& c : cases) {
        const KeyDecision d = RouteKeyDown(c.code, c.running, c.pending, c.teams, keys);
        EXPECT_EQ(d.action, c.action) << "code " << c.code << " running " << c.running
                                      << " pending " << c.pending << " teams " << c.teams;
        EXPECT_EQ(d.team, c.team) << "code " << c.code;
        EXPECT_EQ(d.Consumed(), c.action != KeyDecision::Dispatch);
    }
}

} // namespace
