// GPI polling in real time: the real poll timer and clock, and laps from network
// events through the platform's own GPI manager and a real loopback socket.
#include "MainWindowFixture.h"

#include <QHostAddress>
#include <QUdpSocket>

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
};

TEST_F(UdpLaps, PulsesCountWithTheGuard) {
    SetGpiManagerFactory(nullptr); // the real sources
    Open(ConfigText("gpi1=udp:" + std::to_string(port) + "/lane1\n"));
    ASSERT_TRUE(dlg->GpiLines()[0]);
    dlg->SetTickClock(SystemTickCount);
    Start();
    QTest::qWait(400);
    // Pulses more than 200 ms after the last counted one each count. Each pulse
    // waits until the lap is shown, then 250 ms, so a late poll cannot bring two
    // counted changes within the guard.
    for (const char* expected : {"9", "8", "7"}) {
        Pulse();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Text(0) == expected; }, 2000)) << expected;
        QTest::qWait(250);
    }
    // Two pulses 50 ms apart count once.
    Pulse();
    QTest::qWait(50);
    Pulse();
    QTest::qWait(600);
    EXPECT_EQ(Text(0), "6");
    EXPECT_EQ(dlg->Run().Counter(0), 6);

    EXPECT_EQ(dlg->Board().Picture().Image(), ExpectedBoard(4, {6, 10, 10, 10, 10, 10}));
}


using GpiPollingUi = MainWindowFixture;

TEST_F(GpiPollingUi, TimerPollsEveryHundredMilliseconds) {
    auto lane = gpi.AddLine("a");
    Open(ConfigText("gpi1=a\n"));
    dlg->SetTickClock(SystemTickCount);
    Start();
    // A change after the 200 ms guard is picked up by the real timer.
    QTest::qWait(350);
    EXPECT_GE(lane->reads, 3);
    lane->second = 1;
    EXPECT_TRUE(QTest::qWaitFor([this] { return Text(0) == "9"; }, 3000));
}

} // namespace
