/*
 * Loads a whole trace into memory, stored by column. Read fetches the file's bytes and hands them
 * to Parse, which walks them with a small CSV reader: the first record sets the columns and the
 * width, and each later one adds a frame, a time and one value to every column. The lists
 * therefore stay equally long, and an index into one is the frame number in all of them. The first
 * record that breaks a rule throws, and the partly filled table is dropped with it.
 */
#include "report/TraceTable.h"

#include "platform/Errors.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace sonotouch {

namespace {

// The size test comes first because the subtraction would wrap around for a string shorter than
// the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// Walks CSV records: fields split by commas, quoted fields with "" for a quote and line
/// breaks inside. Counts lines for messages.
class CsvReader {
public:
    // Keeps references to both strings and copies neither, so they must outlive the reader.
    CsvReader(const std::string& text, const std::string& name) : m_text(text), m_name(name) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    int Line() const { return m_line; }

    /// The next record's fields (the record's first line in `line`).
    void Next(std::vector<std::string>& fields, std::vector<bool>& quoted, int& line) {
        fields.clear();
        quoted.clear();
        // Remembers where the record starts, as m_line moves on when a quoted field spans several
        // lines; errors name this first line.
        line = m_line;
        std::string field;
        bool isQuoted = false;
        while (true) {
            // A quote opens a quoted field only as its first character; in ab"c it is kept as
            // plain text.
            if (m_pos < m_text.size() && m_text[m_pos] == '"' && field.empty() && !isQuoted) {
                isQuoted = true;
                ++m_pos;
                while (true) {
                    if (m_pos >= m_text.size()) {
                        throw InputError(m_name + ":" + std::to_string(line) + ": expected a closing quote");
                    }
                    const char c = m_text[m_pos++];
                    if (c == '"') {
                        // Two quotes in a row stand for one and the field goes on; a single one
                        // closes it. So "a""b" reads as a"b.
                        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                            field += '"';
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++m_line;
                    field += c;
                }
            }
            // The end of the text closes a record just as a line break does, so a last line
            // without one still counts. The two tests below take \r\n as a single break, which
            // keeps the line count right.
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n' || m_text[m_pos] == '\r') {
                fields.push_back(std::move(field));
                quoted.push_back(isQuoted);
                if (m_pos < m_text.size() && m_text[m_pos] == '\r') ++m_pos;
                if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
                ++m_line;
                return;
            }
            const char c = m_text[m_pos++];
            if (c == ',') {
                fields.push_back(std::move(field));
                quoted.push_back(isQuoted);
                // A moved-from string has no guaranteed content, so it is cleared before the next
                // field is built in it.
                field.clear();
                isQuoted = false;
            } else if (isQuoted) {
                throw InputError(m_name + ":" + std::to_string(line) + ": expected a comma or the end of the row after a quoted field");
            } else {
                field += c;
            }
        }
    }

private:
    const std::string& m_text;
    const std::string& m_name;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// Empty text succeeds with NaN, which lets missing list elements through; frame and time rule it
// out themselves. Trailing characters fail, because parsing has to stop exactly at the end of the
// text.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') return false;
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last;
}

} // namespace

// The result points into the table's own column list, so it must not be used after the table is
// gone. If a name occurs twice, the first column wins.
const TraceTable::Column* TraceTable::Find(const std::string& name) const {
    for (const Column& c : m_columns) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

TraceTable TraceTable::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the trace");
    std::ostringstream text;
    // An empty file leaves this text empty, and Parse then reports the missing header.
    text << in.rdbuf();
    if (in.bad()) throw InputError(path + ": cannot read the trace");
    return Parse(text.str(), path);
}

TraceTable TraceTable::Parse(const std::string& text, const std::string& name) {
    TraceTable t;
    CsvReader reader(text, name);
    std::vector<std::string> fields;
    std::vector<bool> quoted;
    int line = 0;
    if (reader.AtEnd()) throw InputError(name + ":1: expected a header starting frame,time");
    reader.Next(fields, quoted, line);
    if (fields.size() < 2 || fields[0] != "frame" || fields[1] != "time") {
        throw InputError(name + ":1: expected a header starting frame,time");
    }
    const std::size_t width = fields.size();
    for (std::size_t i = 2; i < width; ++i) {
        Column c;
        c.name = fields[i];
        // Text labels are the one text field of the trace (README "Outputs").
        c.isText = EndsWith(c.name, ".text");
        t.m_columns.push_back(std::move(c));
    }
    while (!reader.AtEnd()) {
        reader.Next(fields, quoted, line);
        // Text ending in two line breaks yields one last record with a single empty field, which
        // is let go here. An empty line further up fails the width check below, as a trace has at
        // least two cells per row.
        if (fields.size() == 1 && fields[0].empty() && reader.AtEnd()) break; // a final empty line
        if (fields.size() != width) {
            throw InputError(name + ":" + std::to_string(line) + ": expected " + std::to_string(width) + " cells as in the header, got " +
                             std::to_string(fields.size()));
        }
        double frame = 0.0;
        double time = 0.0;
        // The number of rows stored so far is the next frame's number: after frames 0, 1 and 2 it
        // is 3.
        const long long expected = static_cast<long long>(t.m_frames.size());
        if (!ParseNumber(fields[0], frame) || !(frame == static_cast<double>(expected))) {
            throw InputError(name + ":" + std::to_string(line) + ": frame: expected " + std::to_string(expected) + ", got \"" + fields[0] + "\"");
        }
        if (!ParseNumber(fields[1], time) || !std::isfinite(time)) {
            throw InputError(name + ":" + std::to_string(line) + ": time: expected a number of seconds, got \"" + fields[1] + "\"");
        }
        t.m_frames.push_back(expected);
        t.m_times.push_back(time);
        for (std::size_t i = 2; i < width; ++i) {
            Column& c = t.m_columns[i - 2];
            if (c.isText) {
                // Moving the text out is fine because Next clears the fields before it fills them
                // again.
                c.texts.push_back(std::move(fields[i]));
                continue;
            }
            double v = 0.0;
            // A float was written; anything beyond the float range is not one.
            if (quoted[i] || !ParseNumber(fields[i], v) || (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())) {
                throw InputError(name + ":" + std::to_string(line) + ": " + c.name + ": expected a number, got \"" + fields[i] + "\"");
            }
            c.numbers.push_back(static_cast<float>(v));
        }
    }
    return t;
}

} // namespace sonotouch
