// The shipped Leap captures: their motions replay where the hands were, left and right the
// right way round, and Baseline_Cube hears the touches where the bones are inside the cube.
#include "import/Importer.h"
#include "import/RecordingFormats.h"

#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/motion/PlausibleUnits.h"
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
// Checks each shipped hand capture against the motion CSV made from it, running the same four
// tests once per capture name. One test imports the capture again and compares rows, one measures
// the hands in the raw capture, and one uses the capture's palm normals to judge on which side the
// thumbs lie in the motion. The last runs a scene on the motion and works out again, from sampled
// poses and the cube's box, which bones the trace should flag. The tests share only constant paths
// and names, so their order does not matter.
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;
// Each name leads to two files: "grab" stands for assets/recordings/grab.json and
// motions/recordings/grab.csv, so a new entry needs both.
const char* const kRecordings[] = {"grab", "three-claps", "confidence2"};

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The text after the comment lines: the header and the rows.
std::string Rows(const std::string& text) { return text.substr(text.find("\nt,hand,") + 1); }

/// Distance from the segment [a, b] to the box [lo, hi]; convex along the segment.
float SegmentBoxDistance(glm::vec3 a, glm::vec3 b, glm::vec3 lo, glm::vec3 hi) {
    auto at = [&](float s) {
        const glm::vec3 p = glm::mix(a, b, s);
        return glm::length(p - glm::clamp(p, lo, hi));
    };
    // Each round cuts a third off [l, h] on the side that cannot hold the minimum, which convexity
    // guarantees. On a tie the minimum lies between m1 and m2, so dropping the part below m1 is
    // still right.
    float l = 0.0f, h = 1.0f;
    for (int i = 0; i < 100; ++i) {
        const float m1 = l + (h - l) / 3.0f, m2 = h - (h - l) / 3.0f;
        if (at(m1) < at(m2)) {
            h = m2;
        } else {
            l = m1;
        }
    }
    // The ends are measured too, as the search only closes in on 0 or 1. A segment that enters the
    // box gives 0, never a negative depth.
    return std::min({at(0.0f), at(1.0f), at((l + h) * 0.5f)});
}

class RecordingsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordingsTest, TheShippedMotionIsWhatImportMakesOfTheRecording) {
    const std::string name = GetParam();
    ImportOptions o;
    o.input = (kRoot / "assets/recordings" / (name + ".json")).string();
    o.format = RecordingFormat::Leap;
    o.placeScene = (kRoot / "scenes/Baseline_Cube.json").string();
    o.output = (fs::temp_directory_path() / ("sonotouch-" + std::to_string(getpid()) + "-" + name + "-again.csv")).string();
    const ImportSummary s = ImportRecording(o);
    EXPECT_EQ(s.shape, "Cube");
    // Only the header and rows must match; the comment lines above them may differ.
    EXPECT_EQ(Rows(ReadAll(o.output)), Rows(ReadAll(kRoot / "motions/recordings" / (name + ".csv"))))
        << "motions/recordings/ holds the import of assets/recordings/ (docs/import.md gives the command)";
}

TEST_P(RecordingsTest, EveryHandOfTheCaptureMeasuresAsAnAdultHand) {
    // Leap's skeleton is not the hand model's: its finger bones must still measure a hand of
    // adult size (about 0.16 to 0.22 m), well inside what the unit check takes.
    const std::string name = GetParam();
    float shortest = 1e9f, longest = 0.0f;
    // The factor 0.001 turns the capture's millimetres into metres, the unit of the limits below:
    // 180 becomes 0.18.
    ReadLeapRecording((kRoot / "assets/recordings" / (name + ".json")).string(), 0.001f, [&](RecordedFrame& frame) {
        for (const RecordedHand& h : frame.hands) {
            if (!h.present) continue;
            const auto length = MeasuredHandLength(h.bones, h.given);
            // Guards the dereferences below. A failed ASSERT returns from this callback only, not
            // from the test.
            ASSERT_TRUE(length.has_value()) << h.where;
            shortest = std::min(shortest, *length);
            longest = std::max(longest, *length);
        }
    });
    EXPECT_GE(shortest, 0.16f);
    EXPECT_LE(longest, 0.22f);
}

TEST_P(RecordingsTest, TheLeftThumbIsRightOfTheLeftPalmSeenFromAboveWithThePalmDown) {
    const std::string name = GetParam();
    const json leap = json::parse(std::ifstream(kRoot / "assets/recordings" / (name + ".json")));
    CsvMotion motion((kRoot / "motions/recordings" / (name + ".csv")).string());
    // Capture timestamps are in microseconds and need not start at 0; the motion's clock starts at
    // the first frame.
    const double first = leap["frames"][0]["timestamp"].get<double>();
    int checked = 0;
    for (const json& frame : leap["frames"]) {
        const double t = (frame["timestamp"].get<double>() - first) * 1e-6;
        // A palm normal with y of -0.7 or lower is within about 45 degrees of straight down; other
        // hands are skipped, as the thumb's side says nothing reliable for them.
        for (const json& hand : frame["hands"]) {
            // Palm down in the recording (y is up in both frames).
            if (hand["palmNormal"][1].get<double>() > -0.7) continue;
            const int side = hand["type"] == "left" ? 0 : 1;
            // Rounding to whole microseconds takes out the noise of scaling by 1e-6, so the lookup
            // uses the double nearest to a six-decimal time such as 0.011111.
            const HandPose p = motion.Sample(side, std::round(t * 1e6) / 1e6);
            ASSERT_TRUE(p.initialised);
            // Seen from above: fingers along d; "right" of them is up × d.
            const glm::vec3 d = p.bones[9] - p.bones[0];
            // Works out to (d.z, 0, -d.x): fingers along +z give +x as right. The vector is not
            // normalised, since only the sign of the dot product below is used.
            const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), glm::vec3(d.x, 0.0f, d.z));
            const float thumbSide = glm::dot(p.bones[19] - p.bones[9], right);
            SCOPED_TRACE("t " + std::to_string(t) + (side == 0 ? " left" : " right"));
            if (side == 0) {
                EXPECT_GT(thumbSide, 0.0f) << "the left thumb lies right of the left palm";
            } else {
                EXPECT_LT(thumbSide, 0.0f) << "the right thumb lies left of the right palm";
            }
            ++checked;
        }
    }
    // One palm-down hand is enough for the thumb check to decide; the fallback below is for
    // captures that have none.
    if (checked > 0) return;
    // Clapping hands never turn their palms down: then the left hand is the one on the left.
    for (const json& frame : leap["frames"]) {
        const double t = std::round((frame["timestamp"].get<double>() - first)) * 1e-6;
        const HandPose left = motion.Sample(0, t);
        const HandPose right = motion.Sample(1, t);
        // The fallback needs both hands in view in every frame of the capture, because it compares
        // their positions.
        ASSERT_TRUE(left.initialised && right.initialised);
        EXPECT_LT(left.bones[0].x, right.bones[0].x) << "t " << t;
        ++checked;
    }
    // Keeps the fallback from passing on a capture with hardly any frames to compare.
    EXPECT_GT(checked, 10);
}

TEST_P(RecordingsTest, BaselineCubeTouchesWhereTheBonesAreInsideTheCube) {
    const std::string name = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-recording-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    json scene = json::parse(std::ifstream(kRoot / "scenes/Baseline_Cube.json"));
    // The scene copy is written to a temporary directory, where relative includes would no longer
    // resolve, so they are made absolute.
    for (json& obj : scene["objects"]) obj["include"] = (kRoot / "scenes" / obj["include"].get<std::string>()).string();
    const std::string motionPath = (kRoot / "motions/recordings" / (name + ".csv")).string();
    scene["motion"] = motionPath;
    json trace = json::array();
    for (const char* hand : {"l", "r"}) {
        // One column per hand and bone. The loop over the rows builds the same names to look the
        // flags up, so both spellings must change together.
        for (int i = 0; i < kBoneCount; ++i) trace.push_back("Cube.Baseline_Cube.m_isStaying_" + std::string(hand) + "[" + std::to_string(i) + "]");
    }
    scene["trace"] = trace;
    std::ofstream(dir / "scene.json") << scene.dump();
    RunOptions o;
    o.scenePath = (dir / "scene.json").string();
    o.outDir = (dir / "out").string();
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "test");
    // Must be an ASSERT: everything below reads files that the run writes.
    ASSERT_EQ(RunScene(o).exitCode, 0);
    EXPECT_EQ(ReadAll(dir / "out/errors.log"), "");
    const json manifest = json::parse(std::ifstream(dir / "out/run.json"));
    EXPECT_EQ(manifest["motionImport"]["source"]["format"], "leap") << "the run says how its motion was made";

    std::ifstream in(dir / "out/trace.csv");
    std::string line;
    std::getline(in, line);
    std::map<std::string, std::size_t> column;
    {
        std::stringstream s(line);
        std::size_t i = 0;
        // Maps each header cell to its zero-based position, so the checks do not depend on column
        // order. A column that is absent makes at() throw and fails the test.
        for (std::string cell; std::getline(s, cell, ',');) column[cell] = i++;
    }
    CsvMotion motion(motionPath);
    const glm::vec3 lo(-0.1f, 1.0f, 0.3f), hi(0.1f, 1.2f, 0.5f); // the cube of scenes/common/shapes/cube.json
    const char* hands[2] = {"l", "r"};
    const char* tones[2] = {"Audio/Audio_trigger_left.playing", "Audio/Audio_trigger_right.playing"};
    std::array<int, 2> touching{};
    int frames = 0;
    // The header is already consumed, so k is 0 for the first data row. Rows are 1/90 s apart: row
    // 45 is compared with the pose at 0.5 s.
    for (int k = 0; std::getline(in, line); ++k, ++frames) {
        std::vector<std::string> row;
        std::stringstream s(line);
        for (std::string cell; std::getline(s, cell, ',');) row.push_back(cell);
        for (int side = 0; side < 2; ++side) {
            const HandPose pose = motion.Sample(side, k / 90.0);
            int staying = 0;
            for (int b = 0; b < kBoneCount; ++b) {
                const bool flag = row.at(column.at("Cube.Baseline_Cube.m_isStaying_" + std::string(hands[side]) + "[" + std::to_string(b) + "]")) == "1";
                staying += flag ? 1 : 0;
                if (!pose.initialised) {
                    EXPECT_FALSE(flag) << "frame " << k << ": a hand out of view touches nothing";
                    continue;
                }
                const BoneSegment seg = CapsuleSegment(pose.bones, b);
                // Negative when the bone's capsule reaches into the cube. A segment 5 mm away with
                // a radius of 8 mm gives -3 mm, so its flag must be set; with a radius of 4 mm the
                // gap is +1 mm and it must not be.
                const float gap = SegmentBoxDistance(seg.start, seg.end, lo, hi) - BoneCapsuleRadius(b);
                // Within 0.1 mm of the surface either answer is right.
                if (gap < -1e-4f) {
                    EXPECT_TRUE(flag) << "frame " << k << " " << BoneNames()[static_cast<std::size_t>(b)] << " is inside";
                }
                if (gap > 1e-4f) {
                    EXPECT_FALSE(flag) << "frame " << k << " " << BoneNames()[static_cast<std::size_t>(b)] << " is outside";
                }
            }
            // Counts frames, not bones: a frame with five flagged bones adds one for that hand.
            if (staying > 0) ++touching[static_cast<std::size_t>(side)];
            // Checked one way only: a tone needs a flagged bone on the same side, but a flagged
            // bone may go without a tone.
            if (row.at(column.at(tones[side])) == "1") {
                EXPECT_GT(staying, 0) << "frame " << k << ": a tone without a bone inside";
            }
        }
    }
    // More than 250 rows is about 2.8 s at 90 rows a second, so a run that stops early cannot pass
    // on a few good rows.
    EXPECT_GT(frames, 250);
    // Without a touch the checks above could pass on unset flags alone; one hand touching is
    // enough.
    EXPECT_GT(touching[0] + touching[1], 0) << "the recording, placed at the cube, touches it";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shipped, RecordingsTest, ::testing::ValuesIn(kRecordings),
                         [](const auto& param) {
                             // GoogleTest allows no hyphens in parameter names, so "three-claps"
                             // becomes "threeclaps".
                             std::string n = param.param;
                             std::erase(n, '-');
                             return n;
                         });

} // namespace
} // namespace sonotouch
