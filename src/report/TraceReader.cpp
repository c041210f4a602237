#include "report/TraceReader.h"

#include "platform/base/Errors.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace sonotouch {

namespace {

constexpr std::size_t kBufferBytes = 1u << 16;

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

TraceReader::TraceReader(std::unique_ptr<std::istream> in, std::string name)
    : m_in(std::move(in)), m_name(std::move(name)), m_buffer(kBufferBytes) {
    long long line = 0;
    if (Peek() == EOF) throw InputError(m_name + ":1: expected a header starting frame,time");
    NextRecord(line);
    if (m_fields.size() < 2 || m_fields[0] != "frame" || m_fields[1] != "time") {
        throw InputError(m_name + ":1: expected a header starting frame,time");
    }
    for (std::size_t i = 2; i < m_fields.size(); ++i) {
        // Text labels are the one text field of the trace (README "Outputs").
        m_columns.push_back({m_fields[i], m_fields[i].ends_with(".text")});
    }
}

TraceReader TraceReader::Open(const std::string& path) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) throw InputError(path + ": cannot read the trace");
    return TraceReader(std::move(in), path);
}

TraceReader TraceReader::FromText(std::string text, const std::string& name) {
    return TraceReader(std::make_unique<std::istringstream>(std::move(text)), name);
}

int TraceReader::Find(const std::string& name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

bool TraceReader::Fill() {
    m_in->read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    if (m_in->bad()) throw InputError(m_name + ": cannot read the trace");
    m_pos = 0;
    m_end = static_cast<std::size_t>(m_in->gcount());
    return m_end > 0;
}

int TraceReader::Peek() {
    if (m_pos == m_end && !Fill()) return EOF;
    return static_cast<unsigned char>(m_buffer[m_pos]);
}

int TraceReader::Get() {
    const int c = Peek();
    if (c != EOF) ++m_pos;
    return c;
}

void TraceReader::NextRecord(long long& line) {
    m_fields.clear();
    m_quoted.clear();
    line = m_line;
    std::string field;
    bool isQuoted = false;
    while (true) {
        int c = Peek();
        if (c == '"' && field.empty() && !isQuoted) {
            isQuoted = true;
            Get();
            while (true) {
                const int q = Get();
                if (q == EOF) throw InputError(m_name + ":" + std::to_string(line) + ": expected a closing quote");
                if (q == '"') {
                    if (Peek() == '"') {
                        field += '"';
                        Get();
                        continue;
                    }
                    break;
                }
                if (q == '\n') ++m_line;
                field += static_cast<char>(q);
            }
            c = Peek();
        }
        if (c == EOF || c == '\n' || c == '\r') {
            m_fields.push_back(std::move(field));
            m_quoted.push_back(isQuoted);
            if (c == '\r') {
                Get();
                c = Peek();
            }
            if (c == '\n') Get();
            ++m_line;
            return;
        }
        Get();
        if (c == ',') {
            m_fields.push_back(std::move(field));
            m_quoted.push_back(isQuoted);
            field.clear();
            isQuoted = false;
        } else if (isQuoted) {
            throw InputError(m_name + ":" + std::to_string(line) + ": expected a comma or the end of the row after a quoted field");
        } else {
            field += static_cast<char>(c);
        }
    }
}

bool TraceReader::Next(TraceRow& row) {
    const std::size_t width = m_columns.size() + 2;
    long long line = 0;
    if (Peek() == EOF) return false;
    NextRecord(line);
    if (m_fields.size() == 1 && m_fields[0].empty() && Peek() == EOF) return false; // a final empty line
    if (m_fields.size() != width) {
        throw InputError(m_name + ":" + std::to_string(line) + ": expected " + std::to_string(width) + " cells as in the header, got " +
                         std::to_string(m_fields.size()));
    }
    double frame = 0.0;
    double time = 0.0;
    const long long expected = m_rows;
    if (!ParseNumber(m_fields[0], frame) || !(frame == static_cast<double>(expected))) {
        throw InputError(m_name + ":" + std::to_string(line) + ": frame: expected " + std::to_string(expected) + ", got \"" + m_fields[0] + "\"");
    }
    if (!ParseNumber(m_fields[1], time) || !std::isfinite(time)) {
        throw InputError(m_name + ":" + std::to_string(line) + ": time: expected a number of seconds, got \"" + m_fields[1] + "\"");
    }
    row.frame = expected;
    row.time = time;
    row.numbers.resize(m_columns.size());
    row.texts.resize(m_columns.size());
    for (std::size_t i = 2; i < width; ++i) {
        const TraceColumn& c = m_columns[i - 2];
        if (c.isText) {
            row.numbers[i - 2] = std::numeric_limits<float>::quiet_NaN();
            row.texts[i - 2] = std::move(m_fields[i]);
            continue;
        }
        double v = 0.0;
        // A float was written; anything beyond the float range is not one.
        if (m_quoted[i] || !ParseNumber(m_fields[i], v) || (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())) {
            throw InputError(m_name + ":" + std::to_string(line) + ": " + c.name + ": expected a number, got \"" + m_fields[i] + "\"");
        }
        row.numbers[i - 2] = static_cast<float>(v);
    }
    ++m_rows;
    return true;
}

} // namespace sonotouch
