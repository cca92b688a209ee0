/*
 * Builds one manager out of two fake sources and checks which source each name reaches and how
 * their listings join. The fakes record the calls made to them, and the assertions read those
 * records, so each fake is declared before the manager that uses it and outlives it.
 */
#include "CompositeGpiManager.h"
#include "FakeGpi.h"
#include "GpiListing.h"

#include <gtest/gtest.h>

namespace {

TEST(CompositeGpiManager, BuiltinPrefixesGoToTheBuiltinSources) {
    FakeGpi outside, builtin;
    outside.AddLine("lane1");
    outside.AddLine("udp:1/x"); // never asked for: the prefix is the built-in sources'
    builtin.AddLine("udp:1/x");
    builtin.AddLine("serial:COM3:CTS");
    CompositeGpiManager manager(outside.MakeManager(), builtin.MakeManager());
    EXPECT_TRUE(manager.OpenLine("lane1"));
    EXPECT_TRUE(manager.OpenLine("udp:1/x"));
    EXPECT_TRUE(manager.OpenLine("serial:COM3:CTS"));
    EXPECT_FALSE(manager.OpenLine("serial:COM4:CTS"));
    EXPECT_EQ(outside.openCalls, std::vector<std::string>{"lane1"});
    // COM4 is in this record although it failed to open: the prefix alone picks the source, and a
    // refusal there is not retried with the outside one.
    EXPECT_EQ(builtin.openCalls,
              (std::vector<std::string>{"udp:1/x", "serial:COM3:CTS", "serial:COM4:CTS"}));
}

TEST(CompositeGpiManager, ListsOutsideNamesThenBuiltinOnes) {
    FakeGpi outside, builtin;
    // The first number is a status: the row with 1 ends the listing, so "end" is not a name, while
    // a null name with status 0 is kept and shows as "<null>".
    outside.listing = {{0, "lane1"}, {0, std::nullopt}, {1, "end"}};
    builtin.listing = {{0, "serial:COM3:CTS"}};
    CompositeGpiManager manager(outside.MakeManager(), builtin.MakeManager());
    EXPECT_EQ(ListGpiNames(manager),
              (std::vector<std::string>{"lane1", "<null>", "serial:COM3:CTS"}));
    EXPECT_EQ(outside.beginListArgs, std::vector<int32_t>{2});
    // Listing again starts over.
    EXPECT_EQ(ListGpiNames(manager).size(), 3u);
}

TEST(CompositeGpiManager, EitherPartMayBeMissing) {
    FakeGpi builtin;
    builtin.AddLine("udp:1/x");
    builtin.listing = {{0, "serial:COM3:CTS"}};
    CompositeGpiManager noOutside(nullptr, builtin.MakeManager());
    EXPECT_FALSE(noOutside.OpenLine("lane1"));
    EXPECT_TRUE(noOutside.OpenLine("udp:1/x"));
    EXPECT_EQ(ListGpiNames(noOutside), std::vector<std::string>{"serial:COM3:CTS"});
    CompositeGpiManager nothing(nullptr, nullptr);
    EXPECT_FALSE(nothing.OpenLine("udp:1/x"));
    EXPECT_TRUE(ListGpiNames(nothing).empty());
}

} // namespace
