#pragma once
// What the whole-run benchmarks share: a long motion made of a shipped one, and the program
// started as a user starts it.
#include "runtime/session/RunSession.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

/// The JSON motion `motionFile` repeated back to back until `seconds` are filled.
inline std::string RepeatedMotion(const std::string& motionFile, double seconds) {
    std::ifstream in(motionFile);
    const nlohmann::json m = nlohmann::json::parse(in);
    const double length = m["duration"].get<double>();
    nlohmann::json out = {{"duration", seconds}, {"left", nlohmann::json::array()}, {"right", nlohmann::json::array()},
                          {"events", nlohmann::json::array()}};
    for (double offset = 0.0; offset < seconds; offset += length) {
        for (const char* part : {"left", "right", "events"}) {
            if (!m.contains(part)) continue;
            for (nlohmann::json k : m[part]) {
                k["t"] = k["t"].get<double>() + offset;
                out[part].push_back(k);
            }
        }
    }
    return out.dump();
}

/// Writes RepeatedMotion to `path`; returns the path.
inline std::string WriteRepeatedMotion(const std::string& motionFile, double seconds, const std::string& path) {
    std::ofstream(path) << RepeatedMotion(motionFile, seconds);
    return path;
}

/// Runs `exe` with `args` (fork, exec, wait; stderr to /dev/null). Returns whether it exited
/// with 0; `usage` gets the child's resource use.
inline bool RunProgram(const std::string& exe, const std::vector<std::string>& args, rusage* usage = nullptr) {
    std::vector<const char*> argv = {exe.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execv(exe.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    rusage ignored{};
    wait4(pid, &status, 0, usage != nullptr ? usage : &ignored);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A whole-process benchmark loop: `exe` with `args` once per iteration; the real-time factor
/// for `seconds` of timeline per run.
inline void WholeProcess(benchmark::State& state, const std::string& exe, const std::vector<std::string>& args, double seconds) {
    for (auto _ : state) {
        if (!RunProgram(exe, args)) state.SkipWithError("the run failed");
    }
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// The frames of a run alone: opening and finishing the session are left out of the time;
/// `frame_us` is the time per frame.
inline void FramesOnly(benchmark::State& state, const sonotouch::RunOptions& o) {
    long long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sonotouch::RunSession session(o);
        session.Open();
        state.ResumeTiming();
        while (!session.done()) session.Step();
        frames += session.frames();
        state.PauseTiming();
        session.Finish();
        state.ResumeTiming();
    }
    state.counters["frame_us"] = benchmark::Counter(static_cast<double>(frames) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace bench
