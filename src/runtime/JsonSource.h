#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace sonotouch {

/// Reads and parses a JSON file. InputError "path:line:column: what was expected" on a
/// syntax error, "path: cannot read file" when missing.
nlohmann::json ReadJsonFile(const std::string& path);

/// Builds the message of a semantic error: "path: /json/pointer: expected …".
std::string JsonError(std::string_view file, std::string_view pointer, std::string_view expected);

} // namespace sonotouch
