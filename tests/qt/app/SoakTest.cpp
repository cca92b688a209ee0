// A million laps, none lost and none doubled: team keys as real key events through
// the window, the "-" buttons, and GPI events through the poller with the tick
// clock running across its 32-bit wrap. Counts and the board picture are checked
// at every checkpoint; run time and memory are reported at start and end.
// Long: run by scripts/soak, not by the default test run.
#include "MainWindowFixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

using Soak = MainWindowFixture;

TEST_F(Soak, MillionLapsNoneLostNoneDoubled) {
    constexpr int kLaps = 1000000;
    constexpr int kCheckpoint = 100000;
    constexpr int32_t kLoops = 2000000;
    std::vector<std::shared_ptr<FakeLineState>> lanes;
    std::string extra = "team=6\nloop=" + std::to_string(kLoops) + "\n";
    for (int i = 0; i < 6; ++i) {
        lanes.push_back(gpi.AddLine("lane" + std::to_string(i)));
        extra += "gpi" + std::to_string(i + 1) + "=lane" + std::to_string(i) + "\n";
    }
    Open(ConfigText(extra));
    // The tick wraps about a third of the way through the GPI laps.
    now = 0xFFFFFFFFu - 30000000u;
    Start();

    const auto begin = std::chrono::steady_clock::now();
    const long rssStart = ResidentKb();
    long rssAfterWarmUp = 0;
    std::array<int32_t, 6> expected;
    expected.fill(kLoops);
    const int keys[6] = {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_E, Qt::Key_F};
    bool wrapped = false;
    for (int lap = 1; lap <= kLaps; ++lap) {
        const int team = lap % 6;
        switch (lap % 5) {
        case 0:
        case 1: // a team key
            Key(keys[team]);
            break;
        case 2: // the team's "-" button
            Click(IDC_MINUS_FIRST + team);
            break;
        default: { // a closing event on the team's line, past the guard
            ++lanes[team]->second;
            const uint32_t before = now;
            now += GpiPoller::GUARD_MS + 1;
            wrapped = wrapped || now < before;
            dlg->Session().OnTimer(SessionTimer::Poll);
            break;
        }
        }
        --expected[team];
        if (lap % kCheckpoint == 0) {
            QApplication::processEvents();
            for (int i = 0; i < 6; ++i) {
                ASSERT_EQ(dlg->Session().Run().Counter(i), expected[i])
                    << "team " << i + 1 << " at lap " << lap;
                ASSERT_EQ(Text(i), QString::number(expected[i])) << "team " << i + 1;
            }
            ASSERT_EQ(dlg->Board().Picture().Image(), ExpectedBoard(6, expected)) << "lap " << lap;
            if (lap == kCheckpoint)
                rssAfterWarmUp = ResidentKb();
            std::printf(
                "%7d laps, %6.1f s, resident %ld KiB\n", lap,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                ResidentKb());
        }
    }
    EXPECT_TRUE(wrapped) << "the tick never wrapped";
    const long rssEnd = ResidentKb();
    std::printf(
        "%d laps in %.1f s; resident memory at start %ld KiB, after %d laps %ld KiB, at end "
        "%ld KiB\n",
        kLaps, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
        rssStart, kCheckpoint, rssAfterWarmUp, rssEnd);
    // Nothing grows with the number of laps.
    EXPECT_LT(rssEnd - rssAfterWarmUp, 2048) << "KiB grown over " << kLaps - kCheckpoint << " laps";
}

} // namespace
