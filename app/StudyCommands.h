#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sonotouch {

/// Adds `study STUDY.json` and `compare MOTION --conditions A,B,C` (docs/studies.md). When
/// chosen, a callback sets `action`; `armStop` installs the stop handlers and gives the flag
/// they set. The action returns the study's exit code, or lets InputError / OutputError through.
void RegisterStudyCommands(CLI::App& app, std::function<int()>& action, std::function<const std::atomic<int>*()> armStop);

} // namespace sonotouch
