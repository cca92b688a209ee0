// Laps from network GPI events, end to end inside the program: the platform's own
// GPI manager, a real loopback socket, the real poll timer and the real clock.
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
    // Pulses 300 ms apart each count.
    for (int i = 0; i < 3; ++i) {
        Pulse();
        QTest::qWait(300);
    }
    EXPECT_EQ(Text(0), "7");
    // Two pulses 50 ms apart count once.
    QTest::qWait(100);
    Pulse();
    QTest::qWait(50);
    Pulse();
    QTest::qWait(400);
    EXPECT_EQ(Text(0), "6");
    EXPECT_EQ(dlg->Run().Counter(0), 6);

    EXPECT_EQ(dlg->Board().Picture().Image(), ExpectedBoard(4, {6, 10, 10, 10, 10, 10}));
}

} // namespace
