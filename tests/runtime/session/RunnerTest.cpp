/*
 * Runs whole scenes and checks what comes out of them: the output files, the exit code, the error
 * texts and, in one test, the state of sources and colours frame by frame. Most tests build their
 * input with Options, hand it to RunScene and read the results back from a TempDir through
 * ReadAll. The frame-by-frame test skips RunScene and drives an Engine itself, so that it can look
 * at the scene between frames. The demo scene in the source tree is the common input, and one test
 * writes a changed copy beside it, so that folder must be writable.
 */
#include "runtime/session/Runner.h"

#include "core/Colors.h"
#include "core/SceneNames.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Errors.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Renderer.h"
#include "runtime/motion/Motion.h"
#include "runtime/scene/SceneLoader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// kDemoScene is built from this string, and globals in one source file are initialised in the
// order they are defined, so kRoot has to stay above it.
const std::string kRoot = SONOTOUCH_SOURCE_DIR;
const std::string kDemoScene = kRoot + "/scenes/Baseline_Cube.json";

// A file that cannot be opened reads as an empty string, just like an empty file. A test that
// cares about the difference has to check that the file exists first.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Per process too: several build folders may test at once.
        m_path = fs::temp_directory_path() / (std::string("sonotouch-") + info->test_suite_name() + "-" + info->name() + "-" +
                                              std::to_string(::getpid()));
        // A process id can come round again, so a folder left by a run that ended before its
        // destructor is cleared before use.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& s) const { return m_path / s; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The unnamed stream is closed at the end of its statement, so the text has left the stream's
// buffer before a test lets the runner open the file.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

RunOptions Options(const std::string& scene, const fs::path& out) {
    RunOptions o;
    o.scenePath = scene;
    o.outDir = out.string();
    // A fixed time instead of the real clock, so two runs compared byte for byte cannot differ by
    // when they were started.
    o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
    return o;
}

// Returns the message of the InputError that the run must throw. Another exception type passes
// through and fails the test in GoogleTest itself. A run that throws nothing is recorded as a
// failure and yields an empty string, so the caller's search for its expected text fails as well.
std::string ExpectInputError(const RunOptions& o) {
    try {
        RunScene(o);
    } catch (const InputError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no input error";
    return {};
}

TEST(Runner, SameInputsGiveByteIdenticalOutputs) {
    TempDir dir;
    RunScene(Options(kDemoScene, dir / "a"));
    RunScene(Options(kDemoScene, dir / "b"));
    for (const char* f : {"audio.wav", "debug.log", "trace.csv", "scene.json", "errors.log"}) {
        SCOPED_TRACE(f);
        // Checked before the comparison because two missing files would both read as empty and
        // count as equal.
        ASSERT_TRUE(fs::exists(dir / "a" / f));
        EXPECT_EQ(ReadAll(dir / "a" / f), ReadAll(dir / "b" / f));
    }
    EXPECT_EQ(ReadAll(dir / "a" / "errors.log"), "") << "the demo runs without component errors";
    // 44100 samples × 2 channels × 4 bytes is 352800 bytes, one second of sound, so the file must
    // hold more than that.
    EXPECT_GT(fs::file_size(dir / "a" / "audio.wav"), 44100u * 2 * 4) << "seconds of stereo float audio";
}

TEST(Runner, TraceHasFixedColumnsAndOneRowPerFrame) {
    TempDir dir;
    RunOptions o = Options(kDemoScene, dir / "out");
    o.fps = 30;
    o.duration = 1.0;
    const RunResult r = RunScene(o);
    // 30 frames a second for 1.0 s gives 30 frames, and the trace must have the same number of
    // rows below its header.
    EXPECT_EQ(r.frames, 30);
    std::istringstream trace(ReadAll(dir / "out" / "trace.csv"));
    std::string header;
    std::getline(trace, header);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(header.rfind("frame,time,", 0), 0u);
    EXPECT_NE(header.find("Audio/Audio_trigger_left.playing"), std::string::npos) << header;
    EXPECT_NE(header.find("Cube.r"), std::string::npos);
    int rows = 0;
    for (std::string line; std::getline(trace, line);) ++rows;
    EXPECT_EQ(rows, 30);
}

/// Runs the demo frame by frame and checks each touch tone against the capsules that really
/// overlap the cube, and the colour against the diagonal check.
TEST(Runner, DemoTonesFollowTheBonesInsideTheCube) {
    LoadedScene loaded = LoadSceneFile(kDemoScene, DefaultRegistry(), nullptr);
    Scene& scene = *loaded.scene;
    const MotionFile motion = LoadMotion(loaded.motionPath);
    std::array<HandSkeleton*, 2> skeletons{};
    scene.ForEachObject([&](GameObject& o) {
        // The comparison is used as an index: false puts the left hand in slot 0, true the right
        // hand in slot 1. SampleHand, inside and touchedFrames use the same numbering. An object
        // with a HandSkeleton must also carry a TrackedHand, since its side is read without a
        // check.
        if (auto* s = o.GetComponent<HandSkeleton>()) skeletons[o.GetComponent<TrackedHand>()->side == "right"] = s;
    });
    ASSERT_TRUE(skeletons[0] && skeletons[1]);
    GameObject* cube = scene.Find("Cube");
    ASSERT_NE(cube, nullptr);
    const Collider& box = *cube->GetComponent<Collider>();
    AudioSource& left = *scene.Find(names::kTriggerLeft)->GetComponent<AudioSource>();
    AudioSource& right = *scene.Find(names::kTriggerRight)->GetComponent<AudioSource>();
    AudioSource& check = *scene.Find(names::kDiagCheck)->GetComponent<AudioSource>();

    Engine engine(scene);
    const int fps = 90;
    auto pose = [&](double t) {
        for (int side = 0; side < 2; ++side) skeletons[static_cast<std::size_t>(side)]->ApplyPose(SampleHand(motion, side, t));
    };
    // The hands take their first pose before the scene starts, so start code meets them where the
    // motion begins.
    pose(0.0);
    engine.StartScene();
    std::array<int, 2> touchedFrames{};
    int checkFrames = 0;
    // The small subtraction absorbs rounding in the product: 270.00000000000006 would otherwise
    // round up to 271 frames, while an exact 270 still gives 270.
    const int frames = static_cast<int>(std::ceil(motion.duration * fps - 1e-9));
    for (int k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / fps;
        // The pose goes in before the engine's frame, and the overlap test below uses that same
        // pose. Swapping the two would compare this frame's bones with the previous frame's tones.
        pose(t);
        engine.Frame(k, static_cast<float>(t), 1.0f / fps);
        std::array<bool, 2> inside{};
        for (std::size_t side = 0; side < 2; ++side) {
            scene.ForEachObject([&](GameObject& o) {
                // Keeps only capsules below this hand's skeleton. One enabled capsule in the cube
                // is enough, and the flag is not cleared within the frame, so several bones inside
                // still count as one touch.
                if (!o.transform().IsChildOf(skeletons[side]->transform())) return;
                if (auto* c = o.GetComponent<CapsuleCollider>(); c != nullptr && c->enabled && Physics::Overlap(*c, box)) {
                    inside[side] = true;
                }
            });
        }
        SCOPED_TRACE("frame " + std::to_string(k));
        // While the check tone plays it takes precedence: both touch tones must be silent and the
        // cube yellow, even when bones are inside.
        if (check.isPlaying()) {
            ++checkFrames;
            EXPECT_FALSE(left.isPlaying());
            EXPECT_FALSE(right.isPlaying());
            EXPECT_TRUE(ColorEquals(cube->GetComponent<Renderer>()->material->color, colors::kYellow));
        } else {
            EXPECT_EQ(left.isPlaying(), inside[0]);
            EXPECT_EQ(right.isPlaying(), inside[1]);
            // The hands take turns in the demo: the colour is the touching hand's, white after
            // its last bone left, and yellow stays once the diagonal held.
            const glm::vec4 colour = cube->GetComponent<Renderer>()->material->color;
            if (inside[0]) {
                EXPECT_TRUE(ColorEquals(colour, colors::kBlue));
            } else if (inside[1]) {
                EXPECT_TRUE(ColorEquals(colour, colors::kRed));
            } else {
                EXPECT_TRUE(ColorEquals(colour, checkFrames > 0 ? colors::kYellow : colors::kWhite));
            }
        }
        for (std::size_t side = 0; side < 2; ++side) touchedFrames[side] += inside[side] ? 1 : 0;
    }
    EXPECT_TRUE(engine.failures().empty());
    // At 90 frames a second this asks for at least 46 touched frames per hand, and for at least 91
    // check frames below. Without these floors the loop would also pass on a motion that never
    // reaches the cube.
    EXPECT_GT(touchedFrames[0], fps / 2) << "the left hand touches for a while";
    EXPECT_GT(touchedFrames[1], fps / 2) << "the right hand touches for a while";
    EXPECT_GT(checkFrames, fps) << "the diagonal holds for more than a second";
}

TEST(Runner, MissingAudioObjectIsAComponentErrorAndTheRunGoesOn) {
    TempDir dir;
    std::string scene = ReadAll(kDemoScene);
    const std::string include = "{\"include\": \"common/audio_sources.json\"},";
    ASSERT_NE(scene.find(include), std::string::npos);
    // The include is swapped for just the two trigger sources, which leaves Audio_diagcheck out of
    // the scene.
    scene.replace(scene.find(include), include.size(),
                  "{\"name\": \"Audio_trigger_left\", \"components\": [{\"type\": \"AudioSource\"}]},"
                  "{\"name\": \"Audio_trigger_right\", \"components\": [{\"type\": \"AudioSource\"}]},");
    // Keep the includes resolvable: the scene sits beside the shipped ones.
    const fs::path path = fs::path(kRoot) / "scenes" / "TestMissingAudio.tmp.json";
    Write(path, scene);
    RunOptions o = Options(path.string(), dir / "out");
    // The 45 failures expected below are one per frame over half a second at 90 frames a second.
    // Options leaves fps alone, so the count depends on the default in RunOptions.
    o.duration = 0.5;
    const RunResult r = RunScene(o);
    fs::remove(path);
    EXPECT_EQ(r.exitCode, 0);
    const std::string errors = ReadAll(dir / "out" / "errors.log");
    EXPECT_NE(errors.find("Cube: Baseline_Cube.Start: null reference: scene object \"Audio_diagcheck\" not found"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Baseline_Cube.Update"), std::string::npos) << "later frames fail at the unset field";
    EXPECT_NE(errors.find("45 times"), std::string::npos) << errors;
    // The same component errors that left the exit code at 0 must now turn it into 1. The scene is
    // written again because it was removed after the first run.
    o.strict = true;
    Write(path, scene);
    EXPECT_EQ(RunScene(o).exitCode, 1);
    fs::remove(path);
}

TEST(Runner, BadInputNamesTheFileAndWhatWasExpected) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string sceneText; // empty: use the demo scene
        std::string motionText;
        std::string expected;
    };
    const std::string motionOk = R"({"duration": 1, "left": [{"t": 0, "wrist": [0, 1, 0]}], "right": []})";
    const Case cases[] = {
        {"bad motion field", "", R"({"duration": 1, "left": [{"t": 0, "wrist": [0, 1]}], "right": []})",
         "/left/0/wrist: expected 3 numbers"},
        {"scene syntax", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}", motionOk, ".json:2:"},
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", motionOk,
         "/objects/0/components/0/type: expected a component type"},
        {"bad setting", R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "volume": "loud"}]}]})",
         motionOk, "/objects/0/components/0/volume: expected a number"},
        {"unknown setting", R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "volme": 1}]}]})",
         motionOk, "/objects/0/components/0/volme: expected a setting of AudioSource"},
        {"bad transform", R"({"objects": [{"name": "A", "position": [0, 1]}]})", motionOk,
         "/objects/0/position: expected 3 numbers"},
        {"missing include", R"({"objects": [{"include": "nowhere.json"}]})", motionOk, "nowhere.json: cannot read file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path motion = dir / "motion.json";
        Write(motion, c.motionText);
        std::string scenePath = kDemoScene;
        if (!c.sceneText.empty()) {
            scenePath = (dir / "scene.json").string();
            Write(scenePath, c.sceneText);
        }
        RunOptions o = Options(scenePath, dir / "out");
        // Replaces the motion the scene would use, so the first case can pair the intact demo
        // scene with a broken motion. The other cases pair a broken scene with a good motion,
        // leaving one fault to report at a time.
        o.motionPath = motion.string();
        const std::string message = ExpectInputError(o);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    RunOptions missing = Options((dir / "none.json").string(), dir / "out");
    EXPECT_NE(ExpectInputError(missing).find("none.json: no such scene file"), std::string::npos);
}

} // namespace
} // namespace sonotouch
