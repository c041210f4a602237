#pragma once

#include "runtime/motion/CsvReader.h"

#include <glm/glm.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// A CSV input with a header row: columns are found by name, in any order; other columns
/// are ignored. Empty lines and lines starting with '#' are passed over. Errors name the file,
/// the line and the column.
class CsvInput {
public:
    /// InputError when a column of `columns` is missing from the header (or the file has none);
    /// the columns `optional` names may be missing: their fields read as empty.
    CsvInput(const std::string& path, std::string_view what, const std::vector<std::string>& columns,
             const std::vector<std::string>& optional = {});

    /// The next row; false at the end. Empty lines are skipped.
    bool Next();
    /// The field of column `index` (an index into the constructor's `columns`); empty for an
    /// optional column the header lacks.
    std::string_view Field(std::size_t index) const;
    /// Whether the header has column `index`.
    bool Has(std::size_t index) const { return m_columnOf.at(index) != kAbsent; }
    /// A number in [min, max].
    double Number(std::size_t index, double min, double max, std::string_view expected) const;
    /// Three columns from `index` as a point, each a number within ±limit; an empty field
    /// fails with `whenEmpty` as what was expected.
    glm::vec3 Point(std::size_t index, double limit, std::string_view whenEmpty) const;
    [[noreturn]] void Fail(std::size_t index, std::string_view expected) const;
    [[noreturn]] void FailRow(std::string_view expected) const;
    /// "path:line".
    std::string Where() const { return m_rows.Where(); }

private:
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    CsvReader m_rows;
    std::vector<std::string> m_names;
    std::vector<std::size_t> m_columnOf; // index → position in the row
    std::size_t m_headerCount = 0;
};

} // namespace sonotouch
