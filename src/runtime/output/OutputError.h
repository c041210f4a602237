#pragma once

#include <stdexcept>
#include <string>

namespace sonotouch {

/// An output file could not be written (a full disk, no permission, a size limit). The
/// message names the file and the cause; the CLI exits with 3.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sonotouch
