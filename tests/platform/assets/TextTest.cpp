/*
 * Checks how text files are split into lines and how floats are read from and written to text.
 * Most tests run a table of cases, each row under a trace that names it, and compare results
 * exactly rather than within a tolerance. Parsing comes in a throwing and a non-throwing form, and
 * the two must agree on what they accept. The last fixture switches the whole process to a locale
 * whose decimal sign is a comma and repeats a sample of the number checks, so it has to restore
 * the locale and environment afterwards.
 */
#include "platform/assets/Text.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>
#include <vector>

namespace sonotouch {
namespace {

using test::MessageOf;
using test::WriteTempFile;

// The number of pieces is one more than the number of breaks, and CR LF is the only pair that
// counts as one break. So "a\n\rb" has two breaks and gives "a", "" and "b".
TEST(SplitLines, SplitsAtEveryLineEndKeepingEmptyPieces) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty text is one empty piece", "", {""}},
        {"no break", "a", {"a"}},
        {"CR LF counts once", "a\r\nb", {"a", "b"}},
        {"mixed ends", "a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR is two breaks", "a\r\rb", {"a", "", "b"}},
        {"trailing break leaves an empty piece", "a\n", {"a", ""}},
        {"only CR LF", "\r\n", {"", ""}},
        {"blank line is not empty", "a\n \nb", {"a", " ", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying the pieces into strings lets one comparison cover their number, order and text.
        const auto pieces = SplitLines(c.text);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.lines);
    }
}

// The text splits into "1 2", "", "3" and a last empty piece. Only that last one goes, while the
// blank line in the middle stays so that line numbers still match the file. An empty file is a
// single empty piece, which leaves no lines at all.
TEST(ReadLines, DropsOnlyTheEmptyPieceAfterAFinalBreak) {
    const std::string path = WriteTempFile("text_lines.txt", "1 2\r\n\n3\r");
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"1 2", "", "3"}));
    EXPECT_EQ(ReadLines(WriteTempFile("text_empty.txt", "")), std::vector<std::string>{});
    // The raw read keeps every line ending as it was written.
    EXPECT_EQ(ReadFileText(path), "1 2\r\n\n3\r");
}

TEST(ReadLines, MissingFileOrDirectoryIsAFileErrorNamingThePath) {
    const std::string missing = ::testing::TempDir() + "no_such_file.txt";
    EXPECT_NE(MessageOf<FileError>([&] { ReadLines(missing); }).find(missing), std::string::npos);
    const std::string dir = ::testing::TempDir();
    EXPECT_NE(MessageOf<FileError>([&] { ReadFileText(dir); }).find(dir), std::string::npos);
    // /dev/zero never reaches an end, so it has to be refused before any attempt to read it whole.
    EXPECT_EQ(MessageOf<FileError>([&] { ReadFileText("/dev/zero"); }),
              "file error: cannot read \"/dev/zero\": it is a device, not a file");
}

TEST(ParseFloat, ReadsTheFixedNumberSyntax) {
    struct Case {
        const char* text;
        float value;
    };
    // Blanks and tabs around the number are skipped, and commas between digits before the point
    // are dropped wherever they stand: "1,234.5" reads as 1234.5 and "1,5" as 15.
    const Case cases[] = {
        {"1.5", 1.5f},
        {" \t-2.25e+2 \t", -225.0f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1E3", 1000.0f},
        {"2e-3", 0.002f},
        {"1,234.5", 1234.5f},
        {"1,234,567", 1234567.0f},
        {"1,5", 15.0f}, // ',' groups digits; it is never a decimal point
        {"-1,000", -1000.0f},
        {"007", 7.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e-50", 0.0f}, // underflow reads as zero rather than failing
        {"0.1", 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFloat(c.text), c.value);
        EXPECT_EQ(TryParseFloat(c.text), c.value);
    }
    // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(ParseFloat("-0")));
    // 1e-40 is below the smallest normal float, about 1.2e-38, but still has a subnormal value. It
    // must not be flushed to zero as 1e-50 is, which lies below even the smallest subnormal.
    EXPECT_GT(ParseFloat("1e-40"), 0.0f);
}

TEST(ParseFloat, RejectsAnythingElseQuotingTheText) {
    // Several of these are accepted by strtof, such as "0x10", "nan" and "inf", or would be read
    // up to the first odd character, as in "1.0f". A line break is not skipped like a blank. The
    // last text starts with a UTF-8 no-break space; its literal is split because "\xa01" would be
    // taken as one longer hex escape.
    const char* bad[] = {"",     " ",    "abc",  "1.2.3", "1,",   ",1",   "1,,2",  "1.5,2", "1e",   "1e+",
                         "e5",   "--1",  "+-1",  "- 1",   "0x10", "nan",  "inf",   "1 2",   "1.0f", ".",
                         "1\n",  "\v1",  "1,2e", "1.,5",  "+",    "1_0",  "\xc2\xa0" "1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TryParseFloat(text).has_value());
        const std::string message = MessageOf<FormatError>([&] { ParseFloat(text); });
        EXPECT_NE(message.find("expected a number"), std::string::npos) << message;
    }
    EXPECT_NE(MessageOf<FormatError>([] { ParseFloat("1x"); }).find("\"1x\""), std::string::npos);
    // Control characters are escaped in the message, so a tab shows up as \t instead of as a gap.
    EXPECT_NE(MessageOf<FormatError>([] { ParseFloat("a\tb"); }).find("\"a\\tb\""), std::string::npos);
}

TEST(ParseFloat, OverflowIsAFormatErrorSayingSo) {
    // The largest float is about 3.4028235e38, so the first two are just past it on either side.
    // 1e5000 is beyond double as well, which covers a value that overflows any wider step on the
    // way.
    for (const char* text : {"1e39", "-3.5e38", "1e5000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TryParseFloat(text).has_value());
        EXPECT_NE(MessageOf<FormatError>([&] { ParseFloat(text); }).find("single-precision range"),
                  std::string::npos);
    }
}

TEST(FormatGeneral, WritesTheLogsFloatForm) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {12.5f, "12.5"},
        {11.0f, "11"},
        {0.1f, "0.1"},
        {0.0f, "0"},
        {-0.5f, "-0.5"},
        {1.0f / 3.0f, "0.3333333"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {1.5e-10f, "1.5E-10"},
        {1e20f, "1E+20"},
        {std::numeric_limits<float>::max(), "3.402823E+38"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatGeneral(c.value), c.text);
    }
}

TEST(FormatFixed, WritesTheGivenNumberOfDecimals) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, 2, "0.50"},
        {1.23456f, 3, "1.235"},
        {12.0f, 0, "12"},
        {0.125f, 2, "0.13"}, // an exact tie rounds away from zero, unlike printf
        {-0.125f, 2, "-0.13"},
        {0.375f, 2, "0.38"},
        {2.5f, 0, "3"},
        {9.995f, 2, "9.99"}, // the float lies below the tie
        {9.9951f, 2, "10.00"},
        {-99.5f, 0, "-100"},
        {0.0625f, 3, "0.063"},
        {1.0005f, 3, "1.000"}, // 1.000499963...
        {1.25f, 1, "1.3"},
        {0.001f, 0, "0"},
        {-3.14159f, 3, "-3.142"},
        {1e10f, 1, "10000000000.0"},
        {std::numeric_limits<float>::quiet_NaN(), 2, "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text);
    }
    // The largest float has 39 digits before the point, so with the point and 50 decimals the text
    // is 90 characters long. A short fixed buffer would cut it off.
    EXPECT_EQ(FormatFixed(std::numeric_limits<float>::max(), 50).size(), 39u + 1u + 50u);
    // A negative count is a mistake in the calling code, hence logic_error and not FormatError.
    EXPECT_THROW(FormatFixed(1.0f, -1), std::logic_error);
}

// Nine significant digits are enough to tell any two floats apart, which is why 0.1f is written as
// 0.100000001. Fewer digits could read back as a neighbouring value.
TEST(FormatExact, ReadsBackToTheSameFloat) {
    EXPECT_EQ(FormatExact(0.1f), "0.100000001");
    EXPECT_EQ(FormatExact(1.0f), "1");
    EXPECT_EQ(FormatExact(-2.5e-8f), "-2.50000003e-08");
    for (float v : {0.1f, 1.0f / 3.0f, 123456.789f, -7.0e-30f, std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ParseFloat(FormatExact(v)), v);
    }
}

// Numbers in grids and feature texts mean the same on a machine whose locale writes
// "1,5" for one and a half.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned pointer may refer to storage that the next setlocale call overwrites, so
        // the name is copied at once.
        m_savedLocale = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) return Check();
        }
        // Not installed: build one in a private folder from the system's locale sources.
        const std::string dir = ::testing::TempDir() + "sonotouch_locales_" + std::to_string(getpid());
        // The process id in the name keeps test processes that run side by side out of each
        // other's folder.
        std::filesystem::create_directories(dir);
        m_localeDir = dir;
        const std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            // Copied before setenv below, which may invalidate the pointer from getenv. An empty
            // string stands for a variable to be unset again.
            m_savedLocpath = std::getenv("LOCPATH") != nullptr ? std::getenv("LOCPATH") : "";
            m_setLocpath = true;
            // glibc looks for locales in LOCPATH, so it must be set before the setlocale call that
            // asks for the new one.
            setenv("LOCPATH", dir.c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return Check();
        }
        // GoogleTest still runs TearDown after a skip, so a folder or variable set above is
        // cleaned up on this way out too.
        GTEST_SKIP() << "no ','-decimal locale installed and localedef could not build de_DE.UTF-8";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, m_savedLocale.c_str());
        if (m_setLocpath) {
            if (m_savedLocpath.empty()) {
                unsetenv("LOCPATH");
            } else {
                setenv("LOCPATH", m_savedLocpath.c_str(), 1);
            }
        }
        if (!m_localeDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_localeDir, ignored);
        }
    }

private:
    // Returns void because the ASSERT macros need it. A fatal failure here, during SetUp, keeps
    // the test body from running.
    void Check() {
        // The test only means something if the C library now really reads ',' as the point.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
        // With a comma as the decimal sign, strtof stops at the '.' and returns 1.
        ASSERT_EQ(std::strtof("1.5", nullptr), 1.0f);
    }

    std::string m_savedLocale;
    std::string m_savedLocpath;
    std::string m_localeDir;
    bool m_setLocpath = false;
};

// Code that leaned on strtof or printf would read "1.5" as 1 and write "12,5" here. The comma must
// also keep its grouping role, so "1,5" is still 15.
TEST_F(CommaDecimalLocale, ParsesAndFormatsWithAPoint) {
    EXPECT_EQ(ParseFloat("1.5"), 1.5f);
    EXPECT_EQ(ParseFloat("-12.25"), -12.25f);
    EXPECT_EQ(ParseFloat("1,234.5"), 1234.5f);
    EXPECT_EQ(ParseFloat("1,5"), 15.0f);
    EXPECT_EQ(FormatGeneral(12.5f), "12.5");
    EXPECT_EQ(FormatGeneral(1.5e-10f), "1.5E-10");
    EXPECT_EQ(FormatFixed(0.5f, 2), "0.50");
    EXPECT_EQ(FormatExact(0.1f), "0.100000001");
}

} // namespace
} // namespace sonotouch
