// The demo as a user runs it: Mesh_final_2 on the hammer with its shipped motion.
#include "platform/Text.h"
#include "runtime/Runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

/// Cells of one CSV line; the label texts are quoted and hold "\n", so they are read whole.
std::vector<std::string> Cells(std::istream& in) {
    std::vector<std::string> out;
    std::string cell;
    bool quoted = false;
    for (char c; in.get(c);) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.push_back(cell);
            cell.clear();
        } else if (c == '\n' && !quoted) {
            out.push_back(cell);
            return out;
        } else {
            cell += c;
        }
    }
    if (!cell.empty()) out.push_back(cell);
    return out;
}

class MeshFinalSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new fs::path(fs::temp_directory_path() / ("sonotouch-mesh-final-" + std::to_string(getpid())));
        fs::remove_all(*dir);
        RunOptions o;
        o.scenePath = (kRoot / "scenes/Mesh_final_2.json").string();
        o.outDir = dir->string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        ASSERT_EQ(RunScene(o).exitCode, 0);
        std::ifstream in(*dir / "trace.csv");
        const auto header = Cells(in);
        for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
        for (auto row = Cells(in); !row.empty(); row = Cells(in)) rows.push_back(row);
        std::ifstream log(*dir / "debug.log");
        for (std::string line; std::getline(log, line);) logLines.push_back(line);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
    }
    static const std::string& Text(const std::vector<std::string>& row, const std::string& name) {
        const auto it = column.find(name);
        if (it == column.end()) throw std::logic_error("no column " + name);
        return row.at(it->second);
    }
    static float Cell(const std::vector<std::string>& row, const std::string& name) { return std::stof(Text(row, name)); }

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
            const float m = Cell(row, vars[h]);
            const float v = Cell(row, guides[h]);
            if (m > 0.0001f && m < 0.5f && v == 0.0f) {
                ++lost; // only while the right hand's tracking is lost (5.4 s to 6.1 s)
                EXPECT_EQ(h, 1);
                continue;
            }
            const float expected = m > 0.0001f && m < 0.5f ? std::exp(-10.0f * m) : 0.0f;
            EXPECT_NEAR(v, expected, 1e-6);
            audible[h] += v > 0.0f ? 1 : 0;
            contact += m <= 0.0001f ? 1 : 0;
        }
    }
    EXPECT_GT(audible[0], 300) << "the left hand is guided in from 0.6 m";
    EXPECT_GT(audible[1], 300);
    EXPECT_GT(contact, 50) << "two fingertips are pushed inside";
    EXPECT_GE(lost, 60) << "the right hand loses tracking for about 0.6 s";
}

TEST_F(MeshFinalSceneTest, EdgeThenCornerThenTheTonesOfTwoFingertips) {
    float edge = -1, corner = -1;
    std::map<std::string, int> toneFrames;
    for (const auto& row : rows) {
        const float t = Cell(row, "time");
        if (edge < 0 && Cell(row, "Audio/Audio_edge_left_0529.starts") > 0) edge = t;
        if (corner < 0 && Cell(row, "Audio/Audio_corner_left_0529.starts") > 0) corner = t;
        for (const auto& [name, index] : column) {
            if (name.rfind("Audio_touch_left_0529(Clone)", 0) == 0 && name.ends_with(".volume") &&
                std::stof(row.at(index)) > 0.0f) {
                ++toneFrames[name];
            }
        }
    }
    EXPECT_GT(edge, 4.0f);
    EXPECT_GT(corner, edge) << "the fingertip slides along the edge into the corner";
    EXPECT_EQ(toneFrames.size(), 2u) << "index and middle fingertip tones";
    EXPECT_GT(toneFrames["Audio_touch_left_0529(Clone)#2.volume"], 100);
}

TEST_F(MeshFinalSceneTest, LogAndLabelsMatchTheHandDistances) {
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
        if (t < 5.4f || t >= 6.1f) {
            ASSERT_LT(next, logLines.size());
            EXPECT_EQ(logLines[next++], "Right: " + FormatGeneral(right));
        }
    }
    EXPECT_EQ(next, logLines.size());
}

} // namespace
} // namespace sonotouch
