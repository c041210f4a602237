#pragma once

#include <string>

namespace sonotouch {

/// Where scenes/, motions/ and assets/ live: $SONOTOUCH_DATA, else beside the executable
/// (the build folder's parent or the install's share folder), else the working folder.
std::string DataDir();

} // namespace sonotouch
