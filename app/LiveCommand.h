#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sonotouch {

/// Adds `live SCENE ...` and `send-osc MOTION --to HOST:PORT` (docs/live.md). `stop` is what
/// the signal handlers set once `installStop` ran; a live session ends there as complete.
void RegisterLiveCommands(CLI::App& app, std::function<int()>& action, const std::vector<std::string>& command,
                          const std::atomic<int>* stop, std::function<void()> installStop);

} // namespace sonotouch
