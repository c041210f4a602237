/*
 * Checks float_chars::ToChars and FromChars from two sides: against fixed texts written out in a
 * table, and against std::to_chars and std::from_chars on the same input. Fallback and Std are
 * twins that differ just in the function they call, so a comparison of their results is a
 * comparison of the two implementations. Read values are compared through Bits rather than ==,
 * which would take 0 and -0 as equal and NaN as unequal to itself. The random test also reads its
 * own text back, which ties the writer to the reader.
 */
#include "platform/base/FloatChars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// The {fmt} and fast_float forms stand in for the standard library's in the wasm build: here
// they are held to the texts the standard fixes, and to libstdc++'s own results.

using namespace sonotouch;

namespace {

// The pack forwards nothing, a format, or a format and a precision, so one helper reaches all
// three forms of ToChars. A failed conversion is reported here, and the text up to `end` is still
// returned.
template <class T, class... Format>
std::string Fallback(T value, Format... format) {
    // Fixed form is what needs the room: a double near 1e308 has 309 digits before the point.
    char buf[512];
    const auto [end, ec] = float_chars::ToChars(buf, buf + sizeof buf, value, format...);
    EXPECT_EQ(ec, std::errc{});
    // The end pointer sets the length, as to_chars style functions write no terminating zero.
    return std::string(buf, end);
}

// The reference result, with the same buffer size and checks as Fallback.
template <class T, class... Format>
std::string Std(T value, Format... format) {
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format...);
    EXPECT_EQ(ec, std::errc{});
    return std::string(buf, end);
}

// The object's bytes in a zeroed 64-bit integer. A float fills four of the eight and the rest stay
// 0, so values of the same type compare equal exactly when their bits do.
template <class T>
std::uint64_t Bits(T v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

constexpr auto kFixed = std::chars_format::fixed;
constexpr auto kGeneral = std::chars_format::general;
constexpr auto kScientific = std::chars_format::scientific;

// With no format given, the shorter of fixed and scientific wins: 1e10 takes "1e+10" (5
// characters) over 11 digits, while 100 stays "100" because "1e+02" is longer. With a precision,
// the exact binary value is rounded and ties go to the even digit: 0.125 to two decimals is "0.12"
// and 2.5 to none is "2". The float nearest 123456789012 is 123456790528, hence the nine digits
// 1.23456791.
TEST(FloatCharsTest, WritesTheTextsTheStandardFixes) {
    struct Case {
        const char* name;
        std::string got;
        const char* expected;
    };
    const float subnormal = std::numeric_limits<float>::denorm_min();
    // The conversions run while this table is built, before the loop sets its trace; an error code
    // reported inside Fallback therefore carries no case name.
    const Case cases[] = {
        {"zero", Fallback(0.0f), "0"},
        {"negative zero", Fallback(-0.0f), "-0"},
        {"shortest float", Fallback(0.1f), "0.1"},
        {"shortest double", Fallback(0.1), "0.1"},
        {"exponent shorter than fixed", Fallback(1e10f), "1e+10"},
        {"fixed no longer than exponent", Fallback(100.0f), "100"},
        {"small takes the exponent", Fallback(1e-5f), "1e-05"},
        {"largest float", Fallback(std::numeric_limits<float>::max()), "3.4028235e+38"},
        {"smallest normal float", Fallback(std::numeric_limits<float>::min()), "1.1754944e-38"},
        {"smallest subnormal float", Fallback(subnormal), "1e-45"},
        {"largest double", Fallback(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
        {"infinity", Fallback(-std::numeric_limits<float>::infinity()), "-inf"},
        {"nan", Fallback(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"fixed shortest", Fallback(2.5, kFixed), "2.5"},
        {"fixed shortest of a large value", Fallback(1e21, kFixed), "1000000000000000000000"},
        // Exact digits are as short as the shortest digits padded with zeros, and nearer.
        {"fixed shortest of a large float", Fallback(1e20f, kFixed), "100000002004087734272"},
        {"fixed shortest of a small value", Fallback(1.5e-7, kFixed), "0.00000015"},
        {"fixed with decimals", Fallback(0.125, kFixed, 2), "0.12"},
        {"fixed rounds the exact value", Fallback(0.1f, kFixed, 10), "0.1000000015"},
        {"fixed with no decimals", Fallback(2.5, kFixed, 0), "2"},
        {"nine digits", Fallback(0.1f, kGeneral, 9), "0.100000001"},
        {"nine digits drop trailing zeros", Fallback(0.5f, kGeneral, 9), "0.5"},
        {"nine digits of a large value", Fallback(123456789012.0f, kGeneral, 9), "1.23456791e+11"},
        {"nine digits of a subnormal", Fallback(subnormal, kGeneral, 9), "1.40129846e-45"},
        {"scientific shortest", Fallback(1234.5, kScientific), "1.2345e+03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(FloatCharsTest, WritesWhatTheStandardLibraryWritesForAnyValue) {
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random numbers spread the values over the whole exponent range,
        // from subnormals to infinities, instead of crowding them into one interval.
        const auto bits32 = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &bits32, sizeof f);
        const std::uint64_t bits64 = random();
        double d;
        std::memcpy(&d, &bits64, sizeof d);
        // Infinities stay in. A NaN in either width drops the whole round, the other value
        // included.
        if (std::isnan(f) || std::isnan(d)) continue; // NaN payloads and signs are not ours to fix
        SCOPED_TRACE(Std(f) + " " + Std(d));
        // ASSERT rather than EXPECT: the first mismatch ends the test, instead of thousands of
        // rounds each reporting one.
        ASSERT_EQ(Fallback(f), Std(f));
        ASSERT_EQ(Fallback(d), Std(d));
        ASSERT_EQ(Fallback(d, kFixed), Std(d, kFixed));
        // Nine significant digits are enough to tell any two floats apart.
        ASSERT_EQ(Fallback(f, kGeneral, 9), Std(f, kGeneral, 9));
        ASSERT_EQ(Fallback(f, kFixed, 6), Std(f, kFixed, 6));
        // Read back: the shortest text gives the same bits.
        const std::string text = Fallback(f);
        float back = 0.0f;
        const auto [end, ec] = float_chars::FromChars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc{});
        // The reader has to use up the whole text; stopping early could still give a plausible
        // number.
        ASSERT_EQ(end, text.data() + text.size());
        ASSERT_EQ(Bits(back), Bits(f));
    }
}

// No expected values are listed: the standard library's answer is the expectation for error code,
// stopping point and value. The texts therefore mix good numbers with refused ones, such as a
// leading "+" or space, and with partly read ones: "1e" is read as 1 and stops before the "e".
TEST(FloatCharsTest, ReadsAsTheStandardLibraryReads) {
    struct Case {
        const char* text;
        std::chars_format format;
    };
    const Case cases[] = {
        {"0.1", kGeneral}, {"-0", kGeneral}, {"3.4028235e38", kGeneral}, {"3.4028236e38", kGeneral},
        {"1e39", kGeneral},          // past the float range
        {"1e-40", kGeneral},         // a subnormal float
        {"1.4e-45", kGeneral},       // the smallest subnormal
        {"1e-50", kGeneral},         // below every float
        {"0e-50", kGeneral},         // zero, in range
        {"inf", kGeneral}, {"-infinity", kGeneral}, {"nan", kGeneral},
        {"+1", kGeneral}, {" 1", kGeneral}, {".5", kGeneral}, {"5.", kGeneral}, {"1e", kGeneral}, {"1e+", kGeneral},
        {"-", kGeneral}, {"", kGeneral}, {"x", kGeneral},
        {"1e5", kFixed},             // fixed stops before the exponent
        {"12.5", kFixed}, {"-0.107512", kFixed},
        {"1.5e3", kScientific}, {"15", kScientific}, // scientific needs its exponent
        {"0.30000000000000004441", kGeneral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* first = c.text;
        // The end excludes the terminating zero, so the empty text is a truly empty range.
        const char* last = c.text + std::strlen(c.text);
        // Both start at the same odd value, so a reader that writes its output on failure, where
        // the other leaves it alone, shows up in the bits.
        float ours = 7.0f, theirs = 7.0f;
        const auto a = float_chars::FromChars(first, last, ours, c.format);
        const auto b = std::from_chars(first, last, theirs, c.format);
        EXPECT_EQ(a.ec, b.ec);
        // Offsets from the start show how much was consumed, which matters for texts with a tail,
        // such as "1e5" in fixed form.
        EXPECT_EQ(a.ptr - first, b.ptr - first);
        EXPECT_EQ(Bits(ours), Bits(theirs));
        // The same texts take other paths as doubles: 1e39 and 1e-50 are out of range for a float
        // but ordinary here.
        double oursD = 7.0, theirsD = 7.0;
        const auto ad = float_chars::FromChars(first, last, oursD, c.format);
        const auto bd = std::from_chars(first, last, theirsD, c.format);
        EXPECT_EQ(ad.ec, bd.ec);
        EXPECT_EQ(ad.ptr - first, bd.ptr - first);
        EXPECT_EQ(Bits(oursD), Bits(theirsD));
    }
}

// "0.125" needs 5 characters and the buffer holds 4. The second call goes through the form with a
// precision and needs 304: 301 digits, the point and two decimals.
TEST(FloatCharsTest, SaysWhenTheBufferIsTooSmall) {
    char buf[4];
    EXPECT_EQ(float_chars::ToChars(buf, buf + sizeof buf, 0.125f).ec, std::errc::value_too_large);
    EXPECT_EQ(float_chars::ToChars(buf, buf + sizeof buf, 1e300, kFixed, 2).ec, std::errc::value_too_large);
}

} // namespace
