#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sonotouch {

/// trace.csv read back: one entry per column, one value per frame. Numbers are kept as the
/// floats they were written from (`%.9g` of a float reads back exactly); a text column keeps
/// its texts. An empty cell (a list element missing in that frame) reads as NaN.
class TraceTable {
public:
    struct Column {
        std::string name;
        bool isText = false;
        std::vector<float> numbers;     // numeric columns
        std::vector<std::string> texts; // text columns
    };

    /// Reads `path`; InputError naming the file and line when it is not a trace (header
    /// `frame,time,...`, every row as wide as the header, frames 0, 1, 2, ... in order).
    static TraceTable Read(const std::string& path);
    /// The same from text already in memory; `name` stands for the file in messages.
    static TraceTable Parse(const std::string& text, const std::string& name);

    std::size_t Rows() const { return m_frames.size(); }
    const std::vector<Column>& Columns() const { return m_columns; }
    /// nullptr when no column has that name.
    const Column* Find(const std::string& name) const;
    /// The frame's time as the run wrote it (seconds).
    const std::vector<double>& Times() const { return m_times; }

private:
    std::vector<long long> m_frames;
    std::vector<double> m_times;
    std::vector<Column> m_columns; // without frame and time
};

} // namespace sonotouch
