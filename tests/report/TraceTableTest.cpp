/*
 * Checks the parser that loads a whole trace at once and stores it by column, where TraceReader
 * hands out rows. After Parse, Find gives a pointer to a column whose numbers or texts hold one
 * entry per row. Malformed input throws an InputError from Parse, in the same words as
 * TraceReader's.
 */
#include "report/TraceTable.h"

#include "platform/Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonotouch {
namespace {

using test::MessageOf;

TEST(TraceTable, ReadsNumbersTextsAndMissingCells) {
    const TraceTable t = TraceTable::Parse("frame,time,A.playing,L.text,C.X.f[1]\n"
                                           "0,0,1,\"Right: 1.250cm\n\",0.5\n"
                                           "1,0.0111111111,0,\"say \"\"hi\"\", ok\",\n",
                                           "trace.csv");
    ASSERT_EQ(t.Rows(), 2u);
    ASSERT_EQ(t.Columns().size(), 3u);
    // The column comes first and the row second, the reverse of a TraceRow: 1 is the cell of row 0
    // and 0 that of row 1.
    EXPECT_EQ(t.Find("A.playing")->numbers, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_TRUE(t.Find("L.text")->isText);
    EXPECT_EQ(t.Find("L.text")->texts, (std::vector<std::string>{"Right: 1.250cm\n", "say \"hi\", ok"}));
    EXPECT_FLOAT_EQ(t.Find("C.X.f[1]")->numbers[0], 0.5f);
    EXPECT_TRUE(std::isnan(t.Find("C.X.f[1]")->numbers[1])); // a list shorter in that frame
    EXPECT_NEAR(t.Times()[1], 1.0 / 90.0, 1e-9);
    // An unknown name gives null. The calls above dereference the result unchecked because their
    // columns are in the header.
    EXPECT_EQ(t.Find("nothing"), nullptr);
}

TEST(TraceTable, BadTracesNameTheLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // Frames count up from 0, so a second row with frame 2 is refused. 1e300 fits a double but
    // lies beyond a float's largest value, about 3.4e38.
    const Case cases[] = {
        {"empty", "", "t.csv:1: expected a header starting frame,time"},
        {"other header", "time,frame\n", "t.csv:1: expected a header starting frame,time"},
        {"short row", "frame,time,a.volume\n0,0,1\n1,0.1\n", "t.csv:3: expected 3 cells as in the header, got 2"},
        {"frame out of order", "frame,time,a.volume\n0,0,1\n2,0.1,1\n", "t.csv:3: frame: expected 1, got \"2\""},
        {"not a number", "frame,time,a.volume\n0,0,loud\n", "t.csv:2: a.volume: expected a number, got \"loud\""},
        {"beyond a float", "frame,time,a.volume\n0,0,1e300\n", "t.csv:2: a.volume: expected a number, got \"1e300\""},
        {"open quote", "frame,time,l.text\n0,0,\"abc\n", "t.csv:2: expected a closing quote"},
        {"text after a quote", "frame,time,l.text\n0,0,\"a\"b\n", "t.csv:2: expected a comma or the end of the row after a quoted field"},
        {"a text line counts its breaks", "frame,time,l.text,a.volume\n0,0,\"a\nb\",1\n1,0.1,x,oops\n",
         "t.csv:4: a.volume: expected a number, got \"oops\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One call parses header and rows, so no reading loop is needed to reach a bad row.
        EXPECT_EQ(MessageOf<InputError>([&] { TraceTable::Parse(c.text, "t.csv"); }), c.message);
    }
}

} // namespace
} // namespace sonotouch
