/*
 * Turns the lines of a LineReader into CSV or TSV rows. Next passes over empty lines and comments
 * as the format says, then takes one of two paths. A row holding a quote character goes at once
 * through ReadQuoted, which copies its fields out and may pull in more lines; another row stays a
 * view of the reader's buffer until fields or quoted first has Split cut it. Both paths leave
 * their result in m_fields and m_quoted and set m_split. The next call to Next overwrites the
 * storage beneath those views.
 */
#include "runtime/motion/CsvReader.h"

#include "platform/base/Errors.h"

#include <cstring>

namespace sonotouch {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string SeparatorName(char separator) {
    if (separator == ',') return "a comma";
    if (separator == '\t') return "a tab";
    return std::string("'") + separator + "'";
}

} // namespace

std::string QuotedField(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string q = "\"";
    q.append(field.substr(0, kShown));
    if (field.size() > kShown) q.append("…");
    q.push_back('"');
    return q;
}

CsvReader::CsvReader(std::unique_ptr<LineReader> lines, Format format, bool atFileStart)
    : m_lines(std::move(lines)), m_format(format), m_atFileStart(atFileStart) {}

CsvReader::CsvReader(std::string path, std::string_view what, Format format, LineReader::Hash hash)
    : CsvReader(std::make_unique<LineReader>(std::move(path), what, hash), format, true) {}

// A part that begins at byte 0 may still lead with a byte-order mark; in a later part the same
// bytes would be data, although its first line is numbered 1 too.
CsvReader::CsvReader(std::string path, std::string_view what, Format format, long long offset, long long length)
    : CsvReader(std::make_unique<LineReader>(std::move(path), what, offset, length), format, offset == 0) {}

std::unique_ptr<CsvReader> CsvReader::FromText(std::string name, std::string text, Format format) {
    return std::unique_ptr<CsvReader>(
        new CsvReader(std::make_unique<LineReader>(std::move(name), std::move(text), LineReader::InMemory{}), format, true));
}

CsvReader::~CsvReader() = default;

void CsvReader::Fail(const std::string& message) const { throw InputError(Where() + ": " + message); }

bool CsvReader::Next() {
    std::string_view line;
    for (;;) {
        if (!m_lines->Next(line)) return false;
        if (m_atFileStart && m_lines->line() == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        if (line.empty()) {
            if (m_format.emptyLines == EmptyLines::Skip) continue;
            // With AreRows, "a\n\n" gives one row and "a\n\nb" gives three. AtEnd may move or
            // replace the buffer under line, so ask it only for an empty line, which has no bytes
            // to lose.
            if (m_lines->AtEnd()) return false;
        }
        const bool comments = m_format.comments == Comments::Anywhere || (m_format.comments == Comments::BeforeFirstRow && m_rows == 0);
        if (comments && !line.empty() && line.front() == '#') {
            if (m_comments) m_comments(line);
            continue;
        }
        break;
    }
    // Taken before ReadQuoted pulls in further lines, so that Fail names the row's first line.
    m_rowLine = m_lines->line();
    ++m_rows;
    if (m_format.quotes == Quotes::Rfc4180 && std::memchr(line.data(), '"', line.size()) != nullptr) {
        ReadQuoted(line);
    } else {
        m_text = line;
        m_split = false;
    }
    return true;
}

// Walks the row one character at a time. For a,"b,""c" it gathers ab,"c in m_unquoted with the
// spans [0, 1) and [1, 5), so the fields are a and b,"c. One flag goes into m_quoted per field,
// when the field's first character is seen.
void CsvReader::ReadQuoted(std::string_view first) {
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    const char sep = m_format.separator;
    // A copy, because reading the next line may overwrite the buffer that first points into.
    m_quotedText.assign(first);
    m_unquoted.clear();
    m_spans.clear();
    m_quoted.clear();
    State state = State::FieldStart;
    std::size_t fieldStart = 0;
    auto endField = [&] {
        // Offsets rather than views: m_unquoted may reallocate while it grows, so the views are
        // made once the row is complete.
        m_spans.emplace_back(fieldStart, m_unquoted.size());
        fieldStart = m_unquoted.size();
    };
    std::size_t scanned = 0; // of m_quotedText
    for (;;) {
        for (; scanned < m_quotedText.size(); ++scanned) {
            const char c = m_quotedText[scanned];
            switch (state) {
            case State::FieldStart:
                if (c == '"') {
                    state = State::Quoted;
                    m_quoted.push_back(true);
                    continue;
                }
                m_quoted.push_back(false);
                if (c == sep) {
                    endField();
                    continue;
                }
                state = State::Unquoted;
                m_unquoted.push_back(c);
                break;
            case State::Unquoted:
                if (c == sep) {
                    endField();
                    state = State::FieldStart;
                } else {
                    m_unquoted.push_back(c);
                }
                break;
            case State::Quoted:
                if (c == '"') {
                    state = State::QuoteInQuoted;
                } else {
                    m_unquoted.push_back(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {
                    m_unquoted.push_back('"');
                    state = State::Quoted;
                } else if (c == sep) {
                    endField();
                    state = State::FieldStart;
                } else {
                    Fail("expected " + SeparatorName(sep) + " or the end of the row after a quoted field");
                }
                break;
            }
        }
        // An open quote is the one state that carries a row past its line; a quote just seen in a
        // quoted field counts as the closing one here.
        if (state != State::Quoted) break;
        // The line break is the quoted field's: the row goes on on the next line.
        const std::string_view lineBreak = m_lines->endedInCrLf() ? "\r\n" : "\n";
        std::string_view next;
        if (!m_lines->Next(next)) Fail("expected a closing quote");
        if (m_quotedText.size() + lineBreak.size() + next.size() > LineReader::kMaxLine) {
            Fail("expected a closing quote within 1 MiB");
        }
        m_quotedText.append(lineBreak);
        m_quotedText.append(next);
        m_unquoted.append(lineBreak);
        // The break has already gone into m_unquoted, so the scan resumes at the first character
        // of the new line.
        scanned += lineBreak.size();
    }
    // After a trailing separator the last field is empty and has no flag yet: "a", gives two
    // fields, the second not quoted.
    if (state == State::FieldStart) m_quoted.push_back(false);
    endField();
    m_text = m_quotedText;
    m_fields.clear();
    for (const auto& [begin, end] : m_spans) m_fields.push_back(std::string_view(m_unquoted).substr(begin, end - begin));
    m_split = true;
}

// Cuts m_text at each separator, so a,,b gives three fields and an empty row gives one empty
// field. Const, as it only fills the mutable caches.
void CsvReader::Split() const {
    m_fields.clear();
    const char sep = m_format.separator;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = m_text.find(sep, start);
        if (at == std::string_view::npos) {
            m_fields.push_back(m_text.substr(start));
            break;
        }
        m_fields.push_back(m_text.substr(start, at - start));
        start = at + 1;
    }
    m_quoted.assign(m_fields.size(), false);
    m_split = true;
}

const std::vector<std::string_view>& CsvReader::fields() const {
    if (!m_split) Split();
    return m_fields;
}

bool CsvReader::quoted(std::size_t i) const {
    if (!m_split) Split();
    // An index past the row's last field throws std::out_of_range, unlike operator[], which does
    // not check.
    return m_quoted.at(i);
}

} // namespace sonotouch
