#pragma once

// Reading a GPI line in the tests of lines whose events a thread of their own
// takes (udp, OSC, MIDI): the line's values, and waiting for what a test
// expects for as long as a loaded machine may need.
#include "IGpiManager.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

inline std::array<int32_t, 3> Read(IGpiLine& line) {
    std::array<int32_t, 3> v{-1, -1, -1};
    EXPECT_EQ(line.ReadLine(&v[0], &v[1], &v[2]), 0);
    return v;
}

template <typename Check> bool Eventually(Check check, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!check()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
