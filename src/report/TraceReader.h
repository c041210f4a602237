#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

/// A column of trace.csv (without frame and time).
struct TraceColumn {
    std::string name;
    bool isText = false; // a text label's `.text`; every other column holds numbers
};

/// One row of trace.csv. Numbers are kept as the floats they were written from (`%.9g` of a
/// float reads back exactly); an empty cell (a list element missing in that frame) reads as
/// NaN. Both lists are indexed by column: a text column's number is NaN, a number column's
/// text empty.
struct TraceRow {
    long long frame = 0;
    double time = 0.0; // seconds, as the run wrote it
    std::vector<float> numbers;
    std::vector<std::string> texts;
};

/// trace.csv read row by row, so that a run of any length is read in the same memory.
class TraceReader {
public:
    /// Opens `path` and reads its header; InputError naming the file and line when it is not a
    /// trace (header `frame,time,...`, every row as wide as the header, frames 0, 1, 2, ... in
    /// order), here or at the row that breaks it.
    static TraceReader Open(const std::string& path);
    /// The same over text in memory; `name` stands for the file in messages.
    static TraceReader FromText(std::string text, const std::string& name);

    const std::vector<TraceColumn>& Columns() const { return m_columns; }
    /// The index of the column called `name`; -1 when none is.
    int Find(const std::string& name) const;
    /// Reads the next row into `row` (its lists reused); false after the last.
    bool Next(TraceRow& row);
    /// Rows read so far.
    long long Rows() const { return m_rows; }

private:
    TraceReader(std::unique_ptr<std::istream> in, std::string name);
    int Peek();
    int Get();
    bool Fill();
    /// The next CSV record's fields (quoted fields with "" for a quote and line breaks inside);
    /// `line` gets the record's first line.
    void NextRecord(long long& line);

    std::unique_ptr<std::istream> m_in;
    std::string m_name;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    long long m_line = 1;
    std::vector<std::string> m_fields;
    std::vector<bool> m_quoted;
    std::vector<TraceColumn> m_columns;
    long long m_rows = 0;
};

} // namespace sonotouch
