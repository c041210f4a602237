/*
 * Feeds a scripted list of hand frames through LiveMotion and checks that the motion.csv it
 * records replays to the same values. The main test samples both hands and the keys once per
 * frame, keeps what it got, closes the recording, then opens the file with CsvMotion and compares
 * frame by frame with exact equality. The script mixes in a hand that comes and goes, key names
 * that are not keys and one oversized pose. A second test covers a folder that cannot be written.
 */
#include "live/LiveMotion.h"

#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/output/OutputError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

/// A hand source of scripted frames: frame k gets script[k] (the last one after the end).
class ScriptedFeed final : public HandFeed {
public:
    explicit ScriptedFeed(std::vector<FrameInput> script) : m_script(std::move(script)) {}
    void Take(int frame, double, int, FrameInput& out) override {
        // The index stops at the last entry, so with 60 frames a request for frame 75 gets
        // script[59]. The script must hold at least one frame, since size() - 1 wraps round when
        // it is empty.
        out = m_script[std::min(static_cast<std::size_t>(frame), m_script.size() - 1)];
    }
    std::string name() const override { return "scripted"; }
    std::string RecordJson() const override { return "{}"; }

private:
    std::vector<FrameInput> m_script;
};

HandPose RestingHand(int side, glm::vec3 wrist, float jitter, std::mt19937& random) {
    HandPose p;
    p.bones = PlaceHand(side, wrist, glm::vec3(0.0f), 0.2f);
    // Digits no short decimal holds: the file must still give back these very floats.
    std::uniform_real_distribution<float> d(-jitter, jitter);
    for (glm::vec3& b : p.bones) b += glm::vec3(d(random), d(random), d(random));
    return p;
}

class LiveMotionTest : public ::testing::Test {
protected:
    fs::path m_dir = fs::path(::testing::TempDir()) / ("live_motion_" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(m_dir); }
    void TearDown() override { fs::remove_all(m_dir); }
};

TEST_F(LiveMotionTest, TheFileGivesBackExactlyWhatEachFrameUsed) {
    constexpr int kFps = 90;
    constexpr int kFrames = 60;
    // The fixed seed makes each run use the same jitter, so a failing frame can be reproduced.
    std::mt19937 random(7);
    std::vector<FrameInput> script(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        FrameInput& in = script[static_cast<std::size_t>(k)];
        in.hands[0] = RestingHand(0, {-0.2f + 0.001f * static_cast<float>(k), 1.1f, 0.3f}, 1e-3f, random);
        in.hands[0].pinch[1] = k % 3 == 0;
        in.hands[0].confident = k % 7 != 0;
        // The right hand comes into view at frame 20 and goes again at 40.
        in.hands[1] = k >= 20 && k < 40 ? RestingHand(1, {0.2f, 1.1f, 0.3f}, 1e-3f, random) : HandPose{false, false};
        if (k == 10) in.keys = {"space", "a"};
        if (k == 11) in.keys = {"Space", "nokey"}; // no key names: passed over
    }
    // A frame whose hand no motion can hold (a unit mistake) keeps the last good pose.
    script[30].hands[0].bones[5] *= 1000.0f;

    const std::string path = (m_dir / "motion.csv").string();
    LiveMotion live(std::make_unique<ScriptedFeed>(script), [&] { return path; }, kFps, 100.0);
    std::vector<std::array<HandPose, 2>> used;
    std::vector<std::set<std::string>> keys;
    for (int k = 0; k < kFrames; ++k) {
        const double t = static_cast<double>(k) / kFps;
        used.push_back({live.Sample(0, t), live.Sample(1, t)});
        keys.push_back(live.KeysDown(k, kFps));
        if (k == 12) live.AddKey("z"); // a terminal's key, for the next frame
    }
    // Close comes before the replay, which reads the file that this recording wrote.
    live.Close(kFrames);
    // Only the left hand of frame 30 is refused; the unknown key names of frame 11 do not count
    // here.
    EXPECT_EQ(live.refused(), 1);
    EXPECT_EQ(keys[10], (std::set<std::string>{"a", "space"}));
    EXPECT_TRUE(keys[11].empty());
    EXPECT_EQ(keys[13], (std::set<std::string>{"z"}));
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(used[30][0].bones[5][axis], used[29][0].bones[5][axis]);

    CsvMotion replay(path);
    // Taking off 1e-9 before rounding up keeps a duration that lands a hair above 60 frames from
    // counting as 61.
    EXPECT_EQ(static_cast<int>(std::ceil(replay.duration() * kFps - 1e-9)), kFrames);
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const double t = static_cast<double>(k) / kFps;
        for (int side = 0; side < 2; ++side) {
            const HandPose a = used[static_cast<std::size_t>(k)][static_cast<std::size_t>(side)];
            const HandPose b = replay.Sample(side, t);
            EXPECT_EQ(a.initialised, b.initialised);
            EXPECT_EQ(a.confident, b.confident);
            EXPECT_EQ(a.pinch, b.pinch);
            for (std::size_t i = 0; i < kBoneCount; ++i) {
                for (int axis = 0; axis < 3; ++axis) ASSERT_EQ(a.bones[i][axis], b.bones[i][axis]) << "bone " << i;
            }
        }
        EXPECT_EQ(replay.KeysDown(k, kFps), keys[static_cast<std::size_t>(k)]);
    }
}

TEST_F(LiveMotionTest, AFolderItCannotWriteIsAnOutputError) {
    // The folder "no" is never created. Construction stands outside EXPECT_THROW, so the error has
    // to come from the first Sample and not from the constructor.
    LiveMotion live(std::make_unique<ScriptedFeed>(std::vector<FrameInput>(1)), [&] { return (m_dir / "no" / "motion.csv").string(); }, 90, 1.0);
    EXPECT_THROW(live.Sample(0, 0.0), OutputError);
}

} // namespace
} // namespace sonotouch
