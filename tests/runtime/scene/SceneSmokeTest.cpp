// Every shipped scene runs a second of its own motion with no component error it does not expect.
#include "runtime/scene/SceneLoader.h"
#include "runtime/session/Runner.h"

#include "ShippedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

const fs::path kScenes = fs::path(SONOTOUCH_SOURCE_DIR) / "scenes";

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

class SceneSmokeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SceneSmokeTest, RunsASecondWithOnlyTheErrorsItExpects) {
    const std::string scene = (kScenes / (GetParam() + ".json")).string();
    // Loaded here only for its description and expected errors; the run below is given the path,
    // not this object.
    const LoadedScene loaded = LoadSceneFile(scene, DefaultRegistry(), nullptr);
    EXPECT_FALSE(loaded.description.empty()) << "sonotouch list shows each scene with its description";

    const fs::path out = fs::temp_directory_path() / ("sonotouch-smoke-" + std::to_string(getpid()) + "-" + GetParam());
    // Process ids get reused, so a folder left by an earlier process could otherwise supply a
    // stale errors.log.
    fs::remove_all(out);
    RunOptions options;
    options.scenePath = scene;
    options.outDir = out.string();
    options.duration = 1.0;
    options.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    const RunResult result = RunScene(options);
    // Not an ASSERT, so after a failed exit the log is still read and its unexpected lines are
    // reported too.
    EXPECT_EQ(result.exitCode, 0);

    const std::vector<std::string> errors = Lines(out / "errors.log");
    for (const std::string& line : errors) {
        // An expected error matches as a substring, so one entry can account for several log
        // lines.
        const bool expected = std::any_of(loaded.expectedErrors.begin(), loaded.expectedErrors.end(),
                                          [&](const std::string& e) { return line.find(e) != std::string::npos; });
        EXPECT_TRUE(expected) << "unexpected component error: " << line;
    }
    // The reverse check: an expectation that no log line contains fails as well, so outdated
    // entries cannot linger in a scene.
    for (const std::string& e : loaded.expectedErrors) {
        const bool shown = std::any_of(errors.begin(), errors.end(), [&](const std::string& line) { return line.find(e) != std::string::npos; });
        EXPECT_TRUE(shown) << "the scene expects an error it did not show: " << e;
    }
    fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SceneSmokeTest, ::testing::ValuesIn(test::ShippedScenes()), [](const auto& p) {
    std::string name = p.param;
    // GoogleTest accepts only letters, digits and underscores here, and names must stay unique:
    // "a-b" and "a_b" would both become "a_b".
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
} // namespace sonotouch
