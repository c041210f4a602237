// The demo as a user runs it: Mesh_final_2 on the hammer with its shipped motion.
#include "explorers/common/VolumeLaws.h"
#include "platform/assets/Text.h"
#include "runtime/session/Runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Scene and motion files are resolved below this root, so the tests do not depend on the working
// directory; the build must define the macro.
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

/// The trace of one run: columns by name, rows of cells.
struct Trace {
    // Maps a header name to its cell index. The header itself is not kept in the rows, so row 0 is
    // the first frame.
    std::map<std::string, std::size_t> column;
    std::vector<std::vector<std::string>> rows;
    // An unknown name, a short row or a cell that is not a number throws, which fails the test
    // instead of letting a default value pass a check.
    float Cell(std::size_t row, const std::string& name) const {
        const auto it = column.find(name);
        if (it == column.end()) throw std::logic_error("no column " + name);
        return std::stof(rows.at(row).at(it->second));
    }
};

std::vector<std::string> Cells(std::istream& in);

/// Cells of one CSV line; the label texts are quoted and hold "\n", so they are read whole.
std::vector<std::string> Cells(std::istream& in) {
    std::vector<std::string> out;
    std::string cell;
    // Inside quotes, commas and newlines are cell text. The input a,"x,y",b therefore gives three
    // cells, the second being x,y without its quotes.
    bool quoted = false;
    for (char c; in.get(c);) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.push_back(cell);
            cell.clear();
        } else if (c == '\n' && !quoted) {
            // A blank line still yields one empty cell. An empty result therefore means the end of
            // the stream, and the reading loops stop on that.
            out.push_back(cell);
            return out;
        } else {
            cell += c;
        }
    }
    // Keeps the last cell of a file that does not end in a newline. After a final newline nothing
    // has been collected, so the result stays empty.
    if (!cell.empty()) out.push_back(cell);
    return out;
}

// Runs the scene once for the whole suite and keeps its trace and log in static members. The tests
// only read these, so they may run in any order and do not pay for a run each.
class MeshFinalSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = new fs::path(fs::temp_directory_path() / ("sonotouch-mesh-final-" + std::to_string(getpid())));
        // Process ids are reused, so files left by an earlier, interrupted run could otherwise be
        // there.
        fs::remove_all(*dir);
        RunOptions o;
        o.scenePath = (kRoot / "scenes/Mesh_final_2.json").string();
        o.outDir = dir->string();
        // A fixed time is handed to the run, so nothing that depends on it changes from one test
        // run to the next.
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        ASSERT_EQ(RunScene(o).exitCode, 0);
        std::ifstream in(*dir / "trace.csv");
        // The header has to be taken off the stream first; the loop below treats whatever follows
        // as frames.
        const auto header = Cells(in);
        for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
        for (auto row = Cells(in); !row.empty(); row = Cells(in)) rows.push_back(row);
        std::ifstream log(*dir / "debug.log");
        for (std::string line; std::getline(log, line);) logLines.push_back(line);
    }
    static void TearDownTestSuite() {
        // By now the trace and the log are in memory, so the directory is needed only until set-up
        // has finished.
        fs::remove_all(*dir);
        delete dir;
    }
    static const std::string& Text(const std::vector<std::string>& row, const std::string& name) {
        const auto it = column.find(name);
        if (it == column.end()) throw std::logic_error("no column " + name);
        return row.at(it->second);
    }
    static float Cell(const std::vector<std::string>& row, const std::string& name) { return std::stof(Text(row, name)); }

    // Created in set-up and deleted in tear-down, because gtest shares suite state through static
    // members and not through a fixture object.
    static inline fs::path* dir = nullptr;
    static inline std::map<std::string, std::size_t> column;
    static inline std::vector<std::vector<std::string>> rows;
    static inline std::vector<std::string> logLines;
};

TEST_F(MeshFinalSceneTest, GuidanceFollowsThePublishedDistance) {
    const char* vars[2] = {"var.distance_l", "var.distance_r"};
    const char* guides[2] = {"Audio/Audio_distance_left_0529.volume", "Audio/Audio_distance_right_0529.volume"};
    int audible[2] = {0, 0}, contact = 0, lost = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE("frame " + row[0]);
        for (int h = 0; h < 2; ++h) {
            // Distances are in metres, index 0 being the left hand. The expected guidance is
            // exp(-10 m) between 0.1 mm and 0.5 m and silence elsewhere: 0.1 m gives about 0.368,
            // while 0.5 m, where the curve would still give 0.0067, gives 0.
            const float m = Cell(row, vars[h]);
            const float v = Cell(row, guides[h]);
            // Silence within the guided range breaks the law, so such frames are counted apart and
            // skip the volume check. The check on the hand index still fails the test if the left
            // hand ever falls silent there.
            if (m > 0.0001f && m < 0.5f && v == 0.0f) {
                ++lost; // only while the right hand's tracking is lost (5.4 s to 6.1 s)
                EXPECT_EQ(h, 1);
                continue;
            }
            const float expected = m > 0.0001f && m < 0.5f ? std::exp(-10.0f * m) : 0.0f;
            EXPECT_NEAR(v, expected, 1e-6);
            audible[h] += v > 0.0f ? 1 : 0;
            // Counts both hands together. Negative distances, inside the mesh, count as contact
            // too.
            contact += m <= 0.0001f ? 1 : 0;
        }
    }
    // These counts are frames. Without them the test would also pass on a motion that stays out of
    // range, where each expected volume is 0.
    EXPECT_GT(audible[0], 300) << "the left hand is guided in from 0.6 m";
    EXPECT_GT(audible[1], 300);
    EXPECT_GT(contact, 50) << "two fingertips are pushed inside";
    EXPECT_GE(lost, 60) << "the right hand loses tracking for about 0.6 s";
}

TEST_F(MeshFinalSceneTest, EdgeThenCornerThenTheTonesOfTwoFingertips) {
    // The value -1 means not started yet, so only the first frame with a start is recorded. A
    // sound that never starts leaves -1 and fails the comparisons at the end.
    float edge = -1, corner = -1;
    std::map<std::string, int> toneFrames;
    for (const auto& row : rows) {
        const float t = Cell(row, "time");
        if (edge < 0 && Cell(row, "Audio/Audio_edge_left_0529.starts") > 0) edge = t;
        if (corner < 0 && Cell(row, "Audio/Audio_corner_left_0529.starts") > 0) corner = t;
        for (const auto& [name, index] : column) {
            // The prefix gathers the cloned sources whatever their number, and the suffix leaves
            // out their other columns. A clone gets a map entry only once it is audible, so the
            // map size is the number of distinct tones heard.
            if (name.rfind("Audio_touch_left_0529(Clone)", 0) == 0 && name.ends_with(".volume") &&
                std::stof(row.at(index)) > 0.0f) {
                ++toneFrames[name];
            }
        }
    }
    EXPECT_GT(edge, 4.0f);
    EXPECT_GT(corner, edge) << "the fingertip slides along the edge into the corner";
    EXPECT_EQ(toneFrames.size(), 2u) << "index and middle fingertip tones";
    // This must follow the size check: looking up a missing name inserts it with a count of 0 and
    // would change the size.
    EXPECT_GT(toneFrames["Audio_touch_left_0529(Clone)#2.volume"], 100);
}

TEST_F(MeshFinalSceneTest, LogAndLabelsMatchTheHandDistances) {
    // Index of the next log line expected. It advances in step with the frames, so a missing,
    // extra or swapped line shows up at the frame where it happens.
    std::size_t next = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE("frame " + row[0]);
        const float left = Cell(row, "var.distance_l"), right = Cell(row, "var.distance_r");
        // The readouts come after the explorer in scene order: same frame's values.
        EXPECT_EQ(Text(row, "Readouts/LeftDistance.text"), "Left: " + FormatFixed(left * 100.0f, 3) + "cm\n");
        EXPECT_EQ(Text(row, "Readouts/RightDistance.text"), "Right: " + FormatFixed(right * 100.0f, 3) + "cm\n");
        // Each confidently tracked hand logs its distance, left first.
        ASSERT_LT(next, logLines.size());
        EXPECT_EQ(logLines[next++], "Left: " + FormatGeneral(left));
        const float t = Cell(row, "time");
        // The right hand logs nothing from 5.4 s up to, but not including, 6.1 s. Its label is
        // still checked in those frames, against the distance the trace holds.
        if (t < 5.4f || t >= 6.1f) {
            ASSERT_LT(next, logLines.size());
            EXPECT_EQ(logLines[next++], "Right: " + FormatGeneral(right));
        }
    }
    // Lines left over after the last frame would otherwise go unnoticed.
    EXPECT_EQ(next, logLines.size());
}

// What the touch source does during contact: stay at 0, follow RootTouchVolume capped at 1, hold
// 0.75, or follow ExpTipVolume. Away from contact it is expected to be 0 in each case.
enum class Touch { Untouched, RootTouch, Steady, ExpTip };

struct SceneCase {
    // Stem of the scene file. It also names the output directory and the test case, so it must be
    // unique and hold only letters, digits and underscores.
    const char* scene;
    const char* explorer; // object path and type, as the trace names it
    // Picks RootGuideVolume for the guidance; otherwise ExpGuideVolume applies.
    bool rootGuide;
    Touch touch;
};

/// Every shipped member's scene on its own motion: in each frame in which a hand was handled
/// (its stored distance moved), the guidance and touch volumes follow that member's laws.
class MeshFinalLawsInTheTrace : public ::testing::TestWithParam<SceneCase> {};

TEST_P(MeshFinalLawsInTheTrace, EveryHandledFrameFollowsTheMembersLaws) {
    const SceneCase& c = GetParam();
    const fs::path out = fs::temp_directory_path() / ("sonotouch-laws-" + std::to_string(getpid()) + "-" + c.scene);
    fs::remove_all(out);
    RunOptions o;
    o.scenePath = (kRoot / "scenes" / (std::string(c.scene) + ".json")).string();
    o.outDir = out.string();
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    ASSERT_EQ(RunScene(o).exitCode, 0);
    Trace t;
    {
        std::ifstream in(out / "trace.csv");
        const auto header = Cells(in);
        for (std::size_t i = 0; i < header.size(); ++i) t.column[header[i]] = i;
        for (auto row = Cells(in); !row.empty(); row = Cells(in)) t.rows.push_back(row);
    }
    // The touch laws need this depth, so it is read from the scene the run wrote out. It stays 0
    // if no component has it, and the last one found wins if several do.
    float min_inner_dis = 0.0f;
    // A std::function, because the lambda has to call itself by name to go down into the children.
    // Missing keys fall back to empty values, so objects without components or children are passed
    // over.
    const std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& objects) {
        for (const auto& obj : objects) {
            for (const auto& comp : obj.value("components", nlohmann::json::array())) {
                const auto state = comp.value("state", nlohmann::json::object());
                if (state.contains("min_inner_dis")) min_inner_dis = state["min_inner_dis"].get<float>();
            }
            visit(obj.value("children", nlohmann::json::array()));
        }
    };
    // Must come before the directory is removed, since scene.json lies in it.
    visit(nlohmann::json::parse(std::ifstream(out / "scene.json"))["objects"]);
    fs::remove_all(out);

    const char* side[2] = {"left", "right"};
    int handled = 0, guided = 0, touched = 0;
    // Starts at the second frame because each distance is compared with the one before.
    for (std::size_t r = 1; r < t.rows.size(); ++r) {
        for (int h = 0; h < 2; ++h) {
            const std::string dis = std::string(c.explorer) + ".disToShape[" + std::to_string(h) + "]";
            const float m = t.Cell(r, dis);
            // Exact comparison is intended: an unchanged value is taken as a hand that was not
            // handled in this frame, whose volumes need not match the law.
            if (m == t.Cell(r - 1, dis)) continue;
            SCOPED_TRACE(std::string("frame ") + t.rows[r][0] + " " + side[h]);
            ++handled;
            const float guide = t.Cell(r, std::string("Audio/Audio_distance_") + side[h] + "_0529.volume");
            const float touch = t.Cell(r, std::string("Audio/Audio_touch_") + side[h] + "_0529.volume");
            if (static_cast<double>(m) > 0.0001) { // on or inside up to a tenth of a millimetre
                const float law = c.rootGuide ? static_cast<float>(RootGuideVolume(m)) : ExpGuideVolume(m);
                // The cutoff is applied here, outside the law functions: at 0.5 m and beyond
                // silence is expected.
                EXPECT_NEAR(guide, m < 0.5f ? law : 0.0f, 1e-6);
                EXPECT_EQ(touch, 0.0f);
                guided += guide > 0.0f ? 1 : 0;
                continue;
            }
            EXPECT_EQ(guide, 0.0f);
            ++touched;
            switch (c.touch) {
            case Touch::Untouched: EXPECT_EQ(touch, 0.0f) << "contact is heard through the fingertip tones"; break;
            case Touch::RootTouch:
                // Between the surface and 0.1 mm outside the law passes 1; the source holds it at 1.
                EXPECT_NEAR(touch, std::min(1.0f, RootTouchVolume(m, min_inner_dis)), 1e-6);
                break;
            case Touch::Steady: EXPECT_EQ(touch, 0.75f); break;
            case Touch::ExpTip: EXPECT_NEAR(touch, ExpTipVolume(m, min_inner_dis), 1e-6); break;
            }
        }
    }
    // Guards against an empty pass: if no distance ever changed, the loop would have checked
    // nothing.
    EXPECT_GT(guided, 100) << "the motion brings the hands into the guidance range";
    EXPECT_GT(touched, 0) << "and onto the surface";
    EXPECT_GT(handled, guided);
}

// The explorer path is given separately because it does not follow from the scene name:
// Mesh_final_2_pyramid runs the type Mesh_final_2 on the pyramid.
INSTANTIATE_TEST_SUITE_P(
    Shipped, MeshFinalLawsInTheTrace,
    ::testing::Values(SceneCase{"Mesh_final_2", "hammer/default.Mesh_final_2", false, Touch::Untouched},
                      SceneCase{"Mesh_final_1", "hammer/default.Mesh_final_1", false, Touch::RootTouch},
                      SceneCase{"Mesh_final_sound", "hammer/default.Mesh_final_sound", true, Touch::Steady},
                      SceneCase{"Mesh_final_download", "hammer/default.Mesh_final_download", true, Touch::Steady},
                      SceneCase{"Mesh_final_2_pyramid", "pyramid/default.Mesh_final_2", false, Touch::Untouched},
                      SceneCase{"Mesh_final_pyramid", "pyramid/default.Mesh_final_pyramid", false, Touch::ExpTip},
                      SceneCase{"Mesh_final_dog", "animal/default.Mesh_final_dog", false, Touch::ExpTip}),
    [](const auto& p) { return std::string(p.param.scene); });

/// The pyramid members on their shipped motion with one hand never initialised (an empty bone
/// list throughout): the region readout measures the tracked hand alone, so that hand keeps its
/// guidance, touch and published distances, and no frame fails.
TEST(MeshFinalOneHanded, ThePyramidReadoutMeasuresTheTrackedHandAlone) {
    struct Case {
        const char* scene;
        const char* explorer;
        int tracked; // HandSide of the hand that has bones
        bool touchFollowsTheTipLaw; // Mesh_final_pyramid; Mesh_final_2 leaves the touch source at 0
    };
    const Case cases[] = {
        {"Mesh_final_pyramid", "pyramid/default.Mesh_final_pyramid", 0, true},
        {"Mesh_final_pyramid", "pyramid/default.Mesh_final_pyramid", 1, true},
        {"Mesh_final_2_pyramid", "pyramid/default.Mesh_final_2", 0, false},
        {"Mesh_final_2_pyramid", "pyramid/default.Mesh_final_2", 1, false},
    };
    const char* side[2] = {"left", "right"};
    const char* sideText[2] = {"Left", "Right"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ", only the " + side[c.tracked] + " hand");
        const fs::path out = fs::temp_directory_path() /
                             ("sonotouch-one-hand-" + std::to_string(getpid()) + "-" + c.scene + "-" + side[c.tracked]);
        fs::remove_all(out);
        fs::create_directories(out);
        nlohmann::json motion = nlohmann::json::parse(std::ifstream(kRoot / "motions/mesh_final_pyramid.json"));
        // Sides are 0 and 1, so this gives the opposite hand.
        const int other = 1 - c.tracked;
        nlohmann::json& absent = motion[side[other]];
        // The hand's track is replaced by one uninitialised keyframe at time 0. Its wrist is
        // copied from the old first keyframe while the new array is being built, before the
        // assignment discards the old track.
        absent = nlohmann::json::array({{{"t", 0.0}, {"wrist", absent[0]["wrist"]}, {"initialised", false}}});
        const fs::path motionPath = out / "one_hand.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the run reads it.
        std::ofstream(motionPath) << motion.dump();

        RunOptions o;
        o.scenePath = (kRoot / "scenes" / (std::string(c.scene) + ".json")).string();
        o.motionPath = motionPath.string();
        // A subdirectory keeps the run's output apart from the motion file it reads.
        o.outDir = (out / "run").string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        const RunResult result = RunScene(o);
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.failures, 0) << "no component error in any frame";
        Trace t;
        {
            std::ifstream in(out / "run" / "trace.csv");
            const auto header = Cells(in);
            for (std::size_t i = 0; i < header.size(); ++i) t.column[header[i]] = i;
            for (auto row = Cells(in); !row.empty(); row = Cells(in)) t.rows.push_back(row);
        }
        std::vector<std::string> log;
        {
            std::ifstream in(out / "run" / "debug.log");
            for (std::string line; std::getline(in, line);) log.push_back(line);
        }
        fs::remove_all(out);

        const std::string dis = std::string(c.explorer) + ".disToShape[" + std::to_string(c.tracked) + "]";
        const std::string guide = std::string("Audio/Audio_distance_") + side[c.tracked] + "_0529.volume";
        const std::string touch = std::string("Audio/Audio_touch_") + side[c.tracked] + "_0529.volume";
        int guided = 0, touched = 0;
        // Unlike the test of the laws above, this one checks every frame, the first included, and
        // does not skip unchanged distances.
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            SCOPED_TRACE("frame " + t.rows[r][0]);
            const float m = t.Cell(r, dis);
            const float g = t.Cell(r, guide);
            EXPECT_NEAR(g, m > 0.0001f && m < 0.5f ? std::exp(-10.0f * m) : 0.0f, 1e-6);
            guided += g > 0.0f ? 1 : 0;
            if (c.touchFollowsTheTipLaw) {
                // trigger_volume: 0.8 on the surface, fading inside; 0 outside.
                const float v = t.Cell(r, touch);
                // The touch tone needs a distance of 0 or less, while guidance already stops at
                // 0.1 mm. At 0.05 mm both are expected to be silent.
                if (m <= 0.0f) {
                    EXPECT_GT(v, 0.0f);
                    EXPECT_LE(v, 0.8f);
                    ++touched;
                } else {
                    EXPECT_EQ(v, 0.0f);
                }
            }
            EXPECT_EQ(t.Cell(r, std::string("Audio/Audio_distance_") + side[other] + "_0529.volume"), 0.0f);
            // The readout's distances are the tracked hand's: each below the 10000 of no hand.
            for (const char* v : {"var.pyramid_d_top", "var.pyramid_d_bc", "var.pyramid_d_bf"}) {
                EXPECT_LT(t.Cell(r, v), 1.0f) << v;
            }
        }
        EXPECT_GT(guided, 300) << "the tracked hand is guided in";
        // A minimum of contact is asked of the left hand only; for the right hand the touch volume
        // is still checked in each frame.
        if (c.touchFollowsTheTipLaw && c.tracked == 0) {
            EXPECT_GT(touched, 50) << "the left hand touches the apex";
        }

        // The nearer hand named in the log is always the tracked one; the other hand's table
        // row keeps its 1000s.
        int regionLines = 0;
        // The leading space belongs to the comparison, because the cut below starts directly after
        // the colon.
        const std::string absentRow = " 1000 1000 1000 1000 1000";
        for (const std::string& line : log) {
            if (line.rfind("Distance to ", 0) == 0) {
                ++regionLines;
                EXPECT_NE(line.find(std::string(": ") + sideText[c.tracked]), std::string::npos) << line;
            } else if (line.rfind("[", 0) == 0) {
                ++regionLines;
                const std::size_t right = line.find(" Right:");
                ASSERT_NE(right, std::string::npos) << line;
                // Cuts out the absent hand's values: 5 is the length of "Left:" and 7 that of "
                // Right:". The left row ends where " Right:" begins, and the right row runs to the
                // end of the line.
                const std::string row = other == 0 ? line.substr(line.find("Left:") + 5, right - line.find("Left:") - 5)
                                                   : line.substr(right + 7);
                EXPECT_EQ(row, absentRow) << line;
            }
        }
        // Without this, a log holding no region lines at all would pass.
        EXPECT_GT(regionLines, 0);
    }
}

} // namespace
} // namespace sonotouch
