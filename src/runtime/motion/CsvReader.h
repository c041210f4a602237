#pragma once

#include "runtime/motion/LineReader.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonotouch {

/// A CSV or TSV file read row by row through a LineReader, so that a file of any size costs
/// the same memory. Lines end with "\n" or "\r\n"; a byte-order mark at the start of the file
/// is skipped (spreadsheets write one). With quotes, a field that starts with `"` is quoted
/// (RFC 4180): `""` stands for a quote, and separators and line breaks inside are the field's;
/// a quote inside an unquoted field is a character like any other. Errors name the file and the
/// row's first line. One thread at a time uses a reader.
class CsvReader {
public:
    enum class Quotes { Rfc4180, None };
    /// Which lines that start with '#' are comments, given to the comment sink and not rows.
    enum class Comments { None, BeforeFirstRow, Anywhere };
    /// Skip: empty lines are no rows. AreRows: an empty line is a row of one empty field, but
    /// for the file's last line (a text that ends in an empty line).
    enum class EmptyLines { Skip, AreRows };
    struct Format {
        char separator = ',';
        Quotes quotes = Quotes::Rfc4180;
        Comments comments = Comments::None;
        EmptyLines emptyLines = EmptyLines::Skip;
    };
    using CommentSink = std::function<void(std::string_view line)>;

    /// The file at `path`; InputError as LineReader's (`what` names what the file should be).
    CsvReader(std::string path, std::string_view what, Format format, LineReader::Hash hash = LineReader::Hash::None);
    /// Only the bytes [offset, offset + length) of the file, which start and end at a line's
    /// start; line numbers count from that part's first line.
    CsvReader(std::string path, std::string_view what, Format format, long long offset, long long length);
    /// Rows of `text` held in memory; `name` stands for the file in messages.
    static std::unique_ptr<CsvReader> FromText(std::string name, std::string text, Format format);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    /// Comment lines (the whole line, after a byte-order mark) go here as they are passed.
    void OnComment(CommentSink sink) { m_comments = std::move(sink); }

    /// Reads the next row; false at the end. InputError naming the row's first line for a
    /// quoted field left open or followed by more than a separator, or a line over
    /// LineReader::kMaxLine (a row with quoted line breaks is held to that size too).
    bool Next();
    /// The row's fields, valid until the next call to Next.
    const std::vector<std::string_view>& fields() const;
    std::size_t size() const { return fields().size(); }
    std::string_view operator[](std::size_t i) const { return fields()[i]; }
    /// Whether field `i` of the row was quoted.
    bool quoted(std::size_t i) const;
    /// The row as the file has it (lines joined by their breaks), for messages.
    std::string_view text() const { return m_text; }
    /// Rows read so far.
    long long rows() const { return m_rows; }

    /// The row's first line, from 1 (0 before the first row).
    long long line() const { return m_rowLine; }
    /// "path:line" of the row.
    std::string Where() const { return m_lines->path() + ":" + std::to_string(m_rowLine); }
    /// InputError "path:line: `message`".
    [[noreturn]] void Fail(const std::string& message) const;
    const std::string& path() const { return m_lines->path(); }
    /// Offset in the file just past the row Next gave last.
    long long offset() const { return m_lines->offset(); }
    /// LineReader::ReadThroughSha256 of the reader underneath.
    std::string ReadThroughSha256() { return m_lines->ReadThroughSha256(); }

private:
    CsvReader(std::unique_ptr<LineReader> lines, Format format, bool atFileStart);
    void ReadQuoted(std::string_view first);
    void Split() const;

    std::unique_ptr<LineReader> m_lines;
    Format m_format;
    bool m_atFileStart; // the first line read is the file's first (a byte-order mark may lead)
    CommentSink m_comments;
    long long m_rows = 0;
    long long m_rowLine = 0;
    std::string_view m_text;
    std::string m_quotedText; // the text of a row with quotes, which may span lines
    // Fields of a row with quotes are copied out (quotes undone); other rows are split when
    // first asked, each field a view of the line.
    std::string m_unquoted;
    std::vector<std::pair<std::size_t, std::size_t>> m_spans; // [begin, end) in m_unquoted
    mutable bool m_split = false;
    mutable std::vector<std::string_view> m_fields;
    mutable std::vector<bool> m_quoted;
};

/// A field as messages show it: in quotes, cut after 40 bytes ("…" then).
std::string QuotedField(std::string_view field);

} // namespace sonotouch
