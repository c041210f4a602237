/*
 * Checks that TraceReader turns CSV text into rows one at a time, and that malformed input throws
 * an InputError naming the file and line. The header fixes the columns; each call of Next then
 * fills one row until it returns false. A row's numbers and texts are both indexed by column,
 * counted after frame and time.
 */
#include "report/TraceReader.h"

#include "platform/base/Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonotouch {
namespace {

using test::MessageOf;

/// Every row of a trace text.
std::vector<TraceRow> ReadAllRows(TraceReader& reader) {
    std::vector<TraceRow> rows;
    // This one row is filled again by each Next; push_back copies it, so rows already stored keep
    // their cells.
    TraceRow row;
    while (reader.Next(row)) rows.push_back(row);
    return rows;
}

TEST(TraceReader, ReadsNumbersTextsAndMissingCells) {
    TraceReader r = TraceReader::FromText("frame,time,A.playing,L.text,C.X.f[1]\n"
                                          "0,0,1,\"Right: 1.250cm\n\",0.5\n"
                                          "1,0.0111111111,0,\"say \"\"hi\"\", ok\",\n",
                                          "trace.csv");
    // frame and time are not counted as columns, so C.X.f[1], fifth in the header, has index 2.
    ASSERT_EQ(r.Columns().size(), 3u);
    EXPECT_EQ(r.Columns()[0].name, "A.playing");
    EXPECT_FALSE(r.Columns()[0].isText);
    EXPECT_TRUE(r.Columns()[1].isText);
    EXPECT_EQ(r.Find("C.X.f[1]"), 2);
    EXPECT_EQ(r.Find("nothing"), -1);
    const auto rows = ReadAllRows(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(r.Rows(), 2);
    EXPECT_EQ(rows[0].numbers[0], 1.0f);
    EXPECT_EQ(rows[1].numbers[0], 0.0f);
    EXPECT_EQ(rows[0].texts[1], "Right: 1.250cm\n");
    EXPECT_EQ(rows[1].texts[1], "say \"hi\", ok");
    EXPECT_FLOAT_EQ(rows[0].numbers[2], 0.5f);
    // An empty number cell reads as NaN, which is unequal even to itself, so isnan is needed here.
    EXPECT_TRUE(std::isnan(rows[1].numbers[2])); // a list shorter in that frame
    EXPECT_EQ(rows[1].frame, 1);
    // The text's ten decimals are about 1.1e-11 short of 1/90, so the times are close but not
    // equal.
    EXPECT_NEAR(rows[1].time, 1.0 / 90.0, 1e-9);
}

TEST(TraceReader, RowsAcrossReadPieces) {
    // Long texts put quotes, doubled quotes and CR LF line ends on every offset of the reader's
    // pieces, so each of them is split somewhere.
    std::string text = "frame,time,L.text,A.volume\r\n";
    std::vector<std::string> expected;
    for (int k = 0; k < 400; ++k) {
        // Lengths grow by 7 a row, from 300 to 3093, which keeps shifting the row ends against a
        // fixed piece size.
        std::string label(static_cast<std::size_t>(300 + k * 7), 'x');
        label[static_cast<std::size_t>(k) % label.size()] = '\n';
        expected.push_back(label + "\"q\"");
        // In the file the quotes around q are doubled and one more closes the field; the reader
        // must give back single ones, as in expected.
        text += std::to_string(k) + "," + std::to_string(k / 10.0) + ",\"" + label + "\"\"q\"\"\"," + std::to_string(k % 3) + "\r\n";
    }
    // The bound is 262144 characters and the labels alone make 678600. A much smaller loop would
    // fail here instead of leaving the piece borders untested.
    ASSERT_GT(text.size(), 4u << 16);
    TraceReader r = TraceReader::FromText(text, "t.csv");
    const auto rows = ReadAllRows(r);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].texts[0], expected[k]) << k;
        ASSERT_EQ(rows[k].numbers[1], static_cast<float>(k % 3)) << k;
    }
}

TEST(TraceReader, BadTracesNameTheLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "t.csv:1: expected a header starting frame,time"},
        {"other header", "time,frame\n", "t.csv:1: expected a header starting frame,time"},
        {"short row", "frame,time,a.volume\n0,0,1\n1,0.1\n", "t.csv:3: expected 3 cells as in the header, got 2"},
        {"frame out of order", "frame,time,a.volume\n0,0,1\n2,0.1,1\n", "t.csv:3: frame: expected 1, got \"2\""},
        {"no time", "frame,time,a.volume\n0,inf,1\n", "t.csv:2: time: expected a number of seconds, got \"inf\""},
        {"not a number", "frame,time,a.volume\n0,0,loud\n", "t.csv:2: a.volume: expected a number, got \"loud\""},
        {"beyond a float", "frame,time,a.volume\n0,0,1e300\n", "t.csv:2: a.volume: expected a number, got \"1e300\""},
        {"open quote", "frame,time,l.text\n0,0,\"abc\n", "t.csv:2: expected a closing quote"},
        {"text after a quote", "frame,time,l.text\n0,0,\"a\"b\n", "t.csv:2: expected a comma or the end of the row after a quoted field"},
        {"a text line counts its breaks", "frame,time,l.text,a.volume\n0,0,\"a\nb\",1\n1,0.1,x,oops\n",
         "t.csv:4: a.volume: expected a number, got \"oops\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls sit inside the lambda, so the error is caught whether the header or a later
        // row raises it.
        EXPECT_EQ(MessageOf<InputError>([&] {
                      TraceReader r = TraceReader::FromText(c.text, "t.csv");
                      ReadAllRows(r);
                  }),
                  c.message);
    }
    EXPECT_EQ(MessageOf<InputError>([] { TraceReader::Open("/nonexistent/trace.csv"); }),
              "/nonexistent/trace.csv: cannot read file (No such file or directory)");
}

} // namespace
} // namespace sonotouch
