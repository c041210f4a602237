#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// One child process: the program's arguments (without its name), where its stdout and stderr
/// go, and how long it may take.
struct ChildJob {
    std::vector<std::string> args;
    std::string logPath;
    double timeout = 600.0; // seconds
};

struct ChildOutcome {
    int exitCode = -1;     // when it exited
    int signal = 0;        // the signal that ended it (a crash, or the kill after a timeout)
    bool timedOut = false; // stopped by the pool: it ran past its timeout
    bool stopped = false;  // stopped by the pool: the caller asked it to stop
    bool notStarted = false;
    double seconds = 0.0;
};

/// Runs child processes of `program`, at most `parallel` at once, each in a process group of
/// its own (so that a crash or timeout takes none but it, and a timeout ends what it started),
/// argv as given, never through a shell. A child past its timeout, or every child once `stop`
/// holds a signal, gets SIGTERM (a run then closes its files) and SIGKILL 10 s later. A child
/// also gets SIGTERM when this process dies. Main thread only: `started`, `done` and `tick`
/// (about five times a second) are called on it.
class ChildPool {
public:
    ChildPool(std::string program, int parallel) : m_program(std::move(program)), m_parallel(parallel) {}

    /// Runs every job (in order of their start) and returns their outcomes by index. After a
    /// stop, the jobs not started are marked notStarted.
    std::vector<ChildOutcome> Run(const std::vector<ChildJob>& jobs, const std::atomic<int>* stop = nullptr);

    std::function<void(std::size_t job)> started;
    std::function<void(std::size_t job, const ChildOutcome&)> done;
    std::function<void(std::size_t running, std::size_t finished)> tick;

private:
    std::string m_program;
    int m_parallel;
};

/// This process's own executable (/proc/self/exe), for runs of the same build.
std::string OwnExecutable();

/// Runs `argv` (argv[0] looked up on PATH, no shell) to its end and returns its exit code (-1
/// when it could not start or a signal ended it) with what it wrote to stdout.
std::pair<int, std::string> RunAndCapture(const std::vector<std::string>& argv);

/// "SIGSEGV", "SIGKILL", … for a signal number.
std::string SignalText(int signal);

} // namespace sonotouch
