#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace sonotouch {

/// Adds the asset-baking subcommands `bake-sdf`, `features` and `cache-assets` to the CLI. When one is chosen,
/// its callback sets `action` to run it; the action returns 0, 2 after printing a message
/// naming the file and what was expected, or 3 after one naming the file it could not write
/// and why.
void RegisterBakeCommands(CLI::App& app, std::function<int()>& action);

} // namespace sonotouch
