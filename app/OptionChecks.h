#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace sonotouch {

/// Refuses an empty value: `--out ''` would otherwise mean the default folder, and a number
/// option would read it as 0. CLI11 names the option: `--out: expected a folder path, got ""`.
/// No description, so --help shows the option's type name alone.
inline CLI::Validator NonEmpty(const std::string& expected) {
    return CLI::Validator(
        [expected](std::string& value) { return value.empty() ? "expected " + expected + ", got \"\"" : std::string(); }, "");
}

} // namespace sonotouch
