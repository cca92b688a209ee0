/*
 * Feeds raw datagrams to the parser and compares the events it reports, in order, as short
 * strings. Bad lines are dropped one by one, but a datagram over the size limit is dropped whole.
 */
#include "GpiDatagram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Events(const std::string& datagram) {
    std::vector<std::string> out;
    ParseGpiDatagram(datagram.data(), datagram.size(), [&](const std::string& line, GpiEvent e) {
        out.push_back(line + (e == GpiEvent::Pulse   ? ""
                              : e == GpiEvent::Close ? " close"
                                                     : " open"));
    });
    return out;
}

TEST(GpiDatagram, WellFormedEventsAreTakenAndTheRestIgnored) {
    using V = std::vector<std::string>;
    // The name length limit lies between 64, taken, and 65, refused. The explicit length 7 keeps
    // the zero byte inside the string, which would otherwise end at "lane".
    const struct {
        std::string datagram;
        V events;
    } cases[] = {
        {"lane1", {"lane1"}},
        {"lane1\n", {"lane1"}},
        {"lane1 close\nlane1 open\r\nlane2", {"lane1 close", "lane1 open", "lane2"}},
        {"a.b-c_D9", {"a.b-c_D9"}},
        {"lane1 CLOSE\nlane1  close\nlane1 shut\n lane1\nlane 1 close", {}},
        {"", {}},
        {"\n\n\n", {}},
        {std::string(64, 'x'), {std::string(64, 'x')}},
        {std::string(65, 'x'), {}},
        {std::string("lane\0 1", 7) + "\nok", {"ok"}},
        {"\xff\xfe\x01\x02\nok close", {"ok close"}},
        {"lane/1\nlane:1\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Events(c.datagram), c.events) << '"' << c.datagram << '"';
}

TEST(GpiDatagram, OversizedDatagramIsIgnoredWhole) {
    std::string big = "lane1\n";
    while (big.size() <= GPI_DATAGRAM_MAX)
        big += "lane1\n";
    EXPECT_TRUE(Events(big).empty());
    // Exactly GPI_DATAGRAM_MAX bytes is still accepted. The cut may fall inside the last "lane1",
    // but the whole lines before it give events.
    big.resize(GPI_DATAGRAM_MAX);
    EXPECT_FALSE(Events(big).empty());
}

} // namespace
