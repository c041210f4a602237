// Numbers as the outputs write them: AppendNineDigits must give printf's "%.9g" text exactly.
#include "runtime/output/DecimalText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace sonotouch {
namespace {

std::string Printf(float v) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    // snprintf's count leaves out the terminating null, so it is the exact length of the text. The
    // longest results, such as -1.40129846e-45, take 15 characters and fit the buffer easily.
    return std::string(buf, static_cast<std::size_t>(n));
}

// The leading x proves the append: if the string were replaced instead, substr(1) would cut the
// number's first character.
std::string Nine(float v) {
    std::string out = "x"; // appends
    AppendNineDigits(out, v);
    return out.substr(1);
}

TEST(DecimalText, NineDigitsAreWhatPrintfWrites) {
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float value;
        const char* text;
    };
    // The tie is a true one: 0.1005859375 is 103/1024, exact in binary, with ten significant
    // digits. The ninth is 7 and a lone 5 follows, so rounding to even gives 0.100585938.
    const Case cases[] = {
        {"zero", 0.0f, "0"},
        {"negative zero", -0.0f, "-0"},
        {"a whole number", 90.0f, "90"},
        {"a float that is no decimal", 0.4f, "0.400000006"},
        {"trailing zeros go", 0.5f, "0.5"},
        {"negative", -0.600000024f, "-0.600000024"},
        {"a tie rounds to even", 0.1005859375f, "0.100585938"},
        {"the smallest fixed-notation exponent", 0.000123456791f, "0.00012345679"},
        {"below it, scientific", 9.99999975e-05f, "9.99999975e-05"},
        {"the largest fixed-notation exponent", 123456792.0f, "123456792"},
        {"rounding up to the next decade", 999999999.0f, "1e+09"},
        {"a billion", 1e9f, "1e+09"},
        {"a tiny distance", -3.26186419e-05f, "-3.26186419e-05"},
        {"the largest float", std::numeric_limits<float>::max(), "3.40282347e+38"},
        {"a subnormal", std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {"infinity", kInf, "inf"},
        {"minus infinity", -kInf, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Nine(c.value), c.text);
        EXPECT_EQ(Nine(c.value), Printf(c.value));
    }
    // NaN has no literal in the table because C leaves its exact spelling to the library.
    EXPECT_EQ(Nine(std::numeric_limits<float>::quiet_NaN()), Printf(std::numeric_limits<float>::quiet_NaN()));
    // Every exponent and sign: bit patterns drawn at random, and the floats next to powers of ten.
    std::mt19937 random(19);
    for (int i = 0; i < 200000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // The seed is fixed and a mismatch prints the bit pattern, so a failing value can be
        // rebuilt exactly, NaNs included.
        ASSERT_EQ(Nine(v), Printf(v)) << std::bit_cast<std::uint32_t>(v);
    }
    // The range spans both switches of notation, at 1e-4 and at 1e9, where a neighbour may round
    // into the next decade.
    for (float power = 1e-6f; power < 1e10f; power *= 10.0f) {
        for (float v : {std::nextafter(power, 0.0f), power, std::nextafter(power, kInf)}) ASSERT_EQ(Nine(v), Printf(v)) << v;
    }
}

} // namespace
} // namespace sonotouch
