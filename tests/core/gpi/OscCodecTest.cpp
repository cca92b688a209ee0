// The program's own OSC reader and writer on bytes made by hand: what a
// message must be to be read, and what the cues put on the wire. (The Linux
// tests also read what liblo writes, and a fuzz target holds the reader
// against liblo's on any bytes.)
#include "OscCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}
std::string Int32(uint32_t v) {
    return Bytes({int(v >> 24 & 0xFF), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
}
std::string Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return Int32(bits);
}
// `text` with its terminator, zero-padded to a multiple of 4.
std::string Padded(const std::string& text) {
    return text + std::string(4 - text.size() % 4, '\0');
}

} // namespace

TEST(OscCodec, WhatAMessageMustBeToBeRead) {
    const std::string lane = Padded("/lane/1");
    const std::string blob3 = Int32(3) + "abc" + std::string(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        const char* types = ""; // when read
        char first = 0;
        double number = 0;
    };
    const std::vector<Case> cases = {
        {"no argument", lane + Padded(","), true, "", 0, 0},
        {"a float", lane + Padded(",f") + Float(1.0f), true, "f", 'f', 1.0},
        {"a negative int", lane + Padded(",i") + Int32(0xFFFFFFFE), true, "i", 'i', -2},
        {"an int64", lane + Padded(",h") + Int32(0) + Int32(7), true, "h", 'h', 7},
        {"every kind in one",
         lane + Padded(",ifsbhtdScrmTFNI") + Int32(1) + Float(0.5f) + Padded("ab") + blob3 +
             Int32(0) + Int32(1) + Int32(0) + Int32(2) + Int32(0x3FF00000) + Int32(0) +
             Padded("sym") + Int32('x') + Int32(0xFF0000FF) + Int32(0x00904000),
         true, "ifsbhtdScrmTFNI", 'i', 1},
        {"an empty blob", lane + Padded(",b") + Int32(0), true, "b", 'b', 0},
        {"a string first", lane + Padded(",s") + Padded("x"), true, "s", 's', 0},
        {"no type tag string (old senders)", lane, false, "", 0, 0},
        {"type tags without ','", lane + Padded("i") + Int32(1), false, "", 0, 0},
        {"an address not terminated", std::string("/lane"), false, "", 0, 0},
        {"an address not padded with zeros", std::string("/a\0x", 4) + Padded(","), false, "", 0,
         0},
        {"type tags not padded with zeros", lane + std::string(",\0\0y", 4), false, "", 0, 0},
        {"an int cut short", lane + Padded(",i") + Bytes({0, 1}), false, "", 0, 0},
        {"a byte after the last argument", lane + Padded(",i") + Int32(1) + Bytes({0, 0, 0, 0}),
         false, "", 0, 0},
        {"a tag this reader does not know", lane + Padded(",x") + Int32(1), false, "", 0, 0},
        {"an array (not OSC 1.0)", lane + Padded(",[i]") + Int32(1), false, "", 0, 0},
        {"a blob longer than the message", lane + Padded(",b") + Int32(0xFFFFFFFF) + "abcd", false,
         "", 0, 0},
        {"a blob not padded with zeros", lane + Padded(",b") + Int32(3) + "abcd", false, "", 0, 0},
        {"a string argument not terminated", lane + Padded(",s") + "abcd", false, "", 0, 0},
        {"nothing", std::string(), false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OscMessage message;
        ASSERT_EQ(ReadOscMessage(c.bytes.data(), c.bytes.size(), &message), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(message.address, "/lane/1");
        EXPECT_EQ(message.types, c.types);
        EXPECT_EQ(message.first.type, c.first);
        EXPECT_EQ(message.first.number, c.number);
    }
}

TEST(OscCodec, TheCuesOnTheWire) {
    // "/zentrel/finish" padded to 16 bytes, ",ii" to 4, two big-endian int32.
    EXPECT_EQ(WriteOscMessage("/zentrel/finish", {2, 4}),
              std::string("/zentrel/finish\0,ii\0\0\0\0\x02\0\0\0\x04", 28));
    // An address of a multiple of 4 takes four more zeros; no argument: ",".
    EXPECT_EQ(WriteOscMessage("/abc", {}), std::string("/abc\0\0\0\0,\0\0\0", 12));
    EXPECT_EQ(WriteOscMessage("/x", {-1}), std::string("/x\0\0,i\0\0\xFF\xFF\xFF\xFF", 12));
    // What is written reads back.
    const std::string bytes = WriteOscMessage("/zentrel/lastlap", {6});
    OscMessage message;
    ASSERT_TRUE(ReadOscMessage(bytes.data(), bytes.size(), &message));
    EXPECT_EQ(message.address, "/zentrel/lastlap");
    EXPECT_EQ(message.types, "i");
    EXPECT_EQ(message.first.number, 6);
}

TEST(OscCodec, ABundleIsKnownByItsHead) {
    EXPECT_TRUE(IsOscBundle("#bundle\0\0\0\0\0\0\0\0\x01", 16));
    EXPECT_FALSE(IsOscBundle("#bundle", 7)) << "cut before its terminator";
    EXPECT_FALSE(IsOscBundle("#bundlX\0", 8));
}
