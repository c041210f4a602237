#pragma once

// Helpers of the run and output tests: a fresh folder per test, whole-file reads, probes.

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Scene.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sonotouch::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
