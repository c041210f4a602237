// The collider-proximity and ray-parity conditions run as a user runs them: each shipped scene
// with its own motion, its sound read back from the trace.
#include "runtime/session/Runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// The macro must be defined at compile time; scenes are then found whatever directory the test
// starts in.
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

// Splits one CSV line at the commas outside double quotes, so a text cell may hold a comma. The
// quote marks stay in the cell: "a,b",c gives two cells, the first still quoted. The last cell is
// pushed after the loop, so a trailing comma yields an empty cell at the end.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    bool quoted = false;
    for (char ch : line) {
        if (ch == '"') quoted = !quoted;
        if (ch == ',' && !quoted) {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += ch;
        }
    }
    out.push_back(cell);
    return out;
}

/// One run of a shipped scene and its trace.
struct SceneRun {
    // Maps a header name to its index in each row.
    std::map<std::string, std::size_t> column;
    std::vector<std::vector<std::string>> rows;
    // Text of errors.log, empty if the run wrote no such file.
    std::string errors;

    // Runs the scene, loads the whole trace into memory and deletes the output. The exit code is
    // checked with EXPECT because gtest's ASSERT macros cannot be used in a constructor, so
    // reading goes on after a failed run.
    explicit SceneRun(const std::string& scene) {
        // The process id keeps parallel test processes apart, and the scene name keeps runs within
        // one process apart.
        const fs::path dir = fs::temp_directory_path() / ("sonotouch-mesh-scene-" + std::to_string(getpid()) + "-" + scene);
        fs::remove_all(dir);
        RunOptions o;
        o.scenePath = (kRoot / "scenes" / (scene + ".json")).string();
        o.outDir = dir.string();
        o.audio = false;
        // A fixed clock keeps the run independent of the time of day.
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        EXPECT_EQ(RunScene(o).exitCode, 0);
        std::ifstream in(dir / "trace.csv");
        std::string line;
        std::getline(in, line);
        const auto header = Split(line);
        for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
        while (std::getline(in, line)) rows.push_back(Split(line));
        std::stringstream e;
        e << std::ifstream(dir / "errors.log").rdbuf();
        errors = e.str();
        fs::remove_all(dir);
    }
    // Returns the raw cell. A row beyond the trace throws from at(), so a time passed through At
    // must lie within the run.
    const std::string& Text(std::size_t row, const std::string& name) const {
        // Static, because the function returns a reference that must outlive the call.
        static const std::string none;
        const auto it = column.find(name);
        EXPECT_NE(it, column.end()) << name;
        return it == column.end() ? none : rows.at(row).at(it->second);
    }
    // For numeric columns only: stof throws on text it cannot convert, which also ends the test
    // when the column is missing.
    float Cell(std::size_t row, const std::string& name) const { return std::stof(Text(row, name)); }
    /// Row of the frame at `t` seconds (90 fps).
    std::size_t At(float t) const { return static_cast<std::size_t>(std::lround(t * 90.0f)); }
    /// Whether some frame has the column above `value`.
    bool Ever(const std::string& name, float value = 0.0f) const {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (Cell(r, name) > value) return true;
        }
        return false;
    }
};

const std::string kGuideL = "Audio/Audio_distance_left_0529.volume";
const std::string kTouchL = "Audio/Audio_touch_left_0529.volume";
const std::string kGuideR = "Audio/Audio_distance_right_0529.volume";
const std::string kTouchR = "Audio/Audio_touch_right_0529.volume";

TEST(MeshScenes, BaselineMeshTouchesColoursAndPlaysCues) {
    const SceneRun run("Baseline_Mesh");
    EXPECT_EQ(run.errors, "");
    // At(2.0f) is row 180, from 2.0 * 90.
    EXPECT_NEAR(run.Cell(run.At(2.0f), kGuideL), 0.463f, 0.01f) << "guidance G while approaching";
    EXPECT_TRUE(run.Ever("Audio/Audio_edge_left_1.playing"));
    EXPECT_TRUE(run.Ever("Audio/Audio_corner_left_1.playing"));
    EXPECT_EQ(run.Cell(run.At(6.0f), kTouchL), 0.75f);
    EXPECT_EQ(run.Cell(run.At(5.6f), kTouchR), 0.75f);
    // Right hand touching alone: green; the material is the hulls' too.
    EXPECT_EQ(run.Cell(run.At(5.6f), "hammer/default.r"), 0.0f);
    EXPECT_EQ(run.Cell(run.At(5.6f), "hammer/default.g"), 1.0f);
    EXPECT_EQ(run.Cell(run.At(5.6f), "hammer/default.enabled"), 0.0f);
    // Red is what tells the two states apart: 0 in the green touch at 5.6 s, 1 in white. The green
    // channel is 1 in both.
    EXPECT_EQ(run.Cell(run.At(10.0f), "hammer/default.r"), 1.0f) << "white when both are away";
}

TEST(MeshScenes, BaselineMeshIncludedHasNoCues) {
    const SceneRun run("Baseline_Mesh_included");
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(run.Ever("Audio/Audio_edge_left_1.playing"));
    EXPECT_FALSE(run.Ever("Audio/Audio_corner_left_1.playing"));
    // Shows that the hand does touch at this moment; without it, the two checks for absent cues
    // would also pass if the hand never arrived.
    EXPECT_EQ(run.Cell(run.At(4.6f), kTouchL), 0.75f) << "where Baseline_Mesh plays the edge cue";
}

TEST(MeshScenes, ManualMeshTimesTheTrial) {
    const SceneRun run("Baseline_ManualMesh");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.Cell(run.At(6.0f), kTouchL), 0.75f);
    // Reads the last row, so the value is the one left at the end of the trial.
    EXPECT_FLOAT_EQ(run.Cell(run.rows.size() - 1, "hammer/default.Baseline_ManualMesh.deltatime"), 10.0f);
}

TEST(MeshScenes, RecordSoundTapsThenRubs) {
    const SceneRun run("Baseline_ManualMesh_record_sound");
    EXPECT_EQ(run.errors, "");
    // Zero stands for "not found yet", so a start in row 0 would not count as found.
    std::size_t tap = 0, rub = 0;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        if (tap == 0 && run.Cell(r, "Audio/woodTapR.starts") > 0) tap = r;
        if (rub == 0 && run.Cell(r, "Audio/woodRubR.starts") > 0) rub = r;
    }
    // Stops here if no tap was found, since the comparison with tap + 1 would then mean nothing.
    ASSERT_GT(tap, 0u);
    EXPECT_EQ(rub, tap + 1) << "the rub starts the frame after the tap";
    EXPECT_GT(run.Cell(run.At(2.0f), kGuideL), 0.4f) << "its guidance sources play on awake";
}

TEST(MeshScenes, TestMeshLinearGuidanceAndLostTrackingSound) {
    const SceneRun run("test_mesh");
    EXPECT_EQ(run.errors, "");
    const std::size_t r = run.At(2.0f);
    // Volume and distance come from the same row, so the linear rule is checked without fixing the
    // distance: 0.2 away must give 0.3.
    EXPECT_NEAR(run.Cell(r, kGuideL), 0.5f - run.Cell(r, "hammer/default.test_mesh.disToShape[0]"), 1e-6f);
    EXPECT_EQ(run.Cell(run.At(5.0f), kTouchL), 0.75f);
    EXPECT_EQ(run.Cell(run.At(6.0f), "Audio/Audio_hand_right.playing"), 0.0f);
    EXPECT_EQ(run.Cell(run.At(6.9f), "Audio/Audio_hand_right.playing"), 1.0f);
    EXPECT_EQ(run.Cell(run.At(6.9f), "Audio/Audio_hand_right.starts"), 1.0f) << "a start in every lost frame";
}

TEST(MeshScenes, MeshNocolliConstantGuidanceAndTouch) {
    for (const char* scene : {"Mesh_nocolli", "Mesh_nocolli_bunny"}) {
        SCOPED_TRACE(scene);
        const SceneRun run(scene);
        EXPECT_EQ(run.errors, "");
        // Read through Text because the label is not a number.
        EXPECT_EQ(run.Text(0, "Readouts/HighScore.text"), "HighScore: 0.000");
        bool touched = false;
        for (std::size_t r = 0; r < run.rows.size(); ++r) {
            const float touch = run.Cell(r, kTouchL), guide = run.Cell(r, kGuideL);
            touched = touched || touch == 0.75f;
            // Each frame must be in exactly one of two states, touch sound at full level or
            // guidance at its constant level, with no blend and no frame where both are silent.
            EXPECT_TRUE((touch == 0.75f && guide == 0.0f) || (touch == 0.0f && guide == 0.0789960846f)) << "frame " << r;
        }
        // The loop would also pass on guidance alone, so at least one touch is required.
        EXPECT_TRUE(touched);
    }
}

TEST(MeshScenes, MeshNocolliG3GuidanceRisesOnTheWayIn) {
    for (const char* scene : {"Mesh_nocolli_g3", "Mesh_nocolli_g3_hammer"}) {
        SCOPED_TRACE(scene);
        const SceneRun run(scene);
        EXPECT_EQ(run.errors, "");
        float last = 0.0f;
        // Steps of 0.25 are exact in binary, giving twelve samples from 0 to 2.75 s. Half rows
        // round up: 0.25 * 90 = 22.5 reads row 23. Equal neighbours pass, a drop fails.
        for (float t = 0.0f; t < 3.0f; t += 0.25f) {
            const float g = run.Cell(run.At(t), kGuideL);
            EXPECT_GE(g, last) << t;
            last = g;
        }
        EXPECT_TRUE(run.Ever(kTouchL, 0.7f));
        EXPECT_TRUE(run.Ever(kTouchR, 0.7f));
    }
}

} // namespace
} // namespace sonotouch
