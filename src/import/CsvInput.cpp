#include "import/CsvInput.h"

#include "platform/base/Errors.h"

#include <charconv>
#include <cmath>

namespace sonotouch {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void SplitInto(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

std::string Quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string q = "\"";
    q.append(s.substr(0, kShown));
    if (s.size() > kShown) q.append("…");
    q.push_back('"');
    return q;
}

} // namespace

CsvInput::CsvInput(const std::string& path, std::string_view what, const std::vector<std::string>& columns)
    : m_reader(path, what), m_names(columns) {
    std::string_view line;
    bool found = false;
    while (!found && m_reader.Next(line)) {
        // A byte-order mark, as some editors and spreadsheets write, as the JSON reader skips it.
        if (m_reader.line() == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        found = !line.empty() && line.front() != '#';
    }
    if (!found) throw InputError(path + ": expected a header row naming the columns of " + std::string(what));
    std::vector<std::string_view> header;
    SplitInto(line, header);
    m_headerCount = header.size();
    for (const std::string& name : columns) {
        std::size_t at = header.size();
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) {
                if (at != header.size()) throw InputError(m_reader.Where() + ": expected each column once (\"" + name + "\" twice)");
                at = i;
            }
        }
        if (at == header.size()) throw InputError(m_reader.Where() + ": expected a column \"" + name + "\" in the header of " + std::string(what));
        m_columnOf.push_back(at);
    }
}

bool CsvInput::Next() {
    std::string_view line;
    while (m_reader.Next(line)) {
        if (line.empty() || line.front() == '#') continue;
        SplitInto(line, m_fields);
        if (m_fields.size() != m_headerCount) {
            FailRow("as many fields as the header has columns (" + std::to_string(m_headerCount) + "), got " +
                    std::to_string(m_fields.size()));
        }
        return true;
    }
    return false;
}

std::string_view CsvInput::Field(std::size_t index) const { return m_fields.at(m_columnOf.at(index)); }

void CsvInput::Fail(std::size_t index, std::string_view expected) const {
    throw InputError(m_reader.Where() + ": " + m_names.at(index) + ": expected " + std::string(expected) + ", got " +
                     Quoted(Field(index)));
}

void CsvInput::FailRow(std::string_view expected) const { throw InputError(m_reader.Where() + ": expected " + std::string(expected)); }

double CsvInput::Number(std::size_t index, double min, double max, std::string_view expected) const {
    const std::string_view f = Field(index);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (f.empty() || ec != std::errc() || end != f.data() + f.size() || !std::isfinite(v) || v < min || v > max) Fail(index, expected);
    return v;
}

glm::vec3 CsvInput::Point(std::size_t index, double limit, std::string_view whenEmpty) const {
    glm::vec3 p;
    for (int a = 0; a < 3; ++a) {
        const std::size_t column = index + static_cast<std::size_t>(a);
        if (Field(column).empty()) Fail(column, whenEmpty);
        p[a] = static_cast<float>(Number(column, -limit, limit, "a number within the coordinate range"));
    }
    return p;
}

} // namespace sonotouch
