/*
 * Turns CSV records into checked trace rows, one at a time. The constructor takes the first record
 * as the header and keeps its cells from the third on as the column list, which sets the width and
 * the kind of every later cell. Next pulls one record, checks it against that list and the running
 * row count, and fills the caller's row. A record that breaks a rule is reported as an error and
 * not skipped, so the rows handed out are numbered from 0 without gaps.
 */
#include "report/TraceReader.h"

#include "platform/base/Errors.h"
#include "runtime/motion/CsvReader.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace sonotouch {

namespace {

// As the run writes it: quoted texts, no comments; an empty line is a row (of the wrong width).
constexpr CsvReader::Format kFormat{.emptyLines = CsvReader::EmptyLines::AreRows};

// An empty cell succeeds with NaN, so a caller that needs a real value must test for it. The whole
// text has to be consumed: "1.5" passes, while "1.5x" stops at the x and fails.
bool ParseNumber(std::string_view s, double& out) {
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

TraceReader::TraceReader(std::unique_ptr<CsvReader> rows) : m_rows(std::move(rows)) {
    CsvReader& r = *m_rows;
    if (!r.Next() || r.size() < 2 || r[0] != "frame" || r[1] != "time") {
        throw InputError(r.path() + ":1: expected a header starting frame,time");
    }
    for (std::size_t i = 2; i < r.size(); ++i) {
        // Text labels are the one text field of the trace (README "Outputs").
        m_columns.push_back({std::string(r[i]), r[i].ends_with(".text")});
    }
}

TraceReader::TraceReader(TraceReader&&) noexcept = default;
TraceReader& TraceReader::operator=(TraceReader&&) noexcept = default;
TraceReader::~TraceReader() = default;

TraceReader TraceReader::Open(const std::string& path) {
    return TraceReader(std::make_unique<CsvReader>(path, "a trace (trace.csv)", kFormat));
}

TraceReader TraceReader::FromText(std::string text, const std::string& name) {
    return TraceReader(CsvReader::FromText(name, std::move(text), kFormat));
}

int TraceReader::Find(const std::string& name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool TraceReader::Next(TraceRow& row) {
    CsvReader& r = *m_rows;
    if (!r.Next()) return false;
    const std::size_t width = m_columns.size() + 2;
    if (r.size() != width) r.Fail("expected " + std::to_string(width) + " cells as in the header, got " + std::to_string(r.size()));
    double frame = 0.0;
    double time = 0.0;
    const long long expected = m_frames;
    // The negated equality also refuses an empty cell, whose NaN equals nothing.
    if (!ParseNumber(r[0], frame) || !(frame == static_cast<double>(expected))) {
        r.Fail("frame: expected " + std::to_string(expected) + ", got \"" + std::string(r[0]) + "\"");
    }
    if (!ParseNumber(r[1], time) || !std::isfinite(time)) r.Fail("time: expected a number of seconds, got \"" + std::string(r[1]) + "\"");
    row.frame = expected;
    row.time = time;
    row.numbers.resize(m_columns.size());
    row.texts.resize(m_columns.size());
    // Cells 0 and 1 are frame and time, so cell i belongs to column i - 2.
    for (std::size_t i = 2; i < width; ++i) {
        const TraceColumn& c = m_columns[i - 2];
        if (c.isText) {
            row.numbers[i - 2] = std::numeric_limits<float>::quiet_NaN();
            row.texts[i - 2].assign(r[i]);
            continue;
        }
        double v = 0.0;
        // A float was written; anything beyond the float range is not one.
        if (r.quoted(i) || !ParseNumber(r[i], v) || (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())) {
            r.Fail(c.name + ": expected a number, got \"" + std::string(r[i]) + "\"");
        }
        row.numbers[i - 2] = static_cast<float>(v);
    }
    // Counted only once every cell has passed, since this count is also the frame number expected
    // of the next row.
    ++m_frames;
    return true;
}

} // namespace sonotouch
