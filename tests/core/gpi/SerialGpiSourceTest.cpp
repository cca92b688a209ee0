#include "SerialEdgeTally.h"
#include "SerialGpiSource.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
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

// Windows signals that an input changed (WaitCommEvent), not how often:
// the edges are counted from those events, and RI is signalled only when it
// opens again. Changes between two events are one event.
TEST(SerialEdgeTally, ChangeEventsBecomeEdges) {
    using L = SerialEdgeTally::Levels;
    const struct {
        const char* what;
        SerialEdgeTally::Signalled signalled;
        std::array<bool, 4> now;
        std::array<unsigned long, 4> edges; // after the event, by CTS, DSR, DCD, RI
    } steps[] = {
        {"CTS closes", {true, false, false, false}, {true, true, true, false}, {1, 0, 0, 0}},
        {"CTS opens and closes again",
         {true, false, false, false},
         {true, true, true, false},
         {3, 0, 0, 0}},
        {"DSR and CTS open together",
         {true, true, false, false},
         {false, false, true, false},
         {4, 1, 0, 0}},
        {"RI rang and opened: signalled only now",
         {false, false, false, true},
         {false, false, true, false},
         {4, 1, 0, 2}},
        {"DCD opened, not signalled: seen by its level",
         {false, false, false, false},
         {false, false, false, false},
         {4, 1, 1, 2}},
    };
    SerialEdgeTally tally(L{{false, true, true, false}});
    for (const auto& step : steps) {
        tally.Event(step.signalled, L{step.now});
        for (int pin = 0; pin < 4; ++pin) {
            EXPECT_EQ(tally.Edges(static_cast<SerialPin>(pin)), step.edges[pin])
                << step.what << ", pin " << pin;
            EXPECT_EQ(tally.Level(static_cast<SerialPin>(pin)), step.now[pin]) << step.what;
        }
    }
}

// The port as Windows shows it: the same contacts as FakePortState, seen only
// through change events that the port's thread takes when the test says so.
class EventPort : public ISerialPortOs {
public:
    explicit EventPort(FakePortState& s) : m_s(s), m_tally(Now()) {}
    bool Open(const std::string&) override { return true; }
    bool EdgeCount(SerialPin pin, unsigned long* count) override {
        *count = m_tally.Edges(pin);
        return true;
    }
    bool Level(SerialPin pin, bool* active) override {
        *active = m_tally.Level(pin);
        return true;
    }
    // The thread wakes: each input that changed since it last woke is
    // signalled, RI only once it opened again; without any, it sleeps on.
    void Wake(const std::array<unsigned long, 4>& edgesBefore) {
        SerialEdgeTally::Signalled signalled{};
        bool any = false;
        for (int pin = 0; pin < 4; ++pin) {
            const auto p = static_cast<SerialPin>(pin);
            const unsigned long since = m_s.edges[p] - edgesBefore[pin];
            // A ring that ended: an opening among the edges since.
            const bool trailing = since >= 2 || (since == 1 && !m_s.level[p]);
            signalled[pin] = p == SerialPin::RI ? trailing : since > 0;
            any |= signalled[pin];
        }
        if (any)
            m_tally.Event(signalled, Now());
    }

private:
    SerialEdgeTally::Levels Now() {
        return {{m_s.level[SerialPin::CTS], m_s.level[SerialPin::DSR], m_s.level[SerialPin::DCD],
                 m_s.level[SerialPin::RI]}};
    }
    FakePortState& m_s;
    SerialEdgeTally m_tally;
};

// The same contact history counts the same on a line fed by change events as
// on one fed by the driver's edge counter (Linux), wherever the events come
// at most two changes apart. T: the contact changes; |: the port's thread
// wakes; R: the line is read (at the end it is read once more on both).
TEST(SerialEdgeTally, LinesCountAsWithTheDriversCounter) {
    const struct {
        SerialPin pin;
        const char* history;
    } cases[] = {
        {SerialPin::CTS, "T|R"},        {SerialPin::CTS, "TT|R"},   {SerialPin::CTS, "T|T|R"},
        {SerialPin::CTS, "TRT|RTT|R"},  {SerialPin::DSR, "TT|TT|"}, {SerialPin::DCD, "TR|RT|R"},
        {SerialPin::RI, "TT|R"},        {SerialPin::RI, "TRT|R"},   {SerialPin::RI, "T|RT|TT|R"},
        {SerialPin::CTS, "T|TT|T|TT|"},
    };
    const char* const names[] = {"CTS", "DSR", "DCD", "RI"};
    for (const auto& c : cases) {
        const std::string spec = std::string("serial:COM12:") + names[static_cast<int>(c.pin)];
        FakePortState counted, evented;
        auto withCounter = OpenSerialGpiLine(
            spec, [&] { return std::make_unique<FakePort>(counted); }, nullptr);
        EventPort* port = nullptr;
        auto withEvents = OpenSerialGpiLine(
            spec,
            [&] {
                auto made = std::make_unique<EventPort>(evented);
                port = made.get();
                return made;
            },
            nullptr);
        ASSERT_TRUE(withCounter && withEvents && port);
        std::array<unsigned long, 4> before{};
        const auto read = [](IGpiLine& line) {
            std::array<int32_t, 3> v{};
            EXPECT_EQ(line.ReadLine(&v[0], &v[1], &v[2]), 0);
            return v;
        };
        for (const char* step = c.history; *step; ++step) {
            if (*step == 'T') {
                counted.Toggle(c.pin);
                evented.Toggle(c.pin);
            } else if (*step == '|') {
                port->Wake(before);
                for (int pin = 0; pin < 4; ++pin)
                    before[pin] = evented.edges[static_cast<SerialPin>(pin)];
            } else {
                read(*withCounter);
                read(*withEvents);
            }
        }
        EXPECT_EQ(read(*withEvents), read(*withCounter))
            << c.history << " on " << names[static_cast<int>(c.pin)];
    }
}

#ifdef _WIN32
// A COM port that this PC does not have is named as missing, not as a port
// that would not open; COM10 and up go through the device namespace.
TEST(WindowsSerial, APortThatIsNotThereIsNamed) {
    for (const char* port : {"COM7", "COM42"}) {
        std::string why;
        EXPECT_FALSE(
            OpenSerialGpiLine(std::string("serial:") + port + ":CTS", CreateSerialPortOs, &why));
        EXPECT_EQ(why, std::string("can't open ") + port + ": there is no " + port +
                           " on this PC (a USB adapter unplugged, or another number)");
    }
    EXPECT_TRUE(SerialInputsSupported());
}

// Run by windows.serial_pty with a pseudo-terminal mapped to a COM port: it
// opens, but has no modem lines to count (Wine passes their requests to the
// terminal, which refuses them), and the line says so.
TEST(WindowsSerial, APseudoTerminalHasNoModemLines) {
    const char* com = std::getenv("ZENTREL_PTY_COM");
    ASSERT_TRUE(com) << "run by windows.serial_pty, which maps the COM port";
    std::string why;
    EXPECT_FALSE(
        OpenSerialGpiLine(std::string("serial:") + com + ":DSR", CreateSerialPortOs, &why));
    EXPECT_EQ(why, std::string("can't open ") + com + ": not a serial port");
}
#endif

TEST(SerialLineNames, FourInputsPerPort) {
    EXPECT_EQ(SerialGpiLineNames({"/dev/ttyUSB0"}),
              (std::vector<std::string>{"serial:/dev/ttyUSB0:CTS", "serial:/dev/ttyUSB0:DSR",
                                        "serial:/dev/ttyUSB0:DCD", "serial:/dev/ttyUSB0:RI"}));
}

} // namespace
