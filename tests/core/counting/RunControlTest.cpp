/*
 * Checks the lap counters of a run, which start at the loop count, go down with each lap taken and
 * up with each given back, and move only while the run is on.
 */
#include "RunControl.h"

#include <gtest/gtest.h>

namespace {

TEST(RunControl, CountsStayBetweenZeroAndTheLoopCount) {
    RunControl run;
    run.Start(2);
    EXPECT_FALSE(run.GiveLapBack(0, 2));
    EXPECT_TRUE(run.TakeLap(0));
    EXPECT_TRUE(run.TakeLap(0));
    EXPECT_FALSE(run.TakeLap(0));
    EXPECT_EQ(run.Counter(0), 0);
    EXPECT_TRUE(run.GiveLapBack(0, 2));
    EXPECT_EQ(run.Counter(0), 1);
    // A team without laps keeps its starting count.
    EXPECT_EQ(run.Counter(5), 2);
}

TEST(RunControl, NothingChangesWhileStopped) {
    RunControl run;
    EXPECT_FALSE(run.TakeLap(0));
    run.Start(3);
    run.Stop();
    EXPECT_FALSE(run.TakeLap(1));
    // The count of 3 is below the limit of 5 passed here, so only the stopped run can refuse this.
    EXPECT_FALSE(run.GiveLapBack(1, 5));
    EXPECT_EQ(run.Counter(1), 3);
}

TEST(RunControl, ZeroAndNegativeLoopCountsAreFrozen) {
    for (int32_t loop : {0, -3}) {
        RunControl run;
        run.Start(loop);
        EXPECT_FALSE(run.TakeLap(0));
        EXPECT_FALSE(run.GiveLapBack(0, loop));
        EXPECT_EQ(run.Counter(0), loop);
    }
}

TEST(RunControl, NewStartResetsEveryCounter) {
    RunControl run;
    run.Start(5);
    run.TakeLap(0);
    run.TakeLap(3);
    run.Stop();
    run.Start(5);
    for (int i = 0; i < RunControl::TEAMS; ++i)
        EXPECT_EQ(run.Counter(i), 5);
}

} // namespace
