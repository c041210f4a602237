// The baseline cube run as a user runs it: the shipped scene and demo motion, with its staying
// flags traced beside the sources and colours.
#include "core/BoneId.h"
#include "platform/hands/Bones.h"
#include "core/Colors.h"
#include "runtime/session/Runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

// Splits at every comma without regard to quotes, so a cell holding a comma would shift the
// columns after it. An empty cell at the very end of a line is dropped.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) out.push_back(cell);
    return out;
}

// gtest builds a new fixture for each test, so every test here makes its own complete run.
class BaselineCubeSceneTest : public ::testing::Test {
protected:
    // Writes a changed copy of the scene, runs it and loads the trace. If the ASSERT on the exit
    // code fails, gtest skips the test body but still calls TearDown, so the directory is removed
    // either way.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("sonotouch-cube-scene-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The shipped scene with its includes and motion named from here, plus the traced flags.
        json scene = json::parse(std::ifstream(kRoot / "scenes/Baseline_Cube.json"));
        // The copy lies in the temporary directory, so its paths are rebuilt from the source tree.
        // Every object needs an include string, since get throws on anything else.
        for (json& o : scene["objects"]) o["include"] = (kRoot / "scenes" / o["include"].get<std::string>()).string();
        scene["motion"] = (kRoot / "motions/demo.json").string();
        json trace = json::array();
        for (const char* hand : {"l", "r"}) {
            for (int i = 0; i < kBoneCount; ++i) trace.push_back("Cube.Baseline_Cube.m_isStaying_" + std::string(hand) + "[" + std::to_string(i) + "]");
        }
        trace.push_back("Cube.Baseline_Cube.pitch_trigger[1]");
        trace.push_back("Cube.Baseline_Cube.vertices[4]");
        // Replaces any trace list that the scene had.
        scene["trace"] = trace;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // RunScene opens it.
        std::ofstream(dir / "scene.json") << scene.dump();

        RunOptions o;
        o.scenePath = (dir / "scene.json").string();
        o.outDir = (dir / "out").string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        ASSERT_EQ(RunScene(o).exitCode, 0);

        std::ifstream in(dir / "out/trace.csv");
        std::string line;
        std::getline(in, line);
        const auto header = Split(line);
        for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
        while (std::getline(in, line)) rows.push_back(Split(line));
    }
    void TearDown() override { fs::remove_all(dir); }

    // A missing column records a failure and reads as 0, so the test carries on and can report
    // further mismatches.
    float Cell(const std::vector<std::string>& row, const std::string& name) {
        const auto it = column.find(name);
        EXPECT_NE(it, column.end()) << name;
        return it == column.end() ? 0.0f : std::stof(row.at(it->second));
    }
    // Sums the flags of one hand's bones; above zero means that at least one bone is inside.
    float Flags(const std::vector<std::string>& row, const char* hand) {
        float sum = 0.0f;
        for (int i = 0; i < kBoneCount; ++i) sum += Cell(row, "Cube.Baseline_Cube.m_isStaying_" + std::string(hand) + "[" + std::to_string(i) + "]");
        return sum;
    }
    glm::vec4 Colour(const std::vector<std::string>& row) {
        return {Cell(row, "Cube.r"), Cell(row, "Cube.g"), Cell(row, "Cube.b"), Cell(row, "Cube.a")};
    }

    fs::path dir;
    std::map<std::string, std::size_t> column;
    std::vector<std::vector<std::string>> rows;
};

TEST_F(BaselineCubeSceneTest, TonesFollowTheTracedFlagsAndTheCheckSilencesBoth) {
    // Fatal, because rows[0] is indexed further down.
    ASSERT_EQ(rows.size(), 810u);
    const HandPair<const char*> hands = {"l", "r"};
    const HandPair<const char*> tones = {"Audio/Audio_trigger_left.playing", "Audio/Audio_trigger_right.playing"};
    const HandPair<glm::vec4> handColour = {colors::kBlue, colors::kRed};
    HandPair<int> touchedFrames{};
    int checkFrames = 0;
    // Last frame's flag sums. They start at zero, so a hand already inside in the first frame
    // counts as entering.
    HandPair<float> before{};
    for (const auto& row : rows) {
        SCOPED_TRACE("frame " + row[0]);
        const bool check = Cell(row, "Audio/Audio_diagcheck.playing") == 1.0f;
        for (HandSide h : {kLeft, kRight}) {
            const float flags = Flags(row, hands[h]);
            // A tone never plays without a bone inside; after the check it may stay silent.
            if (Cell(row, tones[h]) == 1.0f) {
                EXPECT_GE(flags, 1.0f);
            }
            if (flags > 0.0f) ++touchedFrames[h];
            // The first bone in turns the cube to that hand's colour, unless the check holds.
            if (before[h] == 0.0f && flags > 0.0f && !check) {
                EXPECT_TRUE(ColorEquals(Colour(row), handColour[h]));
            }
            // Updated during the check as well, so a hand that entered then is not taken for a new
            // entry once the check ends.
            before[h] = flags;
        }
        if (check) {
            ++checkFrames;
            EXPECT_EQ(Cell(row, tones[kLeft]), 0.0f);
            EXPECT_EQ(Cell(row, tones[kRight]), 0.0f);
            EXPECT_TRUE(ColorEquals(Colour(row), colors::kYellow));
        }
        EXPECT_EQ(Cell(row, "Cube.Baseline_Cube.pitch_trigger[1]"), 569.0f);
    }
    // The conditions inside the loop apply only to frames with a touch or the check, so these
    // counts prove that such frames occurred.
    EXPECT_GT(touchedFrames[kLeft], 0) << "the demo touches with each hand";
    EXPECT_GT(touchedFrames[kRight], 0);
    EXPECT_GT(checkFrames, 0) << "the demo holds the diagonal check";
    // Corner 4 is the (+, +, +) corner of the 0.2 m cube at (0, 1.1, 0.4).
    EXPECT_FLOAT_EQ(Cell(rows[0], "Cube.Baseline_Cube.vertices[4].y"), 1.2f);
}

// Reads the scene.json that the run wrote to its output folder, not the input of the same name one
// level up.
TEST_F(BaselineCubeSceneTest, SceneJsonShowsTheComputedState) {
    const json dump = json::parse(std::ifstream(dir / "out/scene.json"));
    // Points into dump, so both loops must iterate by reference; a copied element would leave it
    // dangling.
    const json* state = nullptr;
    for (const json& o : dump["objects"]) {
        if (o["name"] != "Cube") continue;
        for (const json& c : o["components"]) {
            if (c["type"] == "Baseline_Cube") state = &c["state"];
        }
    }
    // Fatal, as the pointer is dereferenced below.
    ASSERT_NE(state, nullptr);
    EXPECT_EQ((*state)["m_isStaying_l"].size(), 24u);
    EXPECT_EQ((*state)["vertices"].size(), 8u);
    // The brackets are part of the key: this element is stored under its own name, whereas
    // vertices is a single array.
    EXPECT_EQ((*state)["pitch_trigger[0]"], 440.0);
    EXPECT_EQ((*state)["samplerate"], 44100);
    EXPECT_EQ((*state)["position_left"], 0) << "nothing has been rendered at scene start";
}

} // namespace
} // namespace sonotouch
