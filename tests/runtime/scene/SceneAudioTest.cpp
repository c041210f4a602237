/*
 * Plays a known ramp through the mixer while its source is asked to start in every frame, and
 * checks the output sample by sample. Each case writes a small scene with its audio setting, loads
 * it, attaches the ramp as stored samples or as a stream, and alternates Play, a trace row and a
 * block of sound. After the mixer has finished, the mix shows whether the clip went on or began
 * again, and the trace file shows one start per frame.
 */
#include "runtime/scene/SceneLoader.h"

#include "TestSupport.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "runtime/records/TraceWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace sonotouch {
namespace {

// Longer than the 1000 samples played, so the clip never ends within the test; as a power of two
// it also makes the ramp values exact in a float.
constexpr int kClipLength = 4096;
constexpr int kBlock = 100; // sample frames per frame
constexpr int kFrames = 10;

// Each sample has its own value, so a wrong position shows at once. Adding 1 keeps the first
// sample away from 0, which would look like silence.
float RampValue(int i) { return static_cast<float>(i + 1) / kClipLength; }

std::shared_ptr<AudioClip> Ramp(bool stream) {
    if (!stream) {
        std::vector<float> samples(kClipLength);
        for (int i = 0; i < kClipLength; ++i) samples[static_cast<std::size_t>(i)] = RampValue(i);
        return AudioClip::FromSamples("ramp", 1, AudioMixer::kSampleRate, std::move(samples));
    }
    // Mixer thread only: the read position the stream keeps itself.
    auto position = std::make_shared<int>(0);
    // Both callbacks share the one counter: the first fills a block and moves it on, the second
    // sets it when the clip is sent to a position, which is what a restart relies on.
    return AudioClip::Create(
        "ramp-stream", kClipLength, 1, AudioMixer::kSampleRate, true,
        [position](std::span<float> out) {
            for (float& v : out) v = RampValue((*position)++ % kClipLength);
        },
        [position](int p) { *position = p; });
}

struct Case {
    const char* name;
    const char* audioSetting; // the scene's "audio" object, or empty for the default
    bool stream;
    // Whether the loaded scene should hold the restart mode; it also selects the expected samples.
    bool restart;
};

// A source asked to start in every frame, rendered through the mixer.
class StartedEveryFrame : public ::testing::TestWithParam<Case> {};

TEST_P(StartedEveryFrame, PlaysThroughOrRestartsAsTheSceneSays) {
    const Case& c = GetParam();
    std::string scene = R"({"name": "Starts", )";
    // With an empty setting the key is left out entirely, so that case tests the default.
    if (*c.audioSetting != '\0') scene += std::string(R"("audio": )") + c.audioSetting + ", ";
    scene += R"("objects": [{"name": "S", "components": [{"type": "AudioSource"}]}]})";
    const std::string path = test::WriteTempFile(std::string("starts_") + c.name + ".json", scene);

    // Declared before the mixer, whose callback appends to it, so that it also outlives the mixer.
    std::vector<float> mix;
    AudioMixer mixer([&](std::span<const float> s) { mix.insert(mix.end(), s.begin(), s.end()); });
    LoadedScene loaded = LoadSceneFile(path, DefaultRegistry(), &mixer);
    EXPECT_EQ(loaded.scene->playWhilePlaying, c.restart ? PlayWhilePlaying::Restart : PlayWhilePlaying::Continue);
    AudioSource& source = *loaded.scene->Find("S")->GetComponent<AudioSource>();
    source.clip = Ramp(c.stream);
    // An empty file made for its path; the case name keeps the cases from sharing one.
    const std::string tracePath = test::WriteTempFile(std::string("starts_") + c.name + ".csv", "");
    {
        TraceWriter trace(tracePath, *loaded.scene);
        for (int k = 0; k < kFrames; ++k) {
            // Play comes before the row so that the request is counted in the row of its own
            // frame.
            source.Play();
            trace.WriteRow(k, k / 90.0);
            mixer.QueueBlock(kBlock);
        }
        trace.Close();
    }
    // The mix is looked at only after this call, when the queued blocks have been rendered.
    mixer.Finish();

    // Two interleaved channels of 100 * 10 sample frames give 2000 values.
    ASSERT_EQ(mix.size(), 2u * kBlock * kFrames);
    for (int n = 0; n < kBlock * kFrames; ++n) {
        // Continue: the clip goes on through the frames; restart: each block from the top.
        const float expected = RampValue(c.restart ? n % kBlock : n);
        ASSERT_FLOAT_EQ(mix[2 * static_cast<std::size_t>(n)], expected) << "sample " << n;
        ASSERT_FLOAT_EQ(mix[2 * static_cast<std::size_t>(n) + 1], expected) << "sample " << n;
    }

    // The trace counts one start request per frame in both modes.
    std::ifstream in(tracePath);
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    // Looping on the stream state, not on getline's result, keeps an empty last cell.
    for (std::stringstream h(header); h.good();) {
        std::string n;
        std::getline(h, n, ',');
        names.push_back(n);
    }
    // A missing column gives names.size(), which the next check turns into a failure that prints
    // the heading.
    const auto column = std::find(names.begin(), names.end(), "S.starts") - names.begin();
    ASSERT_LT(static_cast<std::size_t>(column), names.size()) << header;
    int rows = 0;
    for (std::string line; std::getline(in, line); ++rows) {
        std::vector<std::string> cells;
        for (std::stringstream l(line); l.good();) {
            std::string cell;
            std::getline(l, cell, ',');
            cells.push_back(cell);
        }
        ASSERT_GT(cells.size(), static_cast<std::size_t>(column));
        EXPECT_EQ(cells[static_cast<std::size_t>(column)], "1") << line;
    }
    EXPECT_EQ(rows, kFrames);
}

// The case names become part of the test names and of the file names, so they have to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, StartedEveryFrame,
                         ::testing::Values(Case{"Default", "", false, false},
                                           Case{"Continue", R"({"playWhilePlaying": "continue"})", false, false},
                                           Case{"Restart", R"({"playWhilePlaying": "restart"})", false, true},
                                           Case{"StreamContinue", R"({"playWhilePlaying": "continue"})", true, false},
                                           Case{"StreamRestart", R"({"playWhilePlaying": "restart"})", true, true}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
} // namespace sonotouch
