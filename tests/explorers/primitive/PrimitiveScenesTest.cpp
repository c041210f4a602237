// The nine primitive scenes run as a user runs them, each on its own motion: what each shows
// must be in its trace.
#include "TestSupport.h"
#include "core/Colors.h"
#include "platform/base/Errors.h"
#include "runtime/scene/SceneLoader.h"
#include "runtime/session/Runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Scene files are found from a directory fixed at compile time, so the tests do not depend on the
// directory they are started in.
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

/// trace.csv as rows of named cells.
class Trace {
public:
    // Reads the whole file at once, so the file may be deleted while the trace is still in use.
    // The first line gives the column names. A file that cannot be opened leaves no names and no
    // rows, and loops over the frames then check nothing.
    explicit Trace(const fs::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        m_header = Split(line);
        while (std::getline(in, line)) m_rows.push_back(Split(line));
    }
    std::size_t size() const { return m_rows.size(); }
    // Finds the column by its exact name, then converts the cell to a number on every call. An
    // unknown column marks the test failed but lets it run on with 0. A row past the end or a
    // missing cell throws from at().
    float At(std::size_t row, const std::string& column) const {
        for (std::size_t i = 0; i < m_header.size(); ++i) {
            if (m_header[i] == column) return std::stof(m_rows.at(row).at(i));
        }
        ADD_FAILURE() << "no column " << column;
        return 0.0f;
    }
    /// Frames in which `column` is `value`.
    int Count(const std::string& column, float value) const {
        // The comparison is exact, so this suits flag columns that hold 0 or 1 rather than
        // computed values such as volumes.
        int n = 0;
        for (std::size_t r = 0; r < size(); ++r) n += At(r, column) == value ? 1 : 0;
        return n;
    }
    // An object's colour is spread over four columns: "Cube" reads Cube.r, Cube.g, Cube.b and
    // Cube.a.
    glm::vec4 Colour(std::size_t row, const std::string& object) const {
        return {At(row, object + ".r"), At(row, object + ".g"), At(row, object + ".b"), At(row, object + ".a")};
    }

private:
    // Cuts at each comma, with no support for quotes. "a,,b" gives three cells, the middle one
    // empty, but "a,b," gives two, since nothing follows the last comma.
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> out;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');) out.push_back(cell);
        return out;
    }
    // Cell i of a row belongs to name i here; At relies on the two having the same order.
    std::vector<std::string> m_header;
    std::vector<std::vector<std::string>> m_rows;
};

// Prefix of the check sound's columns; ".starts" and ".playing" are appended to it.
const std::string kCheck = "Audio/Audio_diagcheck";

/// While the check sound is started, it is started every frame; with `full`, both touch
/// sources are silent and the shape is yellow in those frames.
void ExpectEveryFrameCheck(const Trace& t, const std::string& shape, const std::string& left, const std::string& right,
                           bool full) {
    // Counts the frames that were really examined. The loop skips frames without a start, so a
    // trace in which the check never starts would otherwise pass.
    int held = 0;
    for (std::size_t r = 1; r < t.size(); ++r) {
        if (t.At(r, kCheck + ".starts") != 1.0f) continue;
        ++held;
        EXPECT_EQ(t.At(r, kCheck + ".playing"), 1.0f) << "frame " << r;
        if (full) {
            EXPECT_EQ(t.At(r, left + ".playing"), 0.0f) << "frame " << r;
            EXPECT_EQ(t.At(r, right + ".playing"), 0.0f) << "frame " << r;
            EXPECT_TRUE(ColorEquals(t.Colour(r, shape), colors::kYellow)) << "frame " << r;
        }
    }
    EXPECT_GT(held, 20) << "the motion holds the check for a while";
}

/// Frames after the last check start in which the check sound still plays.
int PlaysOnAfterTheCheck(const Trace& t) {
    // The first loop leaves the last starting row in `last`, the second counts playing rows up to
    // the first silent one. With starts in rows 5 to 9 and sound up to row 12 the result is 3.
    // Without a start, counting begins at row 1.
    std::size_t last = 0;
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.At(r, kCheck + ".starts") == 1.0f) last = r;
    }
    int n = 0;
    for (std::size_t r = last + 1; r < t.size() && t.At(r, kCheck + ".playing") == 1.0f; ++r) ++n;
    return n;
}

// One scene and what its trace must show. The scene name is both the file name without ".json" and
// the test's name suffix, so it must keep to letters, digits and underscores.
struct SceneCase {
    const char* scene;
    std::function<void(const Trace&)> check;
};

// Two pairs of touch sources: a scene's check passes the pair which that scene plays, left hand
// first.
const std::string kTrigL = "Audio/Audio_trigger_left", kTrigR = "Audio/Audio_trigger_right";
const std::string kTouchL = "Audio/Audio_touch_left_0529", kTouchR = "Audio/Audio_touch_right_0529";

const SceneCase kScenes[] = {
    {"Shape_Cube",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Cube", kTrigL, kTrigR, true);
         EXPECT_GT(t.Count(kTrigL + ".starts", 1.0f), 0);
         EXPECT_GT(t.Count(kTrigR + ".starts", 1.0f), 0);
         // Guidance heard while nobody touches, silent while its hand touches.
         int guided = 0;
         // Silence of the guide is checked in frames where the left trigger sound plays; its
         // volume is looked at in every frame, and one frame above 0.4 is enough.
         for (std::size_t r = 0; r < t.size(); ++r) {
             if (t.At(r, kTrigL + ".playing") == 1.0f) {
                 EXPECT_EQ(t.At(r, "Audio/Audio_guide_left.playing"), 0.0f) << r;
             }
             guided += t.At(r, "Audio/Audio_guide_left.volume") > 0.4f ? 1 : 0;
         }
         EXPECT_GT(guided, 0) << "the left hand comes within 0.1 m";
         EXPECT_EQ(PlaysOnAfterTheCheck(t), 0) << "stopped in the first frame without the diagonal";
     }},
    {"Baseline_Sphere",
     [](const Trace& t) {
         // This scene is checked against the touch pair, not the trigger pair that the other full
         // checks use.
         ExpectEveryFrameCheck(t, "Sphere", kTouchL, kTouchR, true);
         EXPECT_EQ(PlaysOnAfterTheCheck(t), 0);
         EXPECT_GT(t.Count(kTouchL + ".starts", 1.0f), 0);
     }},
    {"Cylinder",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Cylinder", kTrigL, kTrigR, true);
         EXPECT_GT(PlaysOnAfterTheCheck(t), 10) << "the cylinder never stops the check sound";
     }},
    {"Sphere_collider_onsurfacecheck",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Sphere", kTrigL, kTrigR, true);
         EXPECT_EQ(PlaysOnAfterTheCheck(t), 0);
         EXPECT_GE(t.Count(kTrigL + ".starts", 1.0f), 2) << "the left hand enters twice";
     }},
    {"Shapes_backup",
     [](const Trace& t) {
         // With `full` false, the touch sources may sound and the shape may have another colour
         // during the check. The object's name is lower case here, and the columns must match it
         // exactly.
         ExpectEveryFrameCheck(t, "cube", kTrigL, kTrigR, false);
         EXPECT_EQ(t.Count("Audio/Audio_enter.starts", 1.0f), 2) << "each index knuckle enters once";
         EXPECT_EQ(t.Count("Audio/Audio_exit.starts", 1.0f), 2);
         int yellow = 0;
         for (std::size_t r = 0; r < t.size(); ++r) yellow += ColorEquals(t.Colour(r, "cube"), colors::kYellow) ? 1 : 0;
         EXPECT_GT(yellow, 30) << "the right middle finger pinches";
     }},
    {"Edge_corner_Cube",
     [](const Trace& t) {
         const std::string edgeR = "Audio/Audio_edge_right_0529", cornerR = "Audio/Audio_corner_right_0529";
         // Starts are counted per frame, so a sound restarted in each frame passes 20 quickly,
         // while one started once on entry would count 1.
         EXPECT_GT(t.Count(edgeR + ".starts", 1.0f), 20) << "started every frame near the edge";
         EXPECT_GT(t.Count(cornerR + ".starts", 1.0f), 20);
         EXPECT_GT(t.Count("Audio/Audio_edge_left_0529.starts", 1.0f), 0);
         // The middle tip alone on an edge (the left hand at the end) starts nothing.
         for (std::size_t r = 700; r < t.size(); ++r) EXPECT_EQ(t.At(r, "Audio/Audio_edge_left_0529.starts"), 0.0f) << r;
         EXPECT_EQ(t.Count(kCheck + ".starts", 1.0f), 0) << "never starts the check sound";
     }},
    {"Cube_1_index_diag",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Cube", kTrigL, kTrigR, false);
         EXPECT_EQ(t.Count("Audio/Audio_enter.starts", 1.0f), 2);
         EXPECT_EQ(t.Count("Audio/Audio_exit.starts", 1.0f), 2);
         EXPECT_GT(PlaysOnAfterTheCheck(t), 10);
     }},
    {"Cube_2_RLdiff_diag",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Cube", kTrigL, kTrigR, true);
         EXPECT_GT(PlaysOnAfterTheCheck(t), 10) << "the check sound is never stopped";
     }},
    {"Cube_5_pitchtodis",
     [](const Trace& t) {
         ExpectEveryFrameCheck(t, "Cube", kTrigL, kTrigR, true);
         int silent = 0, loud = 0;
         for (std::size_t r = 0; r < t.size(); ++r) {
             const float v = t.At(r, kTrigR + ".volume");
             // Both bounds are checked in every frame, while `silent` and `loud` prove that the
             // motion really reaches both ends of the range.
             EXPECT_GE(v, 0.0f) << "the negative cos is clamped, frame " << r;
             EXPECT_LE(v, 1.0f);
             silent += v == 0.0f ? 1 : 0;
             loud += v > 0.95f ? 1 : 0;
         }
         EXPECT_GT(silent, 0) << "the right hand starts more than 0.5 m away";
         EXPECT_GT(loud, 0);
         // The right hand enters and leaves before the left: blue, from the left flag set at start.
         bool blue = false;
         // One blue frame in rows 250 to 299 is enough. The rows follow the motion's timing, and a
         // trace with fewer than 300 rows would throw here.
         for (std::size_t r = 250; r < 300; ++r) blue = blue || ColorEquals(t.Colour(r, "Cube"), colors::kBlue);
         EXPECT_TRUE(blue);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SceneCase. Failures then print the scene's name instead of the bytes of the struct.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.scene; }

class PrimitiveScenesTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(PrimitiveScenesTest, ItsMotionShowsWhatItDoes) {
    const SceneCase& c = GetParam();
    // The process id and the scene name keep test processes that run at the same time out of each
    // other's output. When an ASSERT below fails, the directory is left behind for inspection.
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-primitive-" + std::to_string(getpid()) + "-" + c.scene);
    fs::remove_all(dir);
    RunOptions o;
    o.scenePath = (kRoot / "scenes" / (std::string(c.scene) + ".json")).string();
    o.outDir = dir.string();
    // A fixed time instead of the clock, so that each run is given the same options.
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    ASSERT_EQ(RunScene(o).exitCode, 0);
    std::ifstream errors(dir / "errors.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errors), {}), "");
    c.check(Trace(dir / "trace.csv"));
    fs::remove_all(dir);
}

// The generator names each test after its scene, so a single one can be picked with a filter, for
// example one ending in /Cylinder.
INSTANTIATE_TEST_SUITE_P(Shipped, PrimitiveScenesTest, ::testing::ValuesIn(kScenes),
                         [](const auto& p) { return std::string(p.param.scene); });

/// The first frame at which the check sound is started in a run of `scene`.
float FirstCheck(const std::string& scene) {
    // Returns the "time" cell of that frame, not its row number, or -1 when the check never
    // starts. The directory name has no scene in it, so calls share it one after another and clear
    // it before and after use.
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-variant-" + std::to_string(getpid()));
    fs::remove_all(dir);
    RunOptions o;
    o.scenePath = (kRoot / "scenes" / (scene + ".json")).string();
    o.outDir = dir.string();
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void.
    EXPECT_EQ(RunScene(o).exitCode, 0);
    const Trace t(dir / "trace.csv");
    fs::remove_all(dir);
    for (std::size_t r = 0; r < t.size(); ++r) {
        if (t.At(r, kCheck + ".starts") == 1.0f) return t.At(r, "time");
    }
    return -1.0f;
}

TEST(PrimitiveVariantScene, TheFiveCentimetreVariantHoldsItsCheckEarlierOnTheSameMotion) {
    const float member = FirstCheck("Cube_2_RLdiff_diag");
    const float variant = FirstCheck("examples/Cube_2_RLdiff_diag_5cm");
    // These two rule out the -1 of a run without any check, which would otherwise make the
    // comparison below pass or fail for the wrong reason.
    ASSERT_GT(member, 0.0f);
    ASSERT_GT(variant, 0.0f);
    EXPECT_LT(variant, member) << "the tips come within 5 cm of the corners before they come within 3 cm";
}

TEST(PrimitiveVariantScene, SceneJsonShowsTheVariantsNumbersAsWritten) {
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-variant-json-" + std::to_string(getpid()));
    fs::remove_all(dir);
    RunOptions o;
    o.scenePath = (kRoot / "scenes" / "examples" / "Cube_2_RLdiff_diag_5cm.json").string();
    o.outDir = dir.string();
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    // A short run is enough, since only scene.json is read and not the trace.
    o.duration = 0.1;
    ASSERT_EQ(RunScene(o).exitCode, 0);
    std::ifstream in(dir / "scene.json");
    const std::string dump(std::istreambuf_iterator<char>(in), {});
    fs::remove_all(dir);
    // In double precision: 0.05, not the float 0.0500000007.
    EXPECT_NE(dump.find("\"diagonalThreshold\": 0.05,\n"), std::string::npos);
    EXPECT_NE(dump.find("\"frequency_right\": 523.0"), std::string::npos) << "the defaults are shown too";
}

// Builds a scene around one bad setting per case and compares the whole message, so file, JSON
// path and wording must all match.
TEST(PrimitiveVariantScene, AMembersNumbersAreCheckedAsTheSceneGivesThem) {
    struct Case {
        const char* name;
        const char* settings; // after "type"
        const char* error;    // after the file and JSON path of the component
    };
    const Case cases[] = {
        {"a negative threshold", R"("diagonalThreshold": -0.05)", "/diagonalThreshold: expected a number from 0 to 10000"},
        {"a threshold as text", R"("diagonalThreshold": "0.05")", "/diagonalThreshold: expected a number from 0 to 10000"},
        {"a pitch beyond half the sample rate", R"("frequency_left": 30000)",
         "/frequency_left: expected a number from 0 to 22050"},
        {"a setting the member does not have", R"("surfaceTolerance": 0.05)",
         "/surfaceTolerance: expected a setting of Cube_2_RLdiff_diag (diagonalThreshold, shapePosition, frequency_left, "
         "frequency_right) (unknown key)"},
        {"a position of two numbers", R"("shapePosition": [0, 1])", "/shapePosition: expected 3 numbers from -10000 to 10000"},
    };
    // The includes are written as full paths because the scene itself is a temporary file outside
    // the source tree.
    const std::string common = (kRoot / "scenes" / "common").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hand rig, the audio sources and the cube are objects 0, 1 and 2. The component is
        // the first one added to Cube, which gives the path
        // /objects/2/overrides/Cube/addComponents/0 expected below.
        const std::string path = test::WriteTempFile(
            "variant.json", R"({"objects": [{"include": ")" + common + R"(/hand_rig.json"}, {"include": ")" + common +
                                R"(/audio_sources.json"}, {"include": ")" + common +
                                R"(/shapes/cube.json", "overrides": {"Cube": {"addComponents": [{"type": "Cube_2_RLdiff_diag", )" +
                                c.settings + "}]}}}]}");
        EXPECT_EQ(test::MessageOf<InputError>([&] { LoadSceneFile(path, DefaultRegistry(), nullptr); }),
                  path + ": /objects/2/overrides/Cube/addComponents/0" + c.error);
    }
}

} // namespace
} // namespace sonotouch
