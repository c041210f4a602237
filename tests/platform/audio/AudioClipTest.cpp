/*
 * Checks the ways an audio clip comes into being: loaded from a sound file, generated from a short
 * text, filled by a callback, or built from samples. Files for the loading tests are written with
 * libsndfile into a temporary folder, so the expected samples are known. Bad files and bad texts
 * must give an InputError that quotes them, while impossible arguments from code give a
 * logic_error. The last test loads the project's own sounds and checks that they start, stop and
 * loop without a jump.
 */
#include "platform/audio/AudioClip.h"
#include "platform/audio/GeneratedClip.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace sonotouch;

namespace {

// Creates the folder but not the file, so a name that nothing writes can serve as a missing file.
// The folder is shared by the tests here, so each needs its own file names.
std::string TempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "sonotouch_audio_clip_test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void WritePcm16(const std::string& path, int channels, int rate, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failure here returns from this helper only; the calling test carries on.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The count is in frames, one sample for each channel: six values in stereo are 3 frames.
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(f);
}

// Other exception types pass through and fail the test. When nothing is thrown, the fixed text
// returned matches none of the expected prefixes, so the comparison fails and shows why.
template <class F>
std::string ThrownMessage(F&& f) {
    try {
        f();
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no InputError)";
}

} // namespace

TEST(AudioClipLoad, KeepsTheFilesRateAndChannels) {
    const std::string path = TempPath("stereo22k.wav");
    WritePcm16(path, 2, 22050, {0.0f, 0.5f, -0.5f, 0.25f, 0.75f, -1.0f});
    const auto clip = AudioClip::Load(path);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    // Counts samples per channel, so the six stored values make 3.
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_FALSE(clip->isStreamed());
    EXPECT_EQ(clip->name(), "stereo22k");
    EXPECT_EQ(clip->source, path);
    ASSERT_EQ(clip->data().size(), 6u);
    // Samples are interleaved, so index 1 is the second channel of the first frame and index 5
    // that of the last. One 16-bit step is about 3e-5, which the tolerance allows for.
    EXPECT_NEAR(clip->data()[1], 0.5f, 1e-4f);
    EXPECT_NEAR(clip->data()[5], -1.0f, 1e-4f);
}

TEST(AudioClipLoad, UnreadableFilesNameThePath) {
    const std::string notAudio = TempPath("notes.wav");
    std::ofstream(notAudio) << "this is text, not a sound";
    const std::string empty = TempPath("empty.wav");
    // A valid WAV header with no frames after it: well formed, yet refused like the others.
    WritePcm16(empty, 1, 44100, {});
    for (const std::string& path : {TempPath("missing.wav"), notAudio, empty}) {
        SCOPED_TRACE(path);
        const std::string message = ThrownMessage([&] { AudioClip::Load(path); });
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(message.rfind(path + ": cannot read audio: ", 0), 0u) << message;
    }
}

TEST(GeneratedClip, ToneAndSilence) {
    const auto tone = MakeGeneratedClip("tone:441:0.25");
    EXPECT_TRUE(IsGeneratedClip("tone:441:0.25"));
    EXPECT_EQ(tone->source, "tone:441:0.25");
    // A quarter of a second at 44100 samples a second.
    EXPECT_EQ(tone->samples(), 11025);
    EXPECT_EQ(tone->channels(), 1);
    EXPECT_EQ(tone->frequency(), 44100);
    const std::vector<float>& d = tone->data();
    EXPECT_EQ(d.front(), 0.0f);
    EXPECT_NEAR(d.back(), 0.0f, 1e-6f); // faded out: no click at the end
    const float peak = *std::max_element(d.begin(), d.end());
    EXPECT_NEAR(peak, 1.0f, 1e-3f);
    // 441 Hz is exactly 100 samples a period; past the fade the wave repeats.
    EXPECT_NEAR(d[1025], d[1125], 1e-5f);

    const auto silence = MakeGeneratedClip("silence:1");
    EXPECT_EQ(silence->samples(), 44100);
    EXPECT_TRUE(std::all_of(silence->data().begin(), silence->data().end(), [](float v) { return v == 0.0f; }));
    // An ordinary file path must not be taken for a generator text.
    EXPECT_FALSE(IsGeneratedClip("assets/audio/enter.wav"));
}

TEST(GeneratedClip, MalformedTextsAreRejected) {
    // Besides broken syntax, the list holds numbers that parse but make no usable clip. 30000 Hz
    // is above 22050, half the sample rate, and cannot be represented; silence:1e9 would need
    // about 4.4e13 samples.
    const char* cases[] = {"tone:440", "tone:abc:1", "tone:440:-1", "tone:0:1", "tone:30000:1", "tone:440:1x",
                           "tone:440:0.5:3", "tone:nan:1", "silence:", "silence:1:2", "silence:0", "silence:1e9",
                           "noise:1", ""};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::string message = ThrownMessage([&] { MakeGeneratedClip(text); });
        EXPECT_EQ(message.rfind("generated clip \"" + std::string(text) + "\": expected ", 0), 0u) << message;
    }
}

// The count is checked before the data is asked for, so the one read has to happen inside Create.
// The span covers the whole clip, here 4 samples of one channel.
TEST(AudioClipCreate, UnstreamedClipIsReadOnceIntoMemory) {
    int calls = 0;
    const auto clip = AudioClip::Create(
        "ramp", 4, 1, 44100, false,
        [&](std::span<float> out) {
            ++calls;
            for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i);
        },
        nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clip->data(), (std::vector<float>{0, 1, 2, 3}));
}

// In order: no length, a streamed clip with nothing to read from, 3 samples that do not divide
// into 2 channels, and no channels at all. These come from code and not from a user's file, so
// they are not InputErrors.
TEST(AudioClipCreate, BadShapesAreOurBugs) {
    EXPECT_THROW(AudioClip::Create("s", 0, 1, 44100, true, [](std::span<float>) {}, nullptr), std::logic_error);
    EXPECT_THROW(AudioClip::Create("s", 10, 1, 44100, true, nullptr, nullptr), std::logic_error);
    EXPECT_THROW(AudioClip::FromSamples("s", 2, 44100, {1, 2, 3}), std::logic_error);
    EXPECT_THROW(AudioClip::FromSamples("s", 0, 44100, {1}), std::logic_error);
}

TEST(CommittedClips, LoadAndLoopsAreSeamless) {
    struct Case {
        const char* file;
        bool loop;
    };
    const Case cases[] = {
        {"enter.wav", false},          {"exit.wav", false},           {"edge.wav", false},
        {"corner.wav", false},         {"edge_alt.wav", false},       {"corner_alt.wav", false},
        {"diagcheck.wav", false},      {"wood_tap.wav", false},       {"touch_loop_left.wav", true},
        {"touch_loop_right.wav", true}, {"guide_loop_left.wav", true}, {"guide_loop_right.wav", true},
        {"nohand_loop_left.wav", true}, {"nohand_loop_right.wav", true}, {"wood_rub_loop.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto clip = AudioClip::Load(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/audio/" + c.file);
        const std::vector<float>& d = clip->data();
        EXPECT_EQ(clip->frequency(), 44100);
        if (c.loop) {
            // The jump from the last sample back to the first is no bigger than the wave's own steps.
            float largestStep = 0.0f;
            // Measures the wave against itself, so no fixed limit has to suit both loud and quiet
            // loops. If neighbouring samples differ by at most 0.05, a seam of 0.2 would stand out
            // and fail.
            for (size_t i = 1; i < d.size(); ++i) largestStep = std::max(largestStep, std::fabs(d[i] - d[i - 1]));
            EXPECT_LE(std::fabs(d.front() - d.back()), largestStep);
        } else {
            // 66150 samples, which is one and a half seconds at the rate checked above.
            EXPECT_LE(clip->samples(), 44100 * 3 / 2);
            EXPECT_NEAR(d.back(), 0.0f, 1e-3f); // ends in silence, no click
        }
    }
}
