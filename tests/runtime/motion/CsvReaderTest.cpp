// The CSV reader under the motions, the recordings, the trace and the hands' records.
#include "runtime/motion/CsvReader.h"

#include "platform/base/Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonotouch {
namespace {

using Format = CsvReader::Format;
using Rows = std::vector<std::vector<std::string>>;

// The defaults, as the cases below show them: commas between fields, quoted fields, empty lines
// skipped.
constexpr Format kPlain{};
constexpr Format kTrace{.emptyLines = CsvReader::EmptyLines::AreRows};
constexpr Format kRecording{.comments = CsvReader::Comments::Anywhere};
constexpr Format kMotion{.comments = CsvReader::Comments::BeforeFirstRow};
constexpr Format kTsv{.separator = '\t', .quotes = CsvReader::Quotes::None, .emptyLines = CsvReader::EmptyLines::AreRows};

struct Read {
    Rows rows;
    std::vector<long long> lines;       // each row's first line
    std::vector<std::string> comments;
};

// The comment callback is set before the first Next(), because comments above the first row are
// met while Next() looks for that row. Fields and comments are copied into strings, so the result
// outlives the reader.
Read ReadAll(const std::string& text, Format format) {
    Read out;
    const auto reader = CsvReader::FromText("t.csv", text, format);
    reader->OnComment([&](std::string_view line) { out.comments.emplace_back(line); });
    while (reader->Next()) {
        out.rows.emplace_back(reader->fields().begin(), reader->fields().end());
        out.lines.push_back(reader->line());
    }
    return out;
}

TEST(CsvReader, RowsAsEachFormatTakesThem) {
    struct Case {
        const char* name;
        Format format;
        std::string text;
        Rows rows;
        std::vector<long long> lines;
        std::vector<std::string> comments = {};
    };
    const Case cases[] = {
        {"plain rows, the last without a line break", kPlain, "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CR LF ends", kPlain, "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"empty fields", kPlain, ",\n,x,\n", {{"", ""}, {"", "x", ""}}, {1, 2}},
        {"a byte-order mark at the start", kPlain, "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}, {1}},
        {"quotes keep separators, doubled quotes and line breaks; lines count on",
         kPlain, "\"a,b\",\"say \"\"hi\"\"\"\n\"one\ntwo\",x\nnext,row\n",
         {{"a,b", "say \"hi\""}, {"one\ntwo", "x"}, {"next", "row"}}, {1, 2, 4}},
        {"a CR LF inside quotes is the field's", kPlain, "\"one\r\ntwo\"\r\n", {{"one\r\ntwo"}}, {1}},
        {"an empty quoted field", kPlain, "\"\",x\n", {{"", "x"}}, {1}},
        {"a quote inside a field is a character", kPlain, "ab\"c,d\n", {{"ab\"c", "d"}}, {1}},
        {"empty lines skipped", kPlain, "\na\n\n\nb\n\n", {{"a"}, {"b"}}, {2, 5}},
        {"empty lines are rows but for the last", kTrace, "a\n\nb\n\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},
        {"comments before the first row only", kMotion, "# one\n\n# two\nh\n# row\n", {{"h"}, {"# row"}}, {4, 5},
         {"# one", "# two"}},
        {"comments anywhere", kRecording, "# one\nh\n# two\nr\n", {{"h"}, {"r"}}, {2, 4}, {"# one", "# two"}},
        {"a comment after a byte-order mark", kMotion, "\xEF\xBB\xBF# d: 1\nh\n", {{"h"}}, {2}, {"# d: 1"}},
        {"no comments: a '#' line is a row", kTrace, "#h\n", {{"#h"}}, {1}},
        {"tabs without quotes", kTsv, "a\t\"b\"\tc,d\n", {{"a", "\"b\"", "c,d"}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadAll(c.text, c.format);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.comments, c.comments);
    }
}

TEST(CsvReader, MalformedRowsNameTheirFirstLine) {
    struct Case {
        const char* name;
        Format format;
        std::string text;
        std::string message;
    };
    // In the last case neither line is over the limit. The two halves of 512 KiB make 1 MiB
    // exactly, and the quote and the line break between them take the field past it, so the limit
    // holds for the quoted field as a whole.
    const Case cases[] = {
        {"a quote left open", kPlain, "a\n\"b\nc\n", "t.csv:2: expected a closing quote"},
        {"text after a closing quote", kPlain, "a\n\"b\"c,d\n", "t.csv:2: expected a comma or the end of the row after a quoted field"},
        {"text after a closing quote, tab-separated", {.separator = '\t'}, "\"b\" \tc\n",
         "t.csv:1: expected a tab or the end of the row after a quoted field"},
        {"a line over 1 MiB", kPlain, "a\n" + std::string((1 << 20) + 1, 'x') + "\n", "t.csv:2: expected lines of at most 1 MiB"},
        {"a quoted field running on past 1 MiB", kPlain, "a\n\"" + std::string(1 << 19, 'x') + "\n" + std::string(1 << 19, 'x') + "\n",
         "t.csv:2: expected a closing quote within 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::MessageOf<InputError>([&] { ReadAll(c.text, c.format); }), c.message);
    }
}

TEST(CsvReader, TellsQuotedFieldsAndKeepsTheRowsText) {
    const auto reader = CsvReader::FromText("t.csv", "1,\"2\",\"x\ny\"\n3,4\n", kPlain);
    ASSERT_TRUE(reader->Next());
    EXPECT_FALSE(reader->quoted(0));
    EXPECT_TRUE(reader->quoted(1));
    EXPECT_TRUE(reader->quoted(2));
    // The row's text is the raw one: quotes and the line break inside them stay, the line break
    // that ends the row does not.
    EXPECT_EQ(reader->text(), "1,\"2\",\"x\ny\"");
    ASSERT_TRUE(reader->Next());
    // Field 1 was quoted in the row before, so this also shows that the quoted marks are set anew
    // for each row.
    EXPECT_FALSE(reader->quoted(1));
    EXPECT_EQ(reader->text(), "3,4");
    EXPECT_EQ(reader->Where(), "t.csv:3");
    EXPECT_FALSE(reader->Next());
}

/// A file's reader takes a line far longer than one read, up to the longest it allows.
TEST(CsvReader, LongLinesOfAFile) {
    // 700 KiB, below the limit of 1 MiB. A changing letter at each 997th byte makes a piece that
    // is lost, doubled or put in the wrong place show up in the comparison, which a run of equal
    // characters would hide.
    std::string longField(700 << 10, 'x');
    for (std::size_t i = 0; i < longField.size(); i += 997) longField[i] = static_cast<char>('a' + i % 26);
    const std::string path = test::WriteTempFile("long.csv", "a,b\n1," + longField + "\n\"q\n" + longField + "\",2\n3,4\n");
    CsvReader rows(path, "a test file", kPlain);
    Rows read;
    while (rows.Next()) read.emplace_back(rows.fields().begin(), rows.fields().end());
    // Compared inside EXPECT_TRUE, so a failure prints the short note and not the fields of 700
    // KiB.
    EXPECT_TRUE(read == (Rows{{"a", "b"}, {"1", longField}, {"q\n" + longField, "2"}, {"3", "4"}})) << "the long fields as written";
    EXPECT_EQ(rows.line(), 5);
    const std::string tooLong = test::WriteTempFile("too-long.csv", "a\n" + std::string((1 << 20) + 1, 'x') + "\nb\n");
    CsvReader refused(tooLong, "a test file", kPlain);
    EXPECT_EQ(test::MessageOf<InputError>([&] {
                  while (refused.Next()) {
                  }
              }),
              tooLong + ":2: expected lines of at most 1 MiB");
}

/// A part of a file reads its own lines only, numbered from the part's first.
TEST(CsvReader, APartOfAFileReadsItsOwnRows) {
    const std::string text = "h\n\"a\nb\",1\nc,2\n";
    const std::string path = test::WriteTempFile("part.csv", text);
    // The part must begin at the start of a row. Here that is byte 10, after the quoted field with
    // its line break, and the part is 4 bytes long.
    const long long from = static_cast<long long>(text.find("c,2"));
    CsvReader part(path, "a test file", kPlain, from, static_cast<long long>(text.size()) - from);
    ASSERT_TRUE(part.Next());
    EXPECT_EQ(std::vector<std::string>(part.fields().begin(), part.fields().end()), (std::vector<std::string>{"c", "2"}));
    EXPECT_EQ(part.line(), 1);
    // Unlike line(), which starts at 1 in the part, offset() counts from the start of the file: 14
    // after the only row, not 4.
    EXPECT_EQ(part.offset(), static_cast<long long>(text.size()));
    EXPECT_FALSE(part.Next());
}

} // namespace
} // namespace sonotouch
