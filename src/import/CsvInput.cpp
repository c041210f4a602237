/*
 * Reads CSV rows whose columns are requested by name and addressed by their index in that request.
 * The constructor consumes the header and maps each requested index to a position in the row; Next
 * then advances, and Field, Number and Point read the current row through that map. Failures go
 * through Fail or FailRow, which do not return.
 */
#include "import/CsvInput.h"

#include "platform/base/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sonotouch {

namespace {

constexpr CsvReader::Format kFormat{.comments = CsvReader::Comments::Anywhere};

} // namespace

CsvInput::CsvInput(const std::string& path, std::string_view what, const std::vector<std::string>& columns,
                   const std::vector<std::string>& optional)
    : m_rows(path, what, kFormat), m_names(columns) {
    if (!m_rows.Next()) throw InputError(path + ": expected a header row naming the columns of " + std::string(what));
    const std::vector<std::string_view>& header = m_rows.fields();
    m_headerCount = header.size();
    for (const std::string& name : columns) {
        // header.size() stands for not found, which also exposes a second match. Repeated names
        // are rejected only for requested columns.
        std::size_t at = header.size();
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) {
                if (at != header.size()) m_rows.Fail("expected each column once (\"" + name + "\" twice)");
                at = i;
            }
        }
        if (at == header.size()) {
            if (std::find(optional.begin(), optional.end(), name) != optional.end()) {
                // The placeholder keeps m_columnOf in step with m_names: requesting t, hand, x
                // with hand optional from the header "x,t" gives 1, kAbsent, 0.
                m_columnOf.push_back(kAbsent);
                continue;
            }
            m_rows.Fail("expected a column \"" + name + "\" in the header of " + std::string(what));
        }
        m_columnOf.push_back(at);
    }
}

bool CsvInput::Next() {
    if (!m_rows.Next()) return false;
    // Rejecting short and long rows here keeps every mapped position within the row when Field
    // looks it up.
    if (m_rows.size() != m_headerCount) {
        FailRow("as many fields as the header has columns (" + std::to_string(m_headerCount) + "), got " + std::to_string(m_rows.size()));
    }
    return true;
}

std::string_view CsvInput::Field(std::size_t index) const {
    const std::size_t at = m_columnOf.at(index);
    return at == kAbsent ? std::string_view{} : m_rows.fields().at(at);
}

void CsvInput::Fail(std::size_t index, std::string_view expected) const {
    m_rows.Fail(m_names.at(index) + ": expected " + std::string(expected) + ", got " + QuotedField(Field(index)));
}

void CsvInput::FailRow(std::string_view expected) const { m_rows.Fail("expected " + std::string(expected)); }

double CsvInput::Number(std::size_t index, double min, double max, std::string_view expected) const {
    const std::string_view f = Field(index);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    // The end check refuses trailing text such as "1.5m". from_chars accepts "nan", which would
    // pass both range comparisons, hence the isfinite test.
    if (f.empty() || ec != std::errc() || end != f.data() + f.size() || !std::isfinite(v) || v < min || v > max) Fail(index, expected);
    return v;
}

glm::vec3 CsvInput::Point(std::size_t index, double limit, std::string_view whenEmpty) const {
    glm::vec3 p;
    for (int a = 0; a < 3; ++a) {
        // Consecutive in the requested order, not in the file: index 4 reads requested columns 4,
        // 5 and 6 wherever the header puts them.
        const std::size_t column = index + static_cast<std::size_t>(a);
        // Tested before Number, which would otherwise report an empty field with the coordinate
        // range message instead of whenEmpty.
        if (Field(column).empty()) Fail(column, whenEmpty);
        p[a] = static_cast<float>(Number(column, -limit, limit, "a number within the coordinate range"));
    }
    return p;
}

} // namespace sonotouch
