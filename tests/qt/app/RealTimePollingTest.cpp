// GPI polling in real time: the real poll timer and clock, and laps from network
// events through the platform's own GPI manager and a real loopback socket.
#include "MainWindowFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct UdpLaps : MainWindowFixture {
    quint16 port = 0;
    QUdpSocket sender;

    void SetUp() override {
        MainWindowFixture::SetUp();
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    void Pulse() { ASSERT_EQ(sender.writeDatagram("lane1", QHostAddress::LocalHost, port), 5); }
    std::string Line(const char* name) const { return "udp:" + std::to_string(port) + "/" + name; }
};

// A network lap is counted as it arrives: with the poll stopped, the lap
// still reaches the count and the board.
TEST_F(UdpLaps, LapsCountAsTheyArriveWithoutAPoll) {
    SetGpiManagerFactory(nullptr);
    Open(ConfigText("gpi1=" + Line("lane1") + "\n"));
    Start();
    dlg->StopTimer(SessionTimer::Poll);
    QTest::qWait(250); // past the guard of START
    Pulse();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(0) == "9"; }, 5000))
        << "count " << Text(0).toStdString();
    EXPECT_EQ(dlg->Session().Run().Counter(0), 9);
}

// Events received between runs are the past: none of them may count after START,
// however many arrived and however late the polls.
TEST_F(UdpLaps, EventsBeforeStartNeverCount) {
    SetGpiManagerFactory(nullptr);
    Open(ConfigText("gpi1=" + Line("lane1") + "\n"));
    ASSERT_TRUE(dlg->Session().GpiLines()[0]);
    dlg->Session().SetTickClock(SystemTickCount);
    for (int i = 0; i < 300; ++i)
        Pulse();
    QTest::qWait(200);
    Start();
    QTest::qWait(1200);
    EXPECT_EQ(Text(0), "10");
    EXPECT_EQ(dlg->Session().Run().Counter(0), 10);
}

// A flood on one line of a port must not push another line's events of the same
// port out of the socket: every pulse of lane2 counts while lane1 is flooded at
// up to 200,000 datagrams a second, also while the user interface is held up
// for a second in the middle of it.
TEST_F(UdpLaps, FloodOnOneLineLosesNoPulseOfAnotherLineOnThePort) {
    SetGpiManagerFactory(nullptr);
    Open(ConfigText("gpi1=" + Line("lane1") + "\ngpi2=" + Line("lane2") + "\n"));
    ASSERT_TRUE(dlg->Session().GpiLines()[0] && dlg->Session().GpiLines()[1]);
    dlg->Session().SetTickClock(SystemTickCount);
    Start();
    QTest::qWait(300);

    // lane1 flooded from another thread; lane2 pulses every 400 ms from the same
    // sender, in between.
    std::atomic<bool> stop{false};
    std::atomic<int> lane2Sent{0};
    std::atomic<long> lane1Sent{0};
    const quint16 target = port;
    std::thread flood([&] {
        QUdpSocket out;
        const auto begin = std::chrono::steady_clock::now();
        auto nextPulse = begin + std::chrono::milliseconds(100);
        long sent = 0;
        while (!stop && lane2Sent < 5) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextPulse) {
                out.writeDatagram("lane2", QHostAddress::LocalHost, target);
                ++lane2Sent;
                // A late pulse moves the next one on: pulses stay 400 ms apart.
                nextPulse = std::max(nextPulse, now) + std::chrono::milliseconds(400);
            }
            const long due =
                std::chrono::duration_cast<std::chrono::microseconds>(now - begin).count() / 5;
            // A sender that falls behind (a loaded machine) skips ahead rather
            // than holding up lane2's pulses.
            sent = std::max(sent, due - 500);
            for (; sent < due; ++sent, ++lane1Sent)
                out.writeDatagram("lane1 close", QHostAddress::LocalHost, target);
        }
    });
    // The user interface is held up for a second while the flood goes on.
    QTimer::singleShot(500, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return lane2Sent == 5; }, 30000));
    stop = true;
    flood.join();
    std::printf("flood: %ld datagrams for lane1\n", lane1Sent.load());

    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(1) == "5"; }, 5000)) << Text(1).toStdString();
    QTest::qWait(300);
    EXPECT_EQ(dlg->Session().Run().Counter(1), 5);
}

// Laps are timed when their events arrive: pulses 300 ms apart all count while
// the program is held up, and are taken as soon as it goes on.
TEST_F(UdpLaps, PulsesDuringAHoldUpAllCount) {
    SetGpiManagerFactory(nullptr);
    Open(ConfigText("gpi1=" + Line("lane1") + "\n"));
    ASSERT_TRUE(dlg->Session().GpiLines()[0]);
    dlg->Session().SetTickClock(SystemTickCount);
    Start();
    std::thread sender([this] {
        QUdpSocket out;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) {
            next += std::chrono::milliseconds(300);
            std::this_thread::sleep_until(next);
            out.writeDatagram("lane1", QHostAddress::LocalHost, port);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the user interface is held up
    sender.join();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(0) == "5"; }, 5000)) << Text(0).toStdString();
    QTest::qWait(300);
    EXPECT_EQ(dlg->Session().Run().Counter(0), 5);
}

// Lines that cannot be opened are named once, with why, and the program runs on
// with the others; a team whose later line opens is not named.
TEST_F(UdpLaps, LinesThatCannotBeOpenedAreReportedOnce) {
    SetGpiManagerFactory(nullptr);
    QUdpSocket busy;
    ASSERT_TRUE(busy.bind(QHostAddress::LocalHost, 0));
    const std::string busyLine = "udp:" + std::to_string(busy.localPort()) + "/lane1";
    const std::string otherAddress = "udp:0.0.0.0:" + std::to_string(port) + "/x";
    Open(ConfigText("gpi1=" + busyLine + "\ngpi2=" + Line("lane2") + "\ngpi3=" + otherAddress +
                    "\ngpi4=udp:x/y\ngpi4=" + Line("lane4") + "\n"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.empty(); }, 5000));
    QTest::qWait(100);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Zentrel GPI lines");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "These GPI lines can't be used; their teams take laps from keys and buttons only:\n"
              "\ngpi1=" +
                  busyLine + ": port " + std::to_string(busy.localPort()) + " is in use" +
                  "\ngpi3=" + otherAddress + ": port " + std::to_string(port) +
                  " is already used here with address 127.0.0.1");
    EXPECT_TRUE(dlg->Session().GpiLines()[1] && dlg->Session().GpiLines()[3]);
    EXPECT_FALSE(dlg->Session().GpiLines()[0] || dlg->Session().GpiLines()[2]);

    dlg->Session().SetTickClock(SystemTickCount);
    Start();
    QTest::qWait(300);
    ASSERT_EQ(sender.writeDatagram("lane2", QHostAddress::LocalHost, port), 5);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(1) == "9"; }, 5000));
}

TEST_F(UdpLaps, PulsesCountWithTheGuard) {
    SetGpiManagerFactory(nullptr); // the real sources
    Open(ConfigText("gpi1=udp:" + std::to_string(port) + "/lane1\n"));
    ASSERT_TRUE(dlg->Session().GpiLines()[0]);
    dlg->Session().SetTickClock(SystemTickCount);
    Start();
    QTest::qWait(400);
    // Pulses more than 200 ms after the last counted one each count. Each pulse
    // waits until the lap is shown, then 250 ms, so a late poll cannot bring two
    // counted changes within the guard.
    for (const char* expected : {"9", "8", "7"}) {
        Pulse();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Text(0) == expected; }, 10000)) << expected;
        QTest::qWait(250);
    }
    // Two pulses within the guard count once. They are sent one right after
    // the other: a pause between them could grow past the guard on a busy
    // machine.
    Pulse();
    Pulse();
    QTest::qWait(600);
    EXPECT_EQ(Text(0), "6");
    EXPECT_EQ(dlg->Session().Run().Counter(0), 6);

    EXPECT_EQ(dlg->Board().Picture().Image(), ExpectedBoard(4, {6, 10, 10, 10, 10, 10}));
}

using GpiPollingUi = MainWindowFixture;

TEST_F(GpiPollingUi, TimerPollsEveryHundredMilliseconds) {
    auto lane = gpi.AddLine("a");
    Open(ConfigText("gpi1=a\n"));
    dlg->Session().SetTickClock(SystemTickCount);
    QElapsedTimer clock;
    clock.start();
    Start();
    // The real timer polls, and not faster than every 100 ms (the reading taken
    // at START is one more).
    EXPECT_TRUE(QTest::qWaitFor([&] { return lane->reads >= 4; }, 5000)) << lane->reads;
    EXPECT_GE(clock.elapsed(), 250);
    // A change after the 200 ms guard is picked up by the real timer.
    lane->second = 1;
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(0) == "9"; }, 3000));
}

} // namespace
