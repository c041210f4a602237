#include "live/Osc.h"
#include "live/TerminalKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Osc, WrittenBundlesParseBackWithTheirArguments) {
    OscWriter w;
    w.BeginBundle(0x0102030405060708ull);
    w.Message("/a").Int(-7).Float(1.5f).String("space");
    w.Message("/bcd").String("");
    w.EndBundle();
    std::vector<OscMessage> out;
    ASSERT_TRUE(ParseOscPacket(w.packet(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].address, "/a");
    EXPECT_EQ(out[0].tags, "ifs");
    EXPECT_EQ(out[0].timeTag, 0x0102030405060708ull);
    OscArgs a(out[0]);
    std::int32_t i = 0;
    float f = 0.0f;
    std::string_view s;
    EXPECT_FALSE(a.Float(f)) << "an int read as a float";
    ASSERT_TRUE(a.Int(i) && a.Float(f) && a.String(s));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(s, "space");
    EXPECT_EQ(a.left(), 0u);
    EXPECT_FALSE(a.Int(i)) << "past the last argument";
    OscArgs b(out[1]);
    ASSERT_TRUE(b.String(s));
    EXPECT_EQ(s, "");
}

TEST(Osc, AMessageAloneIsImmediate) {
    OscWriter w;
    w.Message("/sonotouch/key").String("a");
    std::vector<OscMessage> out;
    ASSERT_TRUE(ParseOscPacket(w.packet(), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].timeTag, kOscImmediately);
}

TEST(Osc, MalformedPacketsAreRefusedWhole) {
    OscWriter good;
    good.BeginBundle(5);
    good.Message("/x").Int(1);
    good.EndBundle();
    const std::vector<std::uint8_t> bundle(good.packet().begin(), good.packet().end());
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = bundle;
        b[at] = v;
        return b;
    };
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(bundle.begin(), bundle.begin() + static_cast<long>(n)); };
    // A bundle nested 9 deep.
    std::vector<std::uint8_t> deep = Bytes(std::string_view("/x\0\0,\0\0\0", 8));
    for (int d = 0; d < 9; ++d) {
        std::vector<std::uint8_t> outer = Bytes(std::string_view("#bundle\0\0\0\0\0\0\0\0\1", 16));
        const auto n = static_cast<std::uint32_t>(deep.size());
        outer.insert(outer.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n)});
        outer.insert(outer.end(), deep.begin(), deep.end());
        deep = outer;
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> packet;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not OSC", Bytes("GET / HTTP/1.1\r\n\r\n")},
        {"length not a multiple of 4", Bytes(std::string_view("/x\0\0,\0\0\0\0", 9))},
        {"address without its zero", Bytes("/abc")},
        {"address not starting with /", Bytes(std::string_view("x\0\0\0,\0\0\0", 8))},
        {"no type tags", Bytes(std::string_view("/x\0\0", 4))},
        {"tags without the comma", Bytes(std::string_view("/x\0\0i\0\0\0\0\0\0\1", 12))},
        {"an int missing its bytes", Bytes(std::string_view("/x\0\0,i\0\0", 8))},
        {"bytes beyond the arguments", Bytes(std::string_view("/x\0\0,\0\0\0\0\0\0\0", 12))},
        {"an unknown tag", Bytes(std::string_view("/x\0\0,q\0\0\0\0\0\0", 12))},
        {"a string padding that is not zero", Bytes(std::string_view("/x\0\1,\0\0\0", 8))},
        {"a blob longer than the packet", Bytes(std::string_view("/x\0\0,b\0\0\0\0\0\x40", 12))},
        {"a bundle element longer than the bundle", with(19, 200)},
        {"a bundle element of size 0", [&] {
             auto b = cut(16);
             b.insert(b.end(), {0, 0, 0, 0});
             return b;
         }()},
        {"a bundle cut inside its element", cut(bundle.size() - 4)},
        {"a bundle cut inside its time tag", cut(12)},
        {"bundles nested 9 deep", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OscMessage> out(1);
        EXPECT_FALSE(ParseOscPacket(c.packet, out));
        EXPECT_EQ(out.size(), 1u) << "what was there stays";
    }
}

TEST(Osc, TimeTagsCountFrom1900) {
    EXPECT_EQ(OscTimeTagOfUnix(0.0) >> 32, 2208988800ull);
    EXPECT_EQ(OscTimeTagOfUnix(1.5) & 0xffffffffull, 0x80000000ull);
    EXPECT_EQ(OscAddressPart("Hand/Audio #2 {x}"), "Hand/Audio__2__x_");
}

TEST(TerminalKeys, BytesBecomeKeyNames) {
    struct Case {
        const char* name;
        std::string bytes;
        bool flush;
        std::vector<std::string> keys;
        std::string left;
    };
    const Case cases[] = {
        {"letters, digits, space", "aZ 7", true, {"a", "z", "space", "7"}, ""},
        {"return, tab, backspace", "\r\n\t\x7f", true, {"return", "return", "tab", "backspace"}, ""},
        {"arrows", "\x1b[A\x1b[B\x1bOC\x1b[D", true, {"up", "down", "right", "left"}, ""},
        {"escape alone", "\x1b", true, {"escape"}, ""},
        {"escape waiting for its sequence", "a\x1b", false, {"a"}, "\x1b"},
        {"a sequence cut after [", "\x1b[", false, {}, "\x1b["},
        {"bytes of no key", "\x01!~", true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pending = c.bytes;
        EXPECT_EQ(KeysOfBytes(pending, c.flush), c.keys);
        EXPECT_EQ(pending, c.left);
    }
}

} // namespace
} // namespace sonotouch
