#pragma once

#include <string>

namespace sonotouch {

/// SHA-256 of a file's bytes as 64 lowercase hex digits (GNU Nettle does the
/// hashing). InputError naming the file when it cannot be read.
std::string Sha256OfFile(const std::string& path);

} // namespace sonotouch
