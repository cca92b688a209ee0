#pragma once

#include "AppConfig.h"

#include <cstdint>
#include <vector>

// A mirror more than this many pixels wide or high is a typing error in
// config.ini, not a screen.
constexpr int64_t MIRROR_SIDE_MAX = 16384;

struct MirrorPlan {
    int index; // 0..8
    int32_t x, y;
    int64_t width, height; // 0 for a scale of 0 or less: nothing to show
};

// The mirrors config.ini asks for: the list ends at the first with a negative X
// or Y. False, with the reason in `error`, when one of them is too large.
bool PlanMirrors(const AppConfig& config, std::vector<MirrorPlan>* mirrors, char (&error)[1024]);
