#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

/// The candidate a mistyped `text` most likely meant, for a "did you mean" hint: the fewest
/// edits (insert, delete, replace, swap two neighbours; case ignored), and only within a few
/// edits of it, so an unrelated word gets no hint. Ties go to the earlier candidate.
std::optional<std::string> NearestName(const std::string& text, const std::vector<std::string>& candidates);

} // namespace sonotouch
