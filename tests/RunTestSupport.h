#pragma once

// Helpers of the run and output tests: a fresh folder per test, whole-file reads, probes.

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/StateVisitor.h"
#include "platform/scene/Scene.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch::test {

namespace fs = std::filesystem;

inline void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

/// A fresh folder per test (and per process: several build folders may test at once),
/// removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / (std::string("sonotouch-") + info->test_suite_name() + "-" + info->name() +
                                              "-" + std::to_string(::getpid()));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    fs::path operator/(const std::string& s) const { return m_path / s; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

/// The exit code InSmallFileSystem gives when the machine does not let it mount one.
constexpr int kNoSmallFileSystem = 77;

/// Runs `body` in a child process that sees a fresh tmpfs of `bytes` at `at` (an empty
/// folder), so that a disk runs truly full: a write that needs one more page fails with
/// ENOSPC, after a short write when it crossed into that page. The mount lives in the child's
/// own mount namespace (as root, or as the user of a user namespace) and goes with it; the
/// rest of the tree is shared, so `body` copies out what the test should see. Returns the
/// body's exit code, or kNoSmallFileSystem when no namespace or mount is permitted here.
inline int InSmallFileSystem(const fs::path& at, long long bytes, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        auto put = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            return static_cast<bool>(out.flush());
        };
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWNS) != 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
                !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                _exit(kNoSmallFileSystem);
            }
        }
        // Private first, or the tmpfs would show in the mount namespace the tests run in.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0) {
            _exit(kNoSmallFileSystem);
        }
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Lines of a text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

/// A behaviour with one computed state of every kind StateVisitor knows; its frames change
/// them the way explorers do, and it can log, fail or shrink its lists on cue.
class StateProbe : public ComponentOf<StateProbe, Behaviour> {
public:
    static constexpr const char* kTypeName = "StateProbe";
    float level = 0.25f;
    int count = 0;
    bool touching = false;
    std::atomic<std::int32_t> counter{7};
    std::atomic<float> pitch{440.0f};
    glm::vec3 tip{1.0f, 2.0f, 3.0f};
    std::vector<float> distances{0.5f, 1.5f, 2.5f};
    std::vector<int> ids{10, 20};
    std::vector<glm::vec3> corners{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};

    // Settings (not state): what the frames do.
    int shrinkAt = -1;     // frame that empties the lists
    bool logEachFrame = false;
    bool failEachFrame = false;
    int breakAt = -1; // frame that throws what the engine does not catch (our own bug)
    std::atomic<int>* stopFlag = nullptr; // set to SIGTERM at frame `stopAt`
    int stopAt = -1;

    StateProbe() = default;
    StateProbe(const StateProbe& o) : ComponentOf(o), shrinkAt(o.shrinkAt), logEachFrame(o.logEachFrame) {}

    void Reflect(FieldVisitor& v) override {
        v.Field("shrinkAt", shrinkAt);
        v.Field("logEachFrame", logEachFrame);
        v.Field("failEachFrame", failEachFrame);
    }
    void ReflectState(StateVisitor& v) override {
        v.State("level", level);
        v.State("count", count);
        v.State("touching", touching);
        v.State("counter", counter);
        v.State("pitch", pitch);
        v.State("tip", tip);
        v.State("distances", distances);
        v.State("ids", ids);
        v.State("corners", corners);
    }
    void Update() override {
        ++count;
        level += 0.5f;
        touching = count % 2 == 0;
        counter.fetch_add(1, std::memory_order_relaxed);
        tip.y = static_cast<float>(count);
        if (!distances.empty()) distances[0] = static_cast<float>(count) * 0.1f;
        if (count - 1 == shrinkAt) {
            distances.clear();
            ids.clear();
            corners.clear();
        }
        if (logEachFrame) scene().log().Log("frame " + std::to_string(count - 1) + " of the probe");
        if (stopFlag != nullptr && count - 1 == stopAt) stopFlag->store(15);
        if (count - 1 == breakAt) throw 42;
        if (failEachFrame) throw std::runtime_error("the probe fails on purpose");
    }
};

} // namespace sonotouch::test
