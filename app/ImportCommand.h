#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sonotouch {

/// Adds `import FILE --format leap|openxr|csv --out MOTION` (docs/import.md). When chosen,
/// its callback sets `action`; the action returns 0, or lets InputError / OutputError through
/// for main to report (exit codes 2 and 3).
void RegisterImportCommand(CLI::App& app, std::function<int()>& action, const std::vector<std::string>& command);

} // namespace sonotouch
