/*
 * Takes OSC packets through writing and decoding, and terminal bytes through their splitting into
 * key names. Packets come from OscWriter or are spelled out byte by byte. OscDecoder appends what
 * it decodes to the caller's list, and OscArgs then reads one message's arguments in order, each
 * by its type. A refused packet must leave that list as it was, print nothing and leave the
 * decoder fit for the next packet.
 */
#include "live/Osc.h"
#include "live/StderrToFile.h"
#include "live/TerminalKeys.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// Literals with zeros inside are passed as a string_view with an explicit length, since one made
// from the bare literal would end at the first zero.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Gives a vector that can be compared with ==, which std::span does not have.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> p) { return {p.begin(), p.end()}; }

/// `inner` wrapped in `levels` bundles, each timed `tag`.
std::vector<std::uint8_t> Nested(std::vector<std::uint8_t> inner, int levels, std::uint8_t tag = 1) {
    for (int d = 0; d < levels; ++d) {
        // The marker with its zero takes 8 bytes and 7 zeros follow; the pushed `tag` completes
        // the big-endian 64-bit time tag, so its value is just `tag`. With the 4-byte size after
        // it, each level adds 20 bytes.
        std::vector<std::uint8_t> outer = Bytes(std::string_view("#bundle\0\0\0\0\0\0\0\0", 15));
        outer.push_back(tag);
        // The size must be taken before `inner` is replaced below; it goes out high byte first, so
        // an inner packet of 300 bytes is written as 0, 0, 1, 44.
        const auto n = static_cast<std::uint32_t>(inner.size());
        outer.insert(outer.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(n)});
        outer.insert(outer.end(), inner.begin(), inner.end());
        inner = std::move(outer);
    }
    return inner;
}

TEST(Osc, WrittenBundlesDecodeBackWithTheirArguments) {
    OscWriter w;
    // Eight different bytes, so a swapped byte or word order would change the value read back.
    w.BeginBundle(0x0102030405060708ull);
    w.Message("/a").Int(-7).Float(1.5f).String("space");
    w.Message("/bcd").String("");
    w.EndBundle();
    OscDecoder decoder;
    std::vector<OscMessage> out;
    ASSERT_TRUE(decoder.Decode(w.packet(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].address, "/a");
    EXPECT_EQ(out[0].tags, "ifs");
    EXPECT_EQ(out[0].timeTag, 0x0102030405060708ull);
    OscArgs a(out[0]);
    std::int32_t i = 0;
    float f = 0.0f;
    std::string_view s;
    // A read of the wrong type fails without using up the argument: the Int read on the next line
    // still gets the -7.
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

TEST(Osc, PacketsOnTheWireAreOsc10ByteForByte) {
    // Big-endian words, strings zero-padded to 4 bytes, each bundle element after its size.
    OscWriter w;
    w.BeginBundle(0x0000000500000006ull);
    w.Message("/abc").Int(-7).Float(1.5f).String("space");
    w.Message("/bcd").String(std::string_view("a\0b", 3));
    w.EndBundle();
    // The sizes count the padding but not themselves: 8 for the address, 8 for the tags, 4, 4 and
    // 8 for the arguments make 32; the second message is 8 + 4 + 4 = 16.
    const std::vector<std::uint8_t> bundle = {
        '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 5, 0, 0, 0, 6,                       // marker, time tag
        0, 0, 0, 32, '/', 'a', 'b', 'c', 0, 0, 0, 0, ',', 'i', 'f', 's', 0, 0, 0, 0,        // size, address, tags
        0xff, 0xff, 0xff, 0xf9, 0x3f, 0xc0, 0, 0, 's', 'p', 'a', 'c', 'e', 0, 0, 0,         // -7, 1.5, "space"
        0, 0, 0, 16, '/', 'b', 'c', 'd', 0, 0, 0, 0, ',', 's', 0, 0, 'a', 0, 0, 0,          // a string ends at its zero
    };
    EXPECT_EQ(Copy(w.packet()), bundle);
    // The same writer goes on after EndBundle, and its packet must hold the new message only: 14
    // characters padded to 16, then 4 for the tags and 4 for the string, 24 in all.
    w.Message("/sonotouch/key").String("a");
    EXPECT_EQ(Copy(w.packet()), Bytes(std::string_view("/sonotouch/key\0\0,s\0\0a\0\0\0", 24))) << "a message alone";
}

TEST(Osc, AMessageAloneIsImmediateAndNestedMessagesTakeTheInnermostTimeTag) {
    OscDecoder decoder;
    OscWriter w;
    w.Message("/sonotouch/key").String("a");
    std::vector<OscMessage> out;
    ASSERT_TRUE(decoder.Decode(w.packet(), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].timeTag, kOscImmediately);
    w.BeginBundle(7);
    w.Message("/x").Int(3);
    w.EndBundle();
    out.clear();
    // The written bundle is itself one level, so wrapping it in one less than the limit lands
    // exactly on the limit. The outer bundles carry tag 9 and the inner one 7, which shows whose
    // tag the message got.
    ASSERT_TRUE(decoder.Decode(Nested(Copy(w.packet()), kOscMaxBundleDepth - 1, 9), out)) << "bundles 8 deep";
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].address, "/x");
    EXPECT_EQ(out[0].timeTag, 7u);
}

// Each case breaks one rule, many of them by changing the good 32-byte bundle: 16 bytes of marker
// and time tag, a size of 12 at bytes 16 to 19, then the message. In the cases that add an element
// after the good message, a decoder that handed over messages as it went would already have given
// one away.
TEST(Osc, MalformedPacketsAreRefusedWhole) {
    OscWriter good;
    good.BeginBundle(5);
    good.Message("/x").Int(1);
    good.EndBundle();
    const std::vector<std::uint8_t> bundle = Copy(good.packet());
    // Works on a copy, so the cases do not affect each other. with(19, 200) changes the low byte
    // of the element's size from 12 to 200, far more than the 12 bytes that follow.
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = bundle;
        b[at] = v;
        return b;
    };
    // Keeps the first `n` bytes: 16 leaves just marker and time tag, 12 ends halfway through the
    // time tag, and 28 leaves 8 of the 12 bytes the element promises.
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(bundle.begin(), bundle.begin() + static_cast<long>(n)); };
    auto then = [&](std::initializer_list<std::uint8_t> more) {
        auto b = bundle;
        b.insert(b.end(), more);
        return b;
    };
    // A valid message without arguments, 8 bytes long, so that only the depth of the bundles
    // around it can be the reason for refusal. At 3000 levels it comes to 3000 * 20 + 8 = 60008
    // bytes, which still fits a UDP datagram.
    const std::vector<std::uint8_t> empty = Bytes(std::string_view("/x\0\0,\0\0\0", 8));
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
        {"a bundle with bytes after its last element", then({0, 0})},
        {"a good message, then an element of size 0", then({0, 0, 0, 0})},
        {"a good message, then one with an unknown tag", then({0, 0, 0, 12, '/', 'y', 0, 0, ',', 'q', 0, 0, 0, 0, 0, 1})},
        {"a good message, then one to an address without /", then({0, 0, 0, 8, 'y', 0, 0, 0, ',', 0, 0, 0})},
        {"bundles nested 9 deep", Nested(empty, kOscMaxBundleDepth + 1)},
        {"bundles nested as deep as a datagram holds", Nested(empty, 3000)},
    };
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string stderrFile = ::testing::TempDir() + std::to_string(getpid()) + "_osc_stderr";
    OscDecoder decoder;
    {
        // Lives just for the loop: its destructor flushes and puts stderr back, which has to
        // happen before the file is read below.
        test::StderrToFile capture(stderrFile);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One message is there beforehand, so both a cleared list (0) and a partly decoded
            // packet (2 or more) would show.
            std::vector<OscMessage> out(1);
            EXPECT_FALSE(decoder.Decode(c.packet, out));
            EXPECT_EQ(out.size(), 1u) << "what was there stays";
        }
    }
    EXPECT_EQ(test::ReadAll(stderrFile), "") << "liblo keeps quiet";
    std::filesystem::remove(stderrFile);
    std::vector<OscMessage> out;
    EXPECT_TRUE(decoder.Decode(bundle, out)) << "the decoder goes on after a refusal";
    EXPECT_EQ(out.size(), 1u);
}

TEST(Osc, TimeTagsCountFrom1900) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The upper 32 bits are whole seconds. From 1900 to 1970 there are 25567 days of 86400
    // seconds, which gives the 2208988800; the tolerance covers the clock moving on between the
    // two readings.
    EXPECT_NEAR(static_cast<double>(OscTimeTagNow() >> 32), static_cast<double>(now) + 2208988800.0, 2.0);
    // The slash stays, while the space, #, { and } become one underscore each, so " #" and " {"
    // give two in a row.
    EXPECT_EQ(OscAddressPart("Hand/Audio #2 {x}"), "Hand/Audio__2__x_");
}

// KeysOfBytes takes the bytes it has dealt with out of `pending`. An unfinished escape sequence
// stays there when `flush` is false, so that later bytes can complete it; with `flush` true a lone
// escape is the key itself. Bytes that stand for no key are used up without a name.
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
        // A copy, because the call changes its argument and the cases are const.
        std::string pending = c.bytes;
        EXPECT_EQ(KeysOfBytes(pending, c.flush), c.keys);
        EXPECT_EQ(pending, c.left);
    }
}

} // namespace
} // namespace sonotouch
