/*
 * Exercises a CompositeGpiManager made of two fakes, one for outside lines and one for the
 * built-in sources. Opening is routed by the prefix of the name, and listing runs through the
 * outside part and then the built-in one. The fakes record the calls they get, which shows that a
 * name reaches just one part.
 */
#include "CompositeGpiManager.h"
#include "FakeGpi.h"

#include <gtest/gtest.h>

namespace {

// Collects names until NextLine returns something other than 0; a name given by that last call is
// dropped. A line without a name becomes <null>, so it still takes its place in the result.
std::vector<std::string> List(IGpiManager& manager) {
    std::vector<std::string> names;
    manager.BeginList(2);
    for (;;) {
        int32_t index = 0, flags = 0;
        std::optional<std::string> name;
        if (manager.NextLine(&index, &name, &flags) != 0)
            break;
        names.push_back(name.value_or("<null>"));
    }
    return names;
}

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
    // A failed open is not retried on the outside part: COM4 shows up in the built-in calls alone.
    EXPECT_FALSE(manager.OpenLine("serial:COM4:CTS"));
    EXPECT_EQ(outside.openCalls, std::vector<std::string>{"lane1"});
    EXPECT_EQ(builtin.openCalls, (std::vector<std::string>{"udp:1/x", "serial:COM3:CTS", "serial:COM4:CTS"}));
}

TEST(CompositeGpiManager, ListsOutsideNamesThenBuiltinOnes) {
    FakeGpi outside, builtin;
    // The 1 ends the outside listing, so "end" is left out and the built-in names follow.
    outside.listing = {{0, "lane1"}, {0, std::nullopt}, {1, "end"}};
    builtin.listing = {{0, "serial:COM3:CTS"}};
    CompositeGpiManager manager(outside.MakeManager(), builtin.MakeManager());
    EXPECT_EQ(List(manager), (std::vector<std::string>{"lane1", "<null>", "serial:COM3:CTS"}));
    EXPECT_EQ(outside.beginListArgs, std::vector<int32_t>{2});
    // Listing again starts over.
    EXPECT_EQ(List(manager).size(), 3u);
}

TEST(CompositeGpiManager, EitherPartMayBeMissing) {
    FakeGpi builtin;
    builtin.AddLine("udp:1/x");
    builtin.listing = {{0, "serial:COM3:CTS"}};
    CompositeGpiManager noOutside(nullptr, builtin.MakeManager());
    EXPECT_FALSE(noOutside.OpenLine("lane1"));
    EXPECT_TRUE(noOutside.OpenLine("udp:1/x"));
    EXPECT_EQ(List(noOutside), std::vector<std::string>{"serial:COM3:CTS"});
    // With neither part, opening fails and the listing ends at once.
    CompositeGpiManager nothing(nullptr, nullptr);
    EXPECT_FALSE(nothing.OpenLine("udp:1/x"));
    EXPECT_TRUE(List(nothing).empty());
}

} // namespace
