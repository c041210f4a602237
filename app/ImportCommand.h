#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sonotouch {

struct ImportOptions;

/// The options that say how hand joints become world bones, shared by `import` and `live`:
/// --units, --min-confidence, --pinch-distance, --place, --place-at, --transform.
struct MappingArgs {
    std::string units, minConfidence = "0.5", pinchDistance = "0.02", place, placeAt, transform;
};
/// `whose` names what is placed in the help ("the recording's").
void AddMappingOptions(CLI::App* cmd, MappingArgs& args, const std::string& whose);
/// Parses them into `options`; InputError naming the option.
void ApplyMappingOptions(const CLI::App& cmd, const MappingArgs& args, ImportOptions& options);

/// Adds `import FILE --format leap|openxr|webxr|csv --out MOTION` (docs/import.md). When chosen,
/// its callback sets `action`; the action returns 0, or lets InputError / OutputError through
/// for main to report (exit codes 2 and 3).
void RegisterImportCommand(CLI::App& app, std::function<int()>& action, const std::vector<std::string>& command);

} // namespace sonotouch
