/*
 * Tests UDP input lines with real sockets on loopback. A test opens a line by name, sends
 * datagrams to its port, lets the Qt event loop take them in and then reads the running totals of
 * openings and closings. The event loop must run between sending and reading, because it does the
 * counting, not the read. The last test covers BuiltinGpiManager, which opens lines by prefix and
 * lists serial inputs.
 */
#include "UdpGpiSource.h"
#include "BuiltinGpiManager.h"
#include "GpiDatagram.h"
#include "GpiListing.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <array>

namespace {

// A free port on loopback, found by binding and letting go.
quint16 FreePort() {
    // Port 0 lets the system choose; the probe's destructor then releases the port for the test.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

std::array<int32_t, 3> Read(IGpiLine& line) {
    // The tests expect counts from 0 up, so a -1 left here shows a value that ReadLine did not
    // write.
    std::array<int32_t, 3> v{-1, -1, -1};
    EXPECT_EQ(line.ReadLine(&v[0], &v[1], &v[2]), 0);
    return v;
}

struct UdpLines : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so each looks for its own port.
    quint16 port = FreePort();
    QUdpSocket sender;
    void Send(const QByteArray& datagram) {
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
    }
    std::string Name(const char* line) const { return "udp:" + std::to_string(port) + "/" + line; }
    // Datagrams on loopback arrive at once; the event loop takes them from the
    // socket.
    static void Settle() {
        QThread::msleep(20);
        // Many rounds, since one turn of the loop takes at most UDP_DATAGRAMS_PER_TURN datagrams.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(UdpLines, PulsesAndEventsCountIntoFirstAndSecondValues) {
    auto line = OpenUdpGpiLine(Name("lane1"));
    ASSERT_TRUE(line);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 3>{0, 0, 0}));
    Send("lane1");
    // The bare name before this was a pulse, one opening and one closing: 1, 1. These three events
    // add one opening and two closings: 2, 3.
    Send("lane1 close\nlane1 open\nlane1 close");
    Settle();
    // first: openings, second: closings
    EXPECT_EQ(Read(*line), (std::array<int32_t, 3>{2, 3, 0}));
}

TEST_F(UdpLines, TwoLinesShareOnePortAndJunkIsIgnored) {
    auto a = OpenUdpGpiLine(Name("a"));
    auto b = OpenUdpGpiLine(Name("b"));
    ASSERT_TRUE(a && b);
    // Line a gets a pulse: 1, 1. Line b gets a closing and a pulse: 1, 2. The unknown name between
    // them must not stop the rest of the datagram.
    Send("a\nb close\nunknown\nb");
    // The explicit length keeps the bytes after the leading NUL; 12 takes in the literal's 11
    // characters and its terminator.
    Send(QByteArray("\x00\xff\x10 garbage", 12));
    // Too long by ten bytes and made of the letter that names line a, whose count must not move.
    Send(QByteArray(GPI_DATAGRAM_MAX + 10, 'a'));
    Settle();
    EXPECT_EQ(Read(*a), (std::array<int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(Read(*b), (std::array<int32_t, 3>{1, 2, 0}));
}

TEST_F(UdpLines, PortInUseOrBadNameGivesNoLine) {
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, port));
    EXPECT_FALSE(OpenUdpGpiLine(Name("lane1")));
    for (const char* bad : {"udp:", "udp:7400", "udp:7400/", "udp:0/a", "udp:70000/a", "udp:x/a",
                            "udp:7400/bad name", "udp:999.1.1.1:7400/a", "udp:-5/a"})
        EXPECT_FALSE(OpenUdpGpiLine(bad)) << bad;
}

TEST_F(UdpLines, ExplicitAddressIsHonoured) {
    auto line = OpenUdpGpiLine("udp:127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_TRUE(line);
    Send("x close");
    Settle();
    EXPECT_EQ(Read(*line)[1], 1);
}

// A burst larger than one turn's share is taken over several turns of the event
// loop, with nothing lost, and without anybody reading the line.
TEST_F(UdpLines, BurstIsDrainedByTheEventLoopInShares) {
    auto line = OpenUdpGpiLine(Name("f"));
    ASSERT_TRUE(line);
    // Three full shares and a remainder, so that one turn can't take them all.
    const int sent = 3 * UDP_DATAGRAMS_PER_TURN + 5;
    for (int i = 0; i < sent; ++i)
        Send("f close");
    QThread::msleep(20);
    QCoreApplication::processEvents();
    const int32_t afterOneTurn = Read(*line)[1];
    EXPECT_GT(afterOneTurn, 0);
    EXPECT_LE(afterOneTurn, UDP_DATAGRAMS_PER_TURN);
    Settle();
    EXPECT_EQ(Read(*line)[1], sent);
}

// Events that arrive while nobody reads the line (between runs) are in the very
// next reading: the reading taken at START holds the whole past.
TEST_F(UdpLines, EventsBetweenReadsAreAllInTheNextReading) {
    auto line = OpenUdpGpiLine(Name("s"));
    ASSERT_TRUE(line);
    for (int i = 0; i < 300; ++i)
        Send("s");
    Settle();
    EXPECT_EQ(Read(*line), (std::array<int32_t, 3>{300, 300, 0}));
    // Reading does not reset the totals, so a second read gives the same 300.
    EXPECT_EQ(Read(*line), (std::array<int32_t, 3>{300, 300, 0}));
}

TEST_F(UdpLines, SocketIsFreedWithItsLastLine) {
    {
        auto a = OpenUdpGpiLine(Name("a"));
        ASSERT_TRUE(a);
    }
    QUdpSocket other;
    // DontShareAddress makes this bind fail if the line's socket still held the port.
    EXPECT_TRUE(other.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
}

TEST(BuiltinGpiManager, OpensByPrefixAndListsSerialInputs) {
    // The first function yields no serial port, so opening a serial line fails. The listing needs
    // just the names from the second: two ports with four inputs apiece give eight names, in the
    // order of the ports.
    BuiltinGpiManager manager([] { return nullptr; },
                              [] {
                                  return std::vector<std::string>{"/dev/ttyUSB0", "COM3"};
                              });
    EXPECT_FALSE(manager.OpenLine("lane1"));
    EXPECT_FALSE(manager.OpenLine("serial:/dev/ttyUSB0:CTS")); // no OS port to open
    EXPECT_TRUE(manager.OpenLine("udp:" + std::to_string(FreePort()) + "/a"));
    const std::vector<std::string> names = ListGpiNames(manager);
    EXPECT_EQ(names, (std::vector<std::string>{"serial:/dev/ttyUSB0:CTS", "serial:/dev/ttyUSB0:DSR",
                                               "serial:/dev/ttyUSB0:DCD", "serial:/dev/ttyUSB0:RI",
                                               "serial:COM3:CTS", "serial:COM3:DSR",
                                               "serial:COM3:DCD", "serial:COM3:RI"}));
}

} // namespace
