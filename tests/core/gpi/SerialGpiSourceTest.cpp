#include "SerialGpiSource.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

// The serial port as the operating system would show it, driven by the test.
struct FakePortState {
    bool opens = true;
    bool counters = true;
    bool levelFails = false;
    std::string opened;
    std::map<SerialPin, unsigned long> edges;
    std::map<SerialPin, bool> level;

    // A contact closing (or opening) on `pin`, counted as the driver does.
    void Toggle(SerialPin pin) {
        level[pin] = !level[pin];
        ++edges[pin];
    }
};

class FakePort : public ISerialPortOs {
public:
    explicit FakePort(FakePortState& s) : m_s(s) {}
    bool Open(const std::string& port) override {
        m_s.opened = port;
        return m_s.opens;
    }
    bool EdgeCount(SerialPin pin, unsigned long* count) override {
        if (!m_s.counters)
            return false;
        *count = m_s.edges[pin];
        return true;
    }
    bool Level(SerialPin pin, bool* active) override {
        if (m_s.levelFails)
            return false;
        *active = m_s.level[pin];
        return true;
    }

private:
    FakePortState& m_s;
};

struct SerialLines : ::testing::Test {
    FakePortState port;
    std::unique_ptr<IGpiLine> Open(const std::string& spec) {
        return OpenSerialGpiLine(spec, [this] { return std::make_unique<FakePort>(port); });
    }
    std::array<int32_t, 2> Read(IGpiLine& line) {
        int32_t first = -1, second = -1, third = -1;
        EXPECT_EQ(line.ReadLine(&first, &second, &third), 0);
        EXPECT_EQ(third, 0);
        return {first, second};
    }
};

TEST_F(SerialLines, EdgesCountIntoOpeningsAndClosings) {
    auto line = Open("serial:/dev/ttyUSB0:DSR");
    ASSERT_TRUE(line);
    EXPECT_EQ(port.opened, "/dev/ttyUSB0");
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 0}));
    port.Toggle(SerialPin::DSR); // closes
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
    port.Toggle(SerialPin::DSR); // opens
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{1, 1}));
    port.Toggle(SerialPin::CTS); // another pin
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{1, 1}));
}

TEST_F(SerialLines, ShortClosureBetweenReadsIsStillCounted) {
    auto line = Open("serial:COM3:CTS");
    ASSERT_TRUE(line);
    port.Toggle(SerialPin::CTS);
    port.Toggle(SerialPin::CTS); // closed and open again before the next read
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{1, 1}));
    for (int i = 0; i < 5; ++i)
        port.Toggle(SerialPin::CTS); // ends closed
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{3, 4}));
}

// Counts are 32-bit values that wrap; a line that has seen billions of edges goes
// on counting (and never overflows a signed counter on the way). The driver's
// counter is a signed int, read here in steps it can take between two reads.
TEST_F(SerialLines, CountsWrapAtThirtyTwoBits) {
    auto line = Open("serial:/dev/ttyS0:CTS");
    ASSERT_TRUE(line);
    const auto advance = [&](unsigned long edges) {
        for (; edges > 0; edges -= 0x40000000ul) {
            port.edges[SerialPin::CTS] = (port.edges[SerialPin::CTS] + 0x40000000ul) & 0xFFFFFFFFul;
            Read(*line);
        }
    };
    // Even numbers of edges: the contact ends open each time.
    advance(0xC0000000ul);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0x60000000, 0x60000000}));
    advance(0xC0000000ul);
    EXPECT_EQ(Read(*line),
              (std::array<int32_t, 2>{INT32_MIN + 0x40000000, INT32_MIN + 0x40000000}));
    advance(0x80000000ul);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 0}));
    port.Toggle(SerialPin::CTS);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
}

// A counter that goes back (the driver was reset) is a new starting point: no
// phantom laps, and counting goes on from there.
TEST_F(SerialLines, CounterThatGoesBackCountsNothing) {
    port.edges[SerialPin::CTS] = 10;
    auto line = Open("serial:/dev/ttyS0:CTS");
    ASSERT_TRUE(line);
    port.edges[SerialPin::CTS] = 3;
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 0}));
    port.Toggle(SerialPin::CTS);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
}

// A device that goes away is lost (reads fail) and is opened again by name
// when it comes back; what happened meanwhile counts nothing.
TEST_F(SerialLines, LostDeviceIsReopenedWhenItComesBack) {
    auto line = Open("serial:/dev/ttyUSB0:CTS");
    ASSERT_TRUE(line);
    port.Toggle(SerialPin::CTS);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
    EXPECT_FALSE(line->Lost());

    port.levelFails = true;
    port.opens = false;
    int32_t a, b, c;
    EXPECT_NE(line->ReadLine(&a, &b, &c), 0);
    EXPECT_TRUE(line->Lost());
    port.opened.clear();
    EXPECT_NE(line->ReadLine(&a, &b, &c), 0);
    EXPECT_EQ(port.opened, "/dev/ttyUSB0") << "no attempt to open it again";
    EXPECT_TRUE(line->Lost());

    port.levelFails = false;
    port.opens = true;
    port.Toggle(SerialPin::CTS);    // opened while away: not seen
    port.edges[SerialPin::CTS] = 0; // a new device starts its counters afresh
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
    EXPECT_FALSE(line->Lost());
    port.Toggle(SerialPin::CTS);
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 2}));
}

TEST_F(SerialLines, WithoutCountersLevelsAreCompared) {
    port.counters = false;
    auto line = Open("serial:/dev/ttyS0:RI");
    ASSERT_TRUE(line);
    port.level[SerialPin::RI] = true;
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{0, 1}));
    port.level[SerialPin::RI] = false;
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{1, 1}));
}

TEST_F(SerialLines, ContactClosedAtOpenIsTheStartingState) {
    port.level[SerialPin::DCD] = true;
    auto line = Open("serial:/dev/ttyS0:DCD");
    ASSERT_TRUE(line);
    port.Toggle(SerialPin::DCD); // opens
    EXPECT_EQ(Read(*line), (std::array<int32_t, 2>{1, 0}));
}

TEST_F(SerialLines, PortThatCannotOpenOrBadNamesGiveNoLine) {
    port.opens = false;
    std::string why;
    EXPECT_FALSE(OpenSerialGpiLine(
        "serial:/dev/ttyUSB0:CTS", [this] { return std::make_unique<FakePort>(port); }, &why));
    EXPECT_EQ(why, "can't open /dev/ttyUSB0: the port cannot be opened");
    port.opens = true;
    for (const char* bad : {"serial:", "serial::CTS", "serial:/dev/ttyS0", "serial:/dev/ttyS0:XYZ",
                            "serial:/dev/ttyS0:cts", "udp:1/a"})
        EXPECT_FALSE(Open(bad)) << bad;
}

TEST_F(SerialLines, ReadErrorGivesNonZeroStatus) {
    auto line = Open("serial:/dev/ttyS0:CTS");
    ASSERT_TRUE(line);
    port.levelFails = true;
    int32_t a, b, c;
    EXPECT_NE(line->ReadLine(&a, &b, &c), 0);
}

TEST(SerialLineNames, FourInputsPerPort) {
    EXPECT_EQ(SerialGpiLineNames({"/dev/ttyUSB0"}),
              (std::vector<std::string>{"serial:/dev/ttyUSB0:CTS", "serial:/dev/ttyUSB0:DSR",
                                        "serial:/dev/ttyUSB0:DCD", "serial:/dev/ttyUSB0:RI"}));
}

} // namespace
