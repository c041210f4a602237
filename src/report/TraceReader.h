#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sonotouch {

class CsvReader;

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
    TraceReader(TraceReader&&) noexcept;
    TraceReader& operator=(TraceReader&&) noexcept;
    ~TraceReader();
    /// The same over text in memory; `name` stands for the file in messages.
    static TraceReader FromText(std::string text, const std::string& name);

    const std::vector<TraceColumn>& Columns() const { return m_columns; }
    /// The index of the column called `name`; -1 when none is.
    int Find(const std::string& name) const;
    /// Reads the next row into `row` (its lists reused); false after the last.
    bool Next(TraceRow& row);
    /// Rows read so far.
    long long Rows() const { return m_frames; }

private:
    explicit TraceReader(std::unique_ptr<CsvReader> rows);

    std::unique_ptr<CsvReader> m_rows;
    std::vector<TraceColumn> m_columns;
    long long m_frames = 0;
};

} // namespace sonotouch
