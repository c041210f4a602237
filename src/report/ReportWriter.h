#pragma once

#include <string>

namespace sonotouch {

/// Writes `dir`/report.html for the run in folder `dir` and returns its path. The page is
/// written under report.html.part and renamed, so the folder holds a whole page or none.
/// InputError when the folder holds no readable run; OutputError when the page cannot be
/// written.
std::string WriteReport(const std::string& dir);

} // namespace sonotouch
