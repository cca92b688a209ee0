// The udp lines through real loopback sockets: counting, sharing a port, the
// reasons a line cannot be opened, and the arrival-time guard of timed lines.
#include "UdpGpiSource.h"
#include "BuiltinGpiManager.h"
#include "GpiDatagram.h"
#include "GpiListing.h"
#include "OscCodec.h"
#include "TimedGpiLine.h"
#include "UdpReceiver.h"

#include "LineReading.h"
#include "TestSockets.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A socket bound to a free loopback port; the tests' sender and the holder of
// a port that must look busy.
struct LoopbackSocket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    explicit LoopbackSocket(uint16_t at = 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(at);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~LoopbackSocket() { CloseSocket(fd); }
    void SendTo(uint16_t to, const std::string& datagram) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        ASSERT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a),
                         sizeof a),
                  static_cast<ssize_t>(datagram.size()));
    }
    bool bound = false;
};

uint16_t FreePort() {
    return LoopbackSocket().port;
}

struct UdpLines : ::testing::Test {
    uint16_t port = FreePort();
    LoopbackSocket sender;
    void Send(const std::string& datagram) { sender.SendTo(port, datagram); }
    std::string Name(const char* line) const { return "udp:" + std::to_string(port) + "/" + line; }
    static bool Shows(IGpiLine& line, std::array<int32_t, 3> expected) {
        return Eventually([&] { return Read(line) == expected; });
    }
};

TEST_F(UdpLines, PulsesAndEventsCountIntoFirstAndSecondValues) {
    auto line = OpenUdpGpiLine(Name("lane1"));
    ASSERT_TRUE(line);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 3>{0, 0, 0}));
    Send("lane1");
    Send("lane1 close\nlane1 open\nlane1 close");
    // first: openings, second: closings
    EXPECT_TRUE(Shows(*line, {2, 3, 0})) << Read(*line)[0] << " " << Read(*line)[1];
}

// OSC lines on every platform: a press and a release are one closing and one
// opening, and a message to another address is nobody's.
TEST_F(UdpLines, OscMessagesCountOnEveryPlatform) {
    std::string why;
    auto line = OpenOscGpiLine("osc:" + std::to_string(port) + "/lane/1", &why);
    ASSERT_TRUE(line) << why;
    Send(WriteOscMessage("/lane/2", {1}));
    Send(WriteOscMessage("/lane/1", {1}));
    Send(WriteOscMessage("/lane/1", {0}));
    EXPECT_TRUE(Shows(*line, {1, 1, 0}));
}

TEST_F(UdpLines, TwoLinesShareOnePortAndJunkIsIgnored) {
    auto a = OpenUdpGpiLine(Name("a"));
    auto b = OpenUdpGpiLine(Name("b"));
    ASSERT_TRUE(a && b);
    Send(std::string("\x00\xff\x10 garbage", 12));
    Send(std::string(GPI_DATAGRAM_MAX + 10, 'a'));
    Send(std::string(GPI_DATAGRAM_MAX + 1, 'b'));
    Send("a\nb close\nunknown\nb");
    EXPECT_TRUE(Shows(*b, {1, 2, 0}));
    EXPECT_EQ(Read(*a), (std::array<int32_t, 3>{1, 1, 0}));
}

TEST_F(UdpLines, LinesThatCannotBeOpenedSayWhy) {
    LoopbackSocket busy;
    ASSERT_TRUE(busy.bound);
    std::string why;
    EXPECT_FALSE(OpenUdpGpiLine("udp:" + std::to_string(busy.port) + "/lane1", &why));
    EXPECT_EQ(why, "port " + std::to_string(busy.port) + " is in use");

    // One port of this file on two addresses.
    auto first = OpenUdpGpiLine(Name("a"), &why);
    ASSERT_TRUE(first) << why;
    EXPECT_FALSE(OpenUdpGpiLine("udp:0.0.0.0:" + std::to_string(port) + "/b", &why));
    EXPECT_EQ(why, "port " + std::to_string(port) + " is already used here with address 127.0.0.1");

    EXPECT_FALSE(OpenUdpGpiLine("udp:7400/lane1 ", &why));
    EXPECT_EQ(why, "trailing space in the line name");
    for (const char* bad : {"udp:", "udp:7400", "udp:7400/", "udp:0/a", "udp:70000/a", "udp:x/a",
                            "udp:7400/bad name", "udp:999.1.1.1:7400/a", "udp:-5/a"}) {
        why.clear();
        EXPECT_FALSE(OpenUdpGpiLine(bad, &why)) << bad;
        EXPECT_NE(why, "") << bad;
    }
}

TEST_F(UdpLines, ExplicitAddressesAreHonoured) {
    for (const std::string address : {"127.0.0.1", "[::ffff:127.0.0.1]"}) {
        auto line = OpenUdpGpiLine("udp:" + address + ":" + std::to_string(port) + "/x");
        ASSERT_TRUE(line) << address;
        Send("x close");
        EXPECT_TRUE(Shows(*line, {0, 1, 0})) << address;
    }
}

// Events that arrive while nobody reads the line are all in the next reading,
// a burst larger than the reader's batch among them.
TEST_F(UdpLines, BurstWithNobodyReadingIsCountedWhole) {
    auto line = OpenUdpGpiLine(Name("s"));
    ASSERT_TRUE(line);
    for (int i = 0; i < 3000; ++i)
        Send("s");
    EXPECT_TRUE(Shows(*line, {3000, 3000, 0})) << Read(*line)[0];
}

TEST_F(UdpLines, SocketIsFreedWithItsLastLine) {
    {
        auto a = OpenUdpGpiLine(Name("a"));
        ASSERT_TRUE(a);
    }
    EXPECT_TRUE(LoopbackSocket(port).bound);
}

// The guard runs on arrival times: nothing before Arm, one event of a bounce,
// and every event more than 200 ms after the last one that passed, however long
// nobody took them (here the test takes nothing for over a second and a half).
TEST_F(UdpLines, TimedLineGuardsByArrival) {
    auto line = OpenUdpGpiLine(Name("t"));
    ASSERT_TRUE(line);
    auto* timed = dynamic_cast<ITimedGpiLine*>(line.get());
    ASSERT_TRUE(timed);
    Send("t");
    EXPECT_TRUE(Shows(*line, {1, 1, 0}));
    const uint32_t start = SystemTickCount();
    timed->Arm(start, true);
    std::vector<uint32_t> passed;
    timed->TakePassed(&passed);
    EXPECT_TRUE(passed.empty()) << "an event before the start counted";

    // The first bounce comes within the guard of the start: absorbed.
    Send("t close\nt close");
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        next += std::chrono::milliseconds(400);
        std::this_thread::sleep_until(next);
        Send("t open"); // not the watched kind
        Send("t close\nt close");
        Send("t close");
    }
    ASSERT_TRUE(Shows(*line, {5, 15, 0}));
    timed->TakePassed(&passed);
    ASSERT_EQ(passed.size(), 4u);
    for (std::size_t i = 0; i < passed.size(); ++i) {
        EXPECT_GT(TickDiff(passed[i], i ? passed[i - 1] : start), GPI_GUARD_MS) << i;
        EXPECT_LT(TickDiff(passed[i], start), 20000) << i;
    }
    timed->Disarm();
    Send("t close");
    EXPECT_TRUE(Shows(*line, {5, 16, 0}));
    timed->TakePassed(&passed);
    EXPECT_EQ(passed.size(), 4u) << "an event between runs was kept";
}

// Datagrams that waited while nobody read them (the program was stopped or
// swapped out) keep the times they arrived, so the guard still tells pulses
// 250 ms apart from a bounce.
TEST(UdpReceiver, ArrivalTimesSurviveAReaderThatWasHeldUp) {
#ifndef __linux__
    GTEST_SKIP() << "only Linux gives each datagram its arrival time";
#else
    const uint16_t port = FreePort();
    UdpReceiver receiver;
    std::string error;
    ASSERT_TRUE(receiver.Bind("127.0.0.1", port, &error)) << error;
    LoopbackSocket sender;
    auto batch = std::make_unique<UdpBatch>();
    // The kernel turns time stamping on for the machine a moment after the
    // first socket asks for it, and stamps what comes before that as it is
    // read: one datagram taken first makes sure it is on.
    sender.SendTo(port, "warm-up");
    ASSERT_TRUE(receiver.Receive(*batch));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        sender.SendTo(port, "lane");
        next += std::chrono::milliseconds(250);
        std::this_thread::sleep_until(next);
    }
    ASSERT_TRUE(receiver.Receive(*batch));
    ASSERT_EQ(batch->count, 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(TickDiff(batch->tick[i], batch->tick[i - 1]), GPI_GUARD_MS) << i;
    EXPECT_GE(TickDiff(SystemTickCount(), batch->tick[0]), 1000);
#endif
}

TEST(BuiltinGpiManager, OpensByPrefixAndListsSerialAndMidiInputs) {
    BuiltinGpiManager manager(
        [] { return nullptr; },
        [] {
            return std::vector<std::string>{"/dev/ttyUSB0", "COM3"};
        },
        [] { return std::vector<std::string>{"Foot Switch:Foot Switch MIDI 1 20:0"}; });
    EXPECT_FALSE(manager.OpenLine("lane1"));
    EXPECT_FALSE(manager.OpenLine("serial:/dev/ttyUSB0:CTS")); // no OS port to open
    EXPECT_NE(manager.LastOpenError(), "");
    EXPECT_TRUE(manager.OpenLine("udp:" + std::to_string(FreePort()) + "/a"));
    const std::vector<std::string> names = ListGpiNames(manager);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "serial:/dev/ttyUSB0:CTS", "serial:/dev/ttyUSB0:DSR", "serial:/dev/ttyUSB0:DCD",
                  "serial:/dev/ttyUSB0:RI", "serial:COM3:CTS", "serial:COM3:DSR", "serial:COM3:DCD",
                  "serial:COM3:RI", "midi:Foot Switch:Foot Switch MIDI 1 20:0/note:60"}));
}

} // namespace
