#include "GpiPoller.h"
#include "FakeGpi.h"
#include "GpiLineCounts.h"
#include "TimedGpiLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PollerFixture : ::testing::Test {
    FakeGpi gpi;
    GpiLineSet lines;
    GpiPoller::Flags onclose{true, true, true, true, true, true};
    GpiPoller poller;
    std::vector<int> laps;

    std::shared_ptr<FakeLineState> Bind(int team, const std::string& name) {
        auto state = gpi.AddLine(name);
        auto manager = gpi.MakeManager();
        EXPECT_TRUE(BindGpiLine(lines, team, manager.get(), name));
        return state;
    }
    void Poll(uint32_t tick) {
        poller.Poll(tick, lines, onclose, [this](int team) { laps.push_back(team); });
    }
};

TEST(GpiPollerTimeline, GuardHoldsAcrossTheTickWrap) {
    // Changes seen at 100, 300, 400, 500 and 600 ms after START: only those at
    // 300 and 600 pass the guard (500 is exactly 200 after 300 and is absorbed).
    for (uint32_t start : {1000u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        FakeGpi gpi;
        auto line = gpi.AddLine("lane");
        GpiLineSet lines;
        BindGpiLine(lines, 1, gpi.MakeManager().get(), "lane");
        const GpiPoller::Flags onclose{true, true, true, true, true, true};
        GpiPoller poller;
        line->second = 50;
        poller.Start(start, lines, onclose);
        std::vector<std::vector<int>> seen;
        for (uint32_t t = 100; t <= 700; t += 100) {
            if (t != 200 && t != 700)
                ++line->second;
            std::vector<int> laps;
            poller.Poll(start + t, lines, onclose, [&](int team) { laps.push_back(team); });
            seen.push_back(laps);
        }
        EXPECT_EQ(seen, (std::vector<std::vector<int>>{{}, {}, {1}, {}, {}, {1}, {}}));
        EXPECT_EQ(poller.LastChangeTick(1), start + 600);
    }
}

// A built-in line's counts wrap at 32 bits like the tick (unsigned, so without
// overflow): the poller still sees each event across the wrap.
TEST(GpiLineCounts, EventsAcrossTheWrapStillCount) {
    struct CountedLine : IGpiLine {
        GpiLineCounts counts;
        int32_t ReadLine(int32_t* a, int32_t* b, int32_t* c) override {
            counts.Fill(a, b, c);
            return 0;
        }
    };
    auto owned = std::make_unique<CountedLine>();
    CountedLine& line = *owned;
    GpiLineSet lines;
    lines[0] = std::move(owned);
    line.counts.closes = 0xFFFFFFFEu;
    const GpiPoller::Flags onclose{true, true, true, true, true, true};
    GpiPoller poller;
    poller.Start(0, lines, onclose);
    int laps = 0;
    for (uint32_t t = 1000; t <= 3000; t += 1000) {
        ++line.counts.closes; // 0xFFFFFFFF, then 0, then 1
        poller.Poll(t, lines, onclose, [&](int) { ++laps; });
    }
    EXPECT_EQ(laps, 3);
    EXPECT_EQ(poller.LastReading(0), 1);
}

TEST_F(PollerFixture, StateAtStartNeverCounts) {
    auto line = Bind(0, "a");
    line->second = 9;
    poller.Start(0, lines, onclose);
    EXPECT_EQ(poller.LastReading(0), 9);
    Poll(1000);
    EXPECT_TRUE(laps.empty());
}

TEST_F(PollerFixture, OncloseChoosesTheWatchedValue) {
    auto a = Bind(0, "a");
    auto b = Bind(1, "b");
    onclose[1] = false;
    poller.Start(0, lines, onclose);
    a->first = 5;  // not watched by team 0
    b->second = 5; // not watched by team 1
    Poll(1000);
    EXPECT_TRUE(laps.empty());
    a->second = 1;
    b->first = 1;
    Poll(2000);
    EXPECT_EQ(laps, (std::vector<int>{0, 1}));
}

TEST_F(PollerFixture, ManyEventsBetweenPollsGiveOneLap) {
    auto line = Bind(4, "a");
    poller.Start(0, lines, onclose);
    line->second += 7;
    Poll(1000);
    EXPECT_EQ(laps, std::vector<int>{4});
    // Events that bring the value back to where it was are not seen at all.
    line->second += 1;
    line->second -= 1;
    Poll(2000);
    EXPECT_EQ(laps, std::vector<int>{4});
}

TEST_F(PollerFixture, FailedReadsAreSkipped) {
    auto line = Bind(2, "a");
    line->status = 5;
    line->second = 3;
    poller.Start(0, lines, onclose);
    // The failed read at START keeps the earlier reading (0)...
    EXPECT_EQ(poller.LastReading(2), 0);
    Poll(100);
    EXPECT_TRUE(laps.empty());
    EXPECT_EQ(line->reads, 2);
    // ...so the first good read more than 200 ms after START counts at once.
    line->status = 0;
    Poll(300);
    EXPECT_EQ(laps, std::vector<int>{2});
}

TEST_F(PollerFixture, FirstGoodReadWithinGuardIsAbsorbed) {
    auto line = Bind(2, "a");
    line->status = 1;
    line->second = 3;
    poller.Start(0, lines, onclose);
    line->status = 0;
    Poll(100);
    EXPECT_TRUE(laps.empty());
    EXPECT_EQ(poller.LastReading(2), 3);
    Poll(1000);
    EXPECT_TRUE(laps.empty());
}

// A timed line hands over the ticks of passed events: each is a lap, several in
// one poll when the program was held up, and the poller's guard tick follows
// them. The guard itself runs in the source (GpiGuard): pulses 210 to 290 ms
// apart all pass it, whatever the polls.
TEST(GpiPollerTimed, EveryPassedEventIsALap) {
    struct TimedLine : IGpiLine, ITimedGpiLine {
        std::vector<uint32_t> arrivals; // what the source received
        bool armed = false, watchesClosings = false;
        GpiGuard guard;
        int32_t ReadLine(int32_t*, int32_t*, int32_t*) override {
            ADD_FAILURE() << "a timed line is not read by value";
            return 1;
        }
        void Arm(uint32_t tick, bool onclose) override {
            armed = true;
            watchesClosings = onclose;
            guard.last = tick;
            arrivals.clear();
        }
        void Disarm() override { armed = false; }
        void TakePassed(std::vector<uint32_t>* ticks) override {
            for (uint32_t t : arrivals)
                if (guard.Pass(t))
                    ticks->push_back(t);
            arrivals.clear();
        }
        void SetWake(std::function<void()>) override {}
    };
    for (uint32_t start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        auto owned = std::make_unique<TimedLine>();
        TimedLine& line = *owned;
        GpiLineSet lines;
        lines[3] = std::move(owned);
        GpiPoller::Flags onclose{true, true, true, true, true, true};
        onclose[3] = false;
        GpiPoller poller;
        poller.Start(start, lines, onclose);
        EXPECT_TRUE(line.armed);
        EXPECT_FALSE(line.watchesClosings);

        // 150 after START is absorbed; then gaps of 210..290 ms all pass, and
        // a bounce 10 ms after one of them does not.
        uint32_t t = start + 150;
        line.arrivals = {t};
        for (uint32_t gap : {210u, 290u, 250u, 10u, 230u})
            line.arrivals.push_back(t += gap);
        std::vector<int> laps;
        poller.Poll(start + 2000, lines, onclose, [&](int team) { laps.push_back(team); });
        EXPECT_EQ(laps, (std::vector<int>{3, 3, 3, 3}));
        EXPECT_EQ(poller.LastChangeTick(3), t);

        poller.Stop(lines);
        EXPECT_FALSE(line.armed);
    }
}

} // namespace
