// OSC lines: what each message means (messages and bundles made by liblo, as
// any OSC sender makes them), line names, a port shared with udp: lines, and
// real datagrams through a loopback socket sent by liblo's own sender.
#include "OscDatagram.h"
#include "LineReading.h"
#include "TimedGpiLine.h"
#include "UdpGpiSource.h"

#include "TestSockets.h"

#include <lo/lo.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Events = std::vector<std::pair<std::string, GpiEvent>>;

// Collects the callbacks in the order the parser makes them, so a comparison checks order as well
// as content. The parser's own result isn't looked at: an empty list stands both for a datagram
// that is refused and for a message that means no event.
Events Parsed(const std::string& datagram) {
    Events events;
    ParseOscDatagram(datagram.data(), datagram.size(),
                     [&](const std::string& a, GpiEvent e) { events.emplace_back(a, e); });
    return events;
}

// A message as liblo puts it on the wire; `add` fills its arguments.
template <typename Add> std::string Message(const char* address, Add add) {
    lo_message m = lo_message_new();
    add(m);
    size_t size = 0;
    // With no buffer given, liblo allocates one and reports its length. The caller owns it, hence
    // the free() below, and the string is built from that length because OSC pads with NUL bytes
    // that would end a C string early.
    void* bytes = lo_message_serialise(m, address, nullptr, &size);
    std::string wire(static_cast<const char*>(bytes), size);
    free(bytes);
    lo_message_free(m);
    return wire;
}

// Each row is one message and the events it must give; an empty list means the message is ignored.
// A numeric argument gives Open for zero and Close for any other number, negative ones included,
// while NaN gives nothing.
TEST(OscDatagram, EachKindOfMessageMeansItsEvent) {
    const struct {
        const char* what;
        std::string datagram;
        Events expected;
    } cases[] = {
        {"no argument", Message("/lane/1", [](lo_message) {}), {{"/lane/1", GpiEvent::Pulse}}},
        {"impulse",
         Message("/lane/1", [](lo_message m) { lo_message_add_infinitum(m); }),
         {{"/lane/1", GpiEvent::Pulse}}},
        {"nil",
         Message("/lane/1", [](lo_message m) { lo_message_add_nil(m); }),
         {{"/lane/1", GpiEvent::Pulse}}},
        {"a press",
         Message("/lane/1", [](lo_message m) { lo_message_add_float(m, 1.0f); }),
         {{"/lane/1", GpiEvent::Close}}},
        {"a release",
         Message("/lane/1", [](lo_message m) { lo_message_add_float(m, 0.0f); }),
         {{"/lane/1", GpiEvent::Open}}},
        {"int 7",
         Message("/x", [](lo_message m) { lo_message_add_int32(m, 7); }),
         {{"/x", GpiEvent::Close}}},
        {"int64 0",
         Message("/x", [](lo_message m) { lo_message_add_int64(m, 0); }),
         {{"/x", GpiEvent::Open}}},
        {"double -1",
         Message("/x", [](lo_message m) { lo_message_add_double(m, -1.0); }),
         {{"/x", GpiEvent::Close}}},
        {"true",
         Message("/x", [](lo_message m) { lo_message_add_true(m); }),
         {{"/x", GpiEvent::Close}}},
        {"false",
         Message("/x", [](lo_message m) { lo_message_add_false(m); }),
         {{"/x", GpiEvent::Open}}},
        {"the first argument counts",
         Message("/x",
                 [](lo_message m) {
                     // The 0 decides, so the event is Open; the string after it would give nothing
                     // if it stood alone.
                     lo_message_add_int32(m, 0);
                     lo_message_add_string(m, "on");
                 }),
         {{"/x", GpiEvent::Open}}},
        {"a string", Message("/x", [](lo_message m) { lo_message_add_string(m, "1"); }), {}},
        {"a blob",
         Message("/x",
                 [](lo_message m) {
                     const char data[4] = {1, 2, 3, 4};
                     lo_blob blob = lo_blob_new(4, data);
                     lo_message_add_blob(m, blob);
                     // Adding the blob copies its bytes into the message, so it can be freed
                     // before the message is serialised.
                     lo_blob_free(blob);
                 }),
         {}},
        {"not a number", Message("/x", [](lo_message m) { lo_message_add_float(m, NAN); }), {}},
        {"a pattern as address", Message("/lane/*", [](lo_message) {}), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.datagram), c.expected) << c.what;
}

// The nested bundle sits between two plain messages, so the expected order /a, /c, /b shows that
// it is unpacked in place and not after its neighbours.
TEST(OscDatagram, BundlesAreTakenMessageByMessage) {
    lo_bundle inner = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message c = lo_message_new();
    lo_message_add_int32(c, 1);
    lo_bundle_add_message(inner, "/c", c);
    lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message a = lo_message_new(), b = lo_message_new();
    lo_message_add_float(b, 0.0f);
    lo_bundle_add_message(outer, "/a", a);
    lo_bundle_add_bundle(outer, inner);
    lo_bundle_add_message(outer, "/b", b);
    size_t size = 0;
    void* bytes = lo_bundle_serialise(outer, nullptr, &size);
    const std::string wire(static_cast<const char*>(bytes), size);
    free(bytes);
    // Frees the nested bundle and the three messages too, so none of them is freed by itself. The
    // bytes were copied into `wire` before this.
    lo_bundle_free_recursive(outer);
    EXPECT_EQ(Parsed(wire),
              (Events{{"/a", GpiEvent::Pulse}, {"/c", GpiEvent::Close}, {"/b", GpiEvent::Open}}));
    // A bundle broken anywhere (an element claims more than there is) gives
    // nothing: none of its messages can be trusted.
    std::string broken = wire;
    // A bundle starts with 8 bytes of "#bundle" and 8 of time tag, so the first element's
    // big-endian size is at bytes 16 to 19. Changing the lowest byte turns the 8 bytes of /a into
    // 127, more than the whole 80-byte datagram.
    broken[16 + 3] = 0x7F;
    EXPECT_TRUE(Parsed(broken).empty());
    // Cut short, garbage, too long, not a multiple of 4: nothing, no crash.
    const std::string pulse = Message("/a", [](lo_message) {});
    // In order: a last element 4 bytes short, an address without its type tags, bytes that are
    // neither message nor bundle, a bundle header without a time tag, a datagram over the size
    // limit, a length of 7, and nothing at all. The explicit 8 keeps the NUL that belongs to the
    // header.
    for (const std::string& bad :
         {wire.substr(0, wire.size() - 4), pulse.substr(0, pulse.size() - 4),
          std::string(12, '\xff'), std::string("#bundle\0", 8),
          pulse + std::string(GPI_DATAGRAM_MAX, '\0'), pulse.substr(0, 7), std::string()})
        EXPECT_TRUE(Parsed(bad).empty()) << bad.size() << " bytes";
}

TEST(OscLines, NamesAndPortsAreChecked) {
    UdpLineSpec spec;
    // With only a port given the address is loopback, and the line name keeps its leading slash.
    ASSERT_TRUE(ParseOscLineSpec("osc:9000/lane/1", &spec));
    EXPECT_EQ(spec.address, "127.0.0.1");
    EXPECT_EQ(spec.port, 9000);
    EXPECT_EQ(spec.line, "/lane/1");
    ASSERT_TRUE(ParseOscLineSpec("osc:0.0.0.0:9000/x", &spec));
    EXPECT_EQ(spec.address, "0.0.0.0");
    // Refused here: a missing or empty address, a space, pattern characters, ports outside 1 to
    // 65535 or not numeric, and another kind's prefix.
    for (const char* bad : {"osc:9000", "osc:9000/", "osc:9000/a b", "osc:9000/lane/*",
                            "osc:9000/{a,b}", "osc:0/a", "osc:70000/a", "osc:x/a", "udp:9000/a"})
        EXPECT_FALSE(ParseOscLineSpec(bad, &spec)) << bad;

    // A port takes one kind of line.
    const uint16_t port = FreeLoopbackPort(SOCK_DGRAM);
    std::string why;
    auto udp = OpenUdpGpiLine("udp:" + std::to_string(port) + "/a", &why);
    ASSERT_TRUE(udp) << why;
    EXPECT_FALSE(OpenOscGpiLine("osc:" + std::to_string(port) + "/a", &why));
    EXPECT_EQ(why, "port " + std::to_string(port) +
                       " is already used here by udp: lines; a port takes udp: or osc: lines, "
                       "not both");
    // The port stays taken as long as a line on it lives, so this one must go before the osc: line
    // can open.
    udp.reset();
    auto osc = OpenOscGpiLine("osc:" + std::to_string(port) + "/a", &why);
    ASSERT_TRUE(osc) << why;
    EXPECT_FALSE(OpenUdpGpiLine("udp:" + std::to_string(port) + "/b", &why));
    EXPECT_NE(why.find("already used here by osc: lines"), std::string::npos) << why;
}

// Through a real socket from liblo's sender: a tablet's press and release
// count as one closing and one opening, two addresses on one port keep apart,
// and a watched line passes one event per press.
TEST(OscLines, MessagesFromAnOscSenderCount) {
    const uint16_t port = FreeLoopbackPort(SOCK_DGRAM);
    std::string why;
    auto lane1 = OpenOscGpiLine("osc:" + std::to_string(port) + "/lane/1", &why);
    auto lane2 = OpenOscGpiLine("osc:" + std::to_string(port) + "/lane/2", &why);
    ASSERT_TRUE(lane1 && lane2) << why;
    auto* timed = dynamic_cast<ITimedGpiLine*>(lane1.get());
    ASSERT_TRUE(timed);
    // The guard also absorbs events that come just after the start. Setting the start a second
    // back lets the press pass at once, and `true` watches closings.
    timed->Arm(SystemTickCount() - 1000, true);
    lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
    ASSERT_GT(lo_send(to, "/lane/1", "f", 1.0f), 0);
    ASSERT_GT(lo_send(to, "/lane/1", "f", 0.0f), 0);
    // Without an argument this is a pulse, which counts as a closing and an opening together: {1,
    // 1, 0}.
    lo_send(to, "/lane/2", "");
    lo_send(to, "/lane/3", "i", 1); // nobody's line
    lo_send(to, "/lane/1", "s", "press");
    lo_address_free(to);
    // Datagrams arrive in their own time, so the counts are polled until they match.
    EXPECT_TRUE(Eventually([&] { return Read(*lane2) == std::array<int32_t, 3>{1, 1, 0}; }));
    EXPECT_TRUE(Eventually([&] {
        return Read(*lane1) == std::array<int32_t, 3>{1, 1, 0};
    })) << Read(*lane1)[0]
        << " " << Read(*lane1)[1];
    std::vector<uint32_t> passed;
    // Only the press is handed over, as the release is not the watched kind. The wait above has
    // already seen both counted.
    timed->TakePassed(&passed);
    EXPECT_EQ(passed.size(), 1u);
}

} // namespace
