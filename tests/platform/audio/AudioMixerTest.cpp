/*
 * Queues blocks of output frames on a mixer whose sink appends interleaved stereo floats to a
 * vector, then compares that vector with values worked out by hand or by a plain reference loop.
 * The fixture's cases follow one path: add a source, set it up, play it, queue blocks, call
 * Finish(), and only then read the mix. Streamed clips also log their callbacks, so read sizes and
 * repositioning can be checked next to the sound. The last part renders one long scripted session
 * under different sink delays, draining habits and rendering modes, and requires identical bytes
 * from each.
 */
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/GeneratedClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace sonotouch;

namespace {

// At the default 44100 Hz and pitch 1 each value lands on one output frame, so a test can read the
// clip's numbers straight out of the mix.
std::shared_ptr<AudioClip> Samples(std::vector<float> values, int frequency = 44100) {
    return AudioClip::FromSamples("clip", 1, frequency, std::move(values));
}

/// A stream whose sample k of a pass is k (so the mix shows which sample played) and which
/// logs every callback: "set 0", "read 300".
struct LoggingStream {
    std::vector<std::string> log;
    int next = 0;

    // Both callbacks capture this, so the stream must stay at its address for as long as a mixer
    // may read the clip. The log and the counter have no lock; the tests look at them after
    // Finish().
    std::shared_ptr<AudioClip> Clip(int length, int frequency = 44100) {
        return AudioClip::Create(
            "logged", length, 1, frequency, true,
            [this](std::span<float> out) {
                log.push_back("read " + std::to_string(out.size()));
                for (float& v : out) v = static_cast<float>(next++);
            },
            [this](int position) {
                log.push_back("set " + std::to_string(position));
                // Restarting the counter at the position makes the sample value equal its index in
                // the clip again after each loop or restart.
                next = position;
            });
    }
};

/// A mixer whose sink collects the mix; `left(i)` / `right(i)` read output frame i. Every
/// case runs with the mixer on its own thread and inline.
struct MixerFixture : ::testing::TestWithParam<AudioMixer::Rendering> {
    // Declared before the mixer so that it is destroyed after it: the sink writes here for as long
    // as the mixer lives. The sources are declared last and so go first, while the mixer they are
    // registered with still exists.
    std::vector<float> mix;
    AudioMixer mixer{[this](std::span<const float> s) { mix.insert(mix.end(), s.begin(), s.end()); }, GetParam()};
    std::vector<std::unique_ptr<AudioSource>> sources;

    // The mixer is given a raw pointer, so each source lives in its own allocation and keeps its
    // address when the vector grows. The source comes back registered but stopped; the caller has
    // to call Play().
    AudioSource& Add(std::shared_ptr<AudioClip> clip, bool loop = false) {
        auto& s = *sources.emplace_back(std::make_unique<AudioSource>());
        s.clip = std::move(clip);
        s.loop = loop;
        mixer.Register(&s);
        return s;
    }
    // Finish() makes the queued blocks complete in the mix, so it may be read on return. Render()
    // can be called again, and playback goes on from where the last block ended.
    void Render(std::initializer_list<int> blocks) {
        for (int frames : blocks) mixer.QueueBlock(frames);
        mixer.Finish();
    }
    // Frames are stored left then right, so frame 3 is at 6 and 7. at() throws when the mix is
    // shorter than expected instead of reading past its end.
    float left(size_t i) const { return mix.at(2 * i); }
    float right(size_t i) const { return mix.at(2 * i + 1); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Rendering, MixerFixture,
                         ::testing::Values(AudioMixer::Rendering::OwnThread, AudioMixer::Rendering::Inline),
                         [](const auto& param) { return param.param == AudioMixer::Rendering::Inline ? "Inline" : "OwnThread"; });

TEST_P(MixerFixture, VolumeAndBalanceLaw) {
    struct Case {
        const char* name;
        float volume;
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {
        {"Centre", 1.0f, 0.0f, 1.0f, 1.0f},      {"HardLeft", 1.0f, -1.0f, 1.0f, 0.0f},
        {"HardRight", 1.0f, 1.0f, 0.0f, 1.0f},   {"HalfRightHalfVolume", 0.5f, 0.5f, 0.25f, 0.5f},
        {"QuarterLeft", 0.8f, -0.25f, 0.8f, 0.6f}, {"PanOutOfRange", 1.0f, -4.0f, 1.0f, 0.0f},
        {"Silent", 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mix.clear();
        AudioSource& s = Add(Samples({1.0f, 1.0f}));
        s.SetVolume(c.volume);
        s.panStereo = c.pan;
        s.Play();
        Render({1});
        EXPECT_NEAR(left(0), c.left, 1e-6f);
        EXPECT_NEAR(right(0), c.right, 1e-6f);
        // The fixture still owns this source and its two-sample clip has a frame left to play, so
        // without this it would be heard in the next case.
        mixer.Unregister(&s);
    }
}

// 0.75 + 0.75 must come out as 1.5, above full scale, and 0.75 - 0.25 as 0.5. These values are
// exact in binary, which allows comparing with ==.
TEST_P(MixerFixture, SourcesAreSummedWithoutClipping) {
    Add(Samples({0.75f, 0.75f})).Play();
    Add(Samples({0.75f, -0.25f})).Play();
    Render({2});
    EXPECT_EQ(left(0), 1.5f);
    EXPECT_EQ(right(1), 0.5f);
}

// With 1000 frames in blocks of 400, the source still plays after block 1 (800 frames) and has
// stopped after block 2 (1200). At 800 frames it must stop with block 1 itself, not at the start
// of the following block.
TEST_P(MixerFixture, NonLoopingClipEndsExactlyAtItsLength) {
    struct Case {
        const char* name;
        int length;
        std::vector<int> blocks;
        int endsAfterBlock; // index of the block after which isPlaying() is false
    };
    const Case cases[] = {
        {"EndsInsideBlock", 1000, {400, 400, 400, 400}, 2},
        {"EndsOnBlockEdge", 800, {400, 400, 400}, 1},
        {"OneFrameClip", 1, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mix.clear();
        AudioSource& s = Add(Samples(std::vector<float>(static_cast<size_t>(c.length), 1.0f)));
        s.Play();
        int frames = 0;
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            mixer.QueueBlock(c.blocks[k]);
            frames += c.blocks[k];
            // Asked before Finish(), so the stop must already show when QueueBlock() returns, even
            // if the sound is rendered on the mixer's own thread.
            EXPECT_EQ(s.isPlaying(), static_cast<int>(k) < c.endsAfterBlock) << "after block " << k;
        }
        mixer.Finish();
        ASSERT_EQ(mix.size(), 2u * static_cast<size_t>(frames));
        EXPECT_EQ(left(static_cast<size_t>(c.length) - 1), 1.0f);
        EXPECT_EQ(left(static_cast<size_t>(c.length)), 0.0f);
        mixer.Unregister(&s);
    }
}

// The four samples wrap inside the second block (3, 0, 1) and again inside the third (2, 3, 0, 1),
// so the position has to carry over each block edge.
TEST_P(MixerFixture, LoopingClipWrapsAcrossBlocks) {
    Add(Samples({0, 1, 2, 3}), true).Play();
    Render({3, 3, 4});
    const std::vector<float> expected = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(left(i), expected[i]) << i;
}

// Output frame k sits at clip position k * pitch * frequency / 44100. At half rate frame 1 is at
// 0.5, midway between 0 and 1, hence 0.5. Frame 7 is at 3.5, past the last sample with no
// successor, so -1 is held; frame 8 is at 4, the clip's length, and is silent.
TEST_P(MixerFixture, RateFollowsPitchAndClipFrequencyWithLinearInterpolation) {
    struct Case {
        const char* name;
        float pitch;
        int frequency;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"HalfRateFromClipFrequency", 1.0f, 22050, {0, 0.5f, 1, 0.5f, 0, -0.5f, -1, -1, 0}},
        {"HalfRateFromPitch", 0.5f, 44100, {0, 0.5f, 1, 0.5f, 0, -0.5f, -1, -1, 0}},
        {"DoubleRate", 2.0f, 44100, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"QuarterRate", 1.0f, 11025, {0, 0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mix.clear();
        AudioSource& s = Add(Samples({0, 1, 0, -1}, c.frequency));
        s.SetPitch(c.pitch);
        s.Play();
        Render({4, 5});
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(left(i), c.expected[i], 1e-6f) << i;
        mixer.Unregister(&s);
    }
}

/// Every sample of a clip in memory, block by block, against the interpolation written out
/// plainly from the playhead each block starts at: bit for bit, across pitches, channel
/// counts, loops, wraps and clip ends inside blocks.
TEST_P(MixerFixture, SampledClipIsThePlainInterpolationBitForBit) {
    struct Case {
        const char* name;
        int channels;
        bool loop;
        float pitch;
        int length;
        // Every 5th sample replaced: signed zeros (their signs must not show), an infinity or
        // values whose difference overflows (both must interpolate to NaN as the formula does).
        float odd = 0.0f;
        float oddNext = 0.0f;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    // The unit rate rows keep the fraction at 0, yet the formula cannot be cut down to copying the
    // sample: huge - (-huge) overflows to infinity and 0 * infinity is NaN. For a negative zero,
    // -0 + 0 * (0 - -0) gives +0, so the sign disappears.
    const Case cases[] = {
        {"MonoSlowLoop", 1, true, 0.73f, 97},
        {"MonoFastLoop", 1, true, 2.9f, 41},
        {"StereoLoop", 2, true, 1.37f, 150},
        {"StereoToItsEnd", 2, false, 1.37f, 900},
        {"MonoToItsEnd", 1, false, 0.61f, 700},
        {"ThreeChannels", 3, true, 1.0f, 64},
        {"OneFrameLoop", 1, true, 0.5f, 1},
        {"UnitRateLoop", 1, true, 1.0f, 333},
        {"UnitRateStereoToItsEnd", 2, false, 1.0f, 1200},
        {"UnitRateSignedZeros", 1, true, 1.0f, 333, -0.0f, 0.0f},
        {"UnitRateInfinity", 2, true, 1.0f, 333, inf, 0.5f},
        {"UnitRateOverflowingDifference", 1, true, 1.0f, 333, -huge, huge},
    };
    const std::vector<int> blocks = {490, 7, 512, 1, 333, 490};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mix.clear();
        std::vector<float> data(static_cast<size_t>(c.length * c.channels));
        for (size_t k = 0; k < data.size(); ++k) {
            data[k] = std::sin(0.37f * static_cast<float>(k)) + 0.1f * static_cast<float>(k % 3);
        }
        // -0.0f compares equal to 0, so signbit() is what lets the signed zero row through, while
        // rows that leave odd at its default +0 keep their plain data.
        if (c.odd != 0.0f || std::signbit(c.odd)) {
            for (size_t k = 0; k + 1 < data.size(); k += 5) {
                data[k] = c.odd;
                data[k + 1] = c.oddNext;
            }
        }
        AudioSource& s = Add(AudioClip::FromSamples("clip", c.channels, 44100, data), c.loop);
        s.SetPitch(c.pitch);
        s.SetVolume(0.8f);
        s.panStereo = -0.3f;
        s.Play();
        std::vector<float> expected;
        const double rate = static_cast<double>(c.pitch) * 44100 / AudioMixer::kSampleRate;
        // Kept in float and in this form because the comparison is bit for bit: another precision
        // or order of operations could change the last bit of each product.
        const float gainLeft = 0.8f, gainRight = 0.8f * (1.0f - 0.3f);
        for (const int frames : blocks) {
            // Playhead and playing state must be read before QueueBlock(), which moves the first
            // and may end the second.
            const double start = s.playhead;
            const bool playing = s.isPlaying();
            mixer.QueueBlock(frames);
            const size_t at = expected.size();
            expected.resize(at + 2 * static_cast<size_t>(frames), 0.0f);
            if (!playing) continue;
            const long long length = c.length;
            // A mono clip feeds its one channel to both sides. With three channels the first two
            // are heard and the third only widens the step between frames.
            const size_t ch = static_cast<size_t>(c.channels), right = ch > 1 ? 1 : 0;
            for (int i = 0; i < frames; ++i) {
                // Computed from the block's start by multiplication, not by adding the rate frame
                // after frame, since the two round differently and the bits would drift apart.
                double p = start + i * rate;
                if (c.loop) {
                    // Only positions outside the clip are wrapped. In the one-frame loop at rate
                    // 0.5, position 1.5 becomes 0.5.
                    if (!(p >= 0.0 && p < static_cast<double>(length))) p = std::fmod(p, static_cast<double>(length));
                } else if (p >= static_cast<double>(length)) {
                    // The rest of the block keeps the zeros that resize() put there.
                    break;
                }
                const long long i0 = std::clamp(static_cast<long long>(p), 0LL, length - 1);
                long long i1 = i0 + 1;
                // The last sample of a loop blends towards sample 0; without a loop it blends with
                // itself, so the clip holds its last value up to its length.
                if (i1 >= length) i1 = c.loop ? 0 : i0;
                const float frac = static_cast<float>(p - static_cast<double>(i0));
                const float* a = &data[static_cast<size_t>(i0) * ch];
                const float* b = &data[static_cast<size_t>(i1) * ch];
                // Adding to the zero already in place, rather than assigning, also turns a product
                // of -0 into +0, just as summing into an empty block does.
                expected[at + 2 * static_cast<size_t>(i)] += (a[0] + frac * (b[0] - a[0])) * gainLeft;
                expected[at + 2 * static_cast<size_t>(i) + 1] += (a[right] + frac * (b[right] - a[right])) * gainRight;
            }
        }
        mixer.Finish();
        ASSERT_EQ(mix.size(), expected.size());
        for (size_t k = 0; k < mix.size(); ++k) {
            // Compared as bytes because == would fail on matching NaNs and would accept -0 for +0.
            ASSERT_EQ(std::memcmp(&mix[k], &expected[k], sizeof(float)), 0)
                << "sample " << k / 2 << (k % 2 ? " right" : " left") << ": " << mix[k] << " vs " << expected[k];
        }
        mixer.Unregister(&s);
    }
}

// Two audible frames and seven silent ones move the playhead of the ten-sample loop to 9, so the
// last block plays 9, 0, 1, 2. Each block uses the volume set when it was queued, although nothing
// waits for rendering in between.
TEST_P(MixerFixture, SilentSourceKeepsItsPlaceAndComesBackWhereItIs) {
    AudioSource& s = Add(Samples({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), true);
    s.Play();
    mixer.QueueBlock(2); // starts audible
    s.SetVolume(0.0f);
    mixer.QueueBlock(3); // silent: left out of the block
    mixer.QueueBlock(4);
    s.SetVolume(1.0f);
    mixer.QueueBlock(4);
    mixer.Finish();
    const std::vector<float> expected = {0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 1, 2};
    ASSERT_EQ(mix.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(left(i), expected[i]) << i;
}

// Unlike a clip in memory, a muted stream stays in the blocks: its callbacks go on reading,
// so it comes back at the sample its playhead reached.
TEST_P(MixerFixture, MutedStreamIsStillReadAndComesBackInStep) {
    LoggingStream stream;
    AudioSource& s = Add(stream.Clip(100), true);
    s.Play();
    mixer.QueueBlock(3);
    s.SetVolume(0.0f);
    mixer.QueueBlock(4);
    s.SetVolume(1.0f);
    mixer.QueueBlock(3);
    mixer.Finish();
    // The muted block still asks for its 4 samples and no second "set" appears, so the stream's
    // counter stands at 7 when the volume returns.
    EXPECT_EQ(stream.log, (std::vector<std::string>{"set 0", "read 3", "read 4", "read 3"}));
    const std::vector<float> expected = {0, 1, 2, 0, 0, 0, 0, 7, 8, 9};
    ASSERT_EQ(mix.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(left(i), expected[i]) << i;
}

// Pitch -1 neither plays backwards nor ends the clip: after ten more frames the playhead is still
// 2.0 and the source still counts as playing. The held frames are silent rather than repeating the
// sample under the playhead.
TEST_P(MixerFixture, NonPositivePitchHoldsThePlayheadSilently) {
    AudioSource& s = Add(Samples({1, 1, 1, 1}));
    s.Play();
    Render({2});
    s.SetPitch(-1.0f);
    Render({10});
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.playhead, 2.0);
    EXPECT_EQ(left(2), 0.0f);
    s.SetPitch(1.0f);
    mix.clear();
    Render({3});
    EXPECT_EQ(left(1), 1.0f);
    EXPECT_EQ(left(2), 0.0f); // the two frames left of the clip, then its end
    EXPECT_FALSE(s.isPlaying());
}

// The first three blocks reach sample 900, so the fourth is split at the loop point: 100 samples
// finish the pass, the stream is set back to 0, and 200 more fill the block. No read runs across
// the clip's end.
TEST_P(MixerFixture, StreamIsReadExactlyAndRepositionedAtStartAndEachLoop) {
    LoggingStream stream;
    Add(stream.Clip(1000), true).Play();
    Render({300, 300, 300, 300});
    EXPECT_EQ(stream.log, (std::vector<std::string>{"set 0", "read 300", "read 300", "read 300", "read 100", "set 0",
                                                    "read 200"}));
    EXPECT_EQ(left(999), 999.0f);
    EXPECT_EQ(left(1000), 0.0f);
    EXPECT_EQ(left(1199), 199.0f);
}

// The clip's end falls 50 frames into the third block. Both gains are powers of two, so the
// products are exact and can be compared with ==.
TEST_P(MixerFixture, StreamAtRateOneEndsMidBlockWithItsGainsOnBothSides) {
    LoggingStream stream;
    AudioSource& s = Add(stream.Clip(250));
    s.SetVolume(0.5f);
    s.panStereo = 0.5f; // left gain 0.25, right 0.5
    s.Play();
    Render({100, 100, 100});
    ASSERT_EQ(mix.size(), 600u);
    for (size_t i = 0; i < 300; ++i) {
        const float frame = i < 250 ? static_cast<float>(i) : 0.0f;
        ASSERT_EQ(left(i), 0.25f * frame) << i;
        ASSERT_EQ(right(i), 0.5f * frame) << i;
    }
    EXPECT_FALSE(s.isPlaying());
}

// A stream is not interpolated: each sample is held until the next is due. Frame 4 is at position
// 2.0 and frame 5, in the next block, at 2.5; both play sample 2, so it must be kept across the
// block edge instead of being read again.
TEST_P(MixerFixture, SlowStreamReadsEachSampleOnceAndHoldsIt) {
    LoggingStream stream;
    Add(stream.Clip(1000, 22050)).Play();
    Render({5, 5, 4});
    EXPECT_EQ(stream.next, 7); // frames 0..13 at half rate use samples 0..6
    const std::vector<float> expected = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(left(i), expected[i]) << i;
}

TEST_P(MixerFixture, FastStreamReadsEverySampleItSkipsOver) {
    LoggingStream stream;
    AudioSource& s = Add(stream.Clip(10), true);
    s.SetPitch(3.0f);
    s.Play();
    Render({3, 2});
    // Frames 0..4 play samples 0, 3, 6, 9, 12 (= 2 of the second pass); 0..12 are all read.
    EXPECT_EQ(stream.log, (std::vector<std::string>{"set 0", "read 7", "read 3", "set 0", "read 3"}));
    const std::vector<float> expected = {0, 3, 6, 9, 2};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(left(i), expected[i]) << i;
}

// Play() on a playing stream causes no "set", while Play() after Stop() does. The stopped block
// leaves no entry in the log at all, so the stream is not read in that time.
TEST_P(MixerFixture, RestartingAStoppedStreamRepositionsIt) {
    LoggingStream stream;
    AudioSource& s = Add(stream.Clip(1000));
    s.Play();
    Render({100});
    s.Play(); // playing: undisturbed
    Render({100});
    s.Stop();
    Render({100});
    s.Play();
    Render({50});
    EXPECT_EQ(stream.log, (std::vector<std::string>{"set 0", "read 100", "read 100", "set 0", "read 50"}));
    EXPECT_EQ(left(199), 199.0f);
    EXPECT_EQ(left(250), 0.0f); // stopped block is silent
    EXPECT_EQ(left(349), 49.0f);
}

// Both streams are called once for each block, in the order they were added, and the second block
// does not start until both have been called for the first. Passing nullptr shows that a stream
// may do without a position callback.
TEST_P(MixerFixture, StreamsAreCalledInRegistrationOrder) {
    std::vector<int> order;
    auto make = [&](int id) {
        return AudioClip::Create(
            "s", 100, 1, 44100, true, [&order, id](std::span<float>) { order.push_back(id); }, nullptr);
    };
    Add(make(1)).Play();
    Add(make(2)).Play();
    Render({10, 10});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
}

// The old playhead of 3 equals the new clip's length, so carrying it over would give silence. The
// swap alone, with no Stop() or Play(), has to start again at 0 and give 7, 8, 9.
TEST_P(MixerFixture, ClipSwappedWhilePlayingStartsFromItsBeginning) {
    AudioSource& s = Add(Samples({1, 2, 3, 4, 5, 6}));
    s.Play();
    Render({3});
    s.clip = Samples({7, 8, 9});
    Render({3});
    EXPECT_EQ(left(3), 7.0f);
    EXPECT_EQ(left(5), 9.0f);
}

// The exception must stay inside the mixer: the caller sees no throw, the failing source adds
// nothing, the other source is still heard at 0.5, and the one failed read is counted.
TEST_P(MixerFixture, ThrowingStreamIsSilencedAndCounted) {
    Add(AudioClip::Create(
            "bad", 100, 1, 44100, true, [](std::span<float>) { throw std::runtime_error("disk gone"); }, nullptr))
        .Play();
    Add(Samples({0.5f, 0.5f})).Play();
    Render({2});
    EXPECT_EQ(left(0), 0.5f);
    EXPECT_EQ(mixer.failedReads(), 1);
}

TEST_P(MixerFixture, DestroyedSourceLeavesTheMix) {
    Add(Samples({1, 1, 1, 1})).Play();
    Render({1});
    sources.clear(); // a source destroyed while registered must not be read again
    Render({1});
    EXPECT_EQ(left(1), 0.0f);
}

// The exception is caught by hand because its text, including the offending count, is checked too.
// Zero frames is a valid request that adds nothing to the mix.
TEST_P(MixerFixture, BadBlockSizeIsOurBug) {
    try {
        mixer.QueueBlock(-1);
        FAIL() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "AudioMixer::QueueBlock(): negative frame count -1");
    }
    mixer.QueueBlock(0);
    mixer.Finish();
    EXPECT_TRUE(mix.empty());
}

namespace {

// More blocks than the mixer's ring holds and than one wake-up batches, so that a session
// without draining fills the ring and waits on it, and batches end at odd places.
constexpr long long kSessionBlocks = 700;

/// A session of mixed sources, rendered in frames of 90 fps; the sink may sleep to shuffle
/// the thread timing. Returns the whole mix.
std::vector<float> RenderSession(std::chrono::microseconds sinkDelay, bool drainEveryFrame,
                                 AudioMixer::Rendering rendering = AudioMixer::Rendering::OwnThread) {
    std::vector<float> mix;
    AudioMixer mixer(
        [&](std::span<const float> s) {
            if (sinkDelay.count() > 0) std::this_thread::sleep_for(sinkDelay);
            mix.insert(mix.end(), s.begin(), s.end());
        },
        rendering);
    // The stream and the sources are locals that the mixer knows by address, so all three sources
    // are unregistered below before they go out of scope.
    LoggingStream stream;
    AudioSource tone;
    // Two seconds at 44100 Hz, which is shorter than the 240 blocks of 490 frames between the
    // restart at block 60 and the stop at block 300, so the session also covers a stream looping.
    tone.clip = stream.Clip(88200);
    tone.loop = true;
    AudioSource shot;
    shot.clip = MakeGeneratedClip("tone:660:0.05");
    AudioSource slow;
    slow.clip = MakeGeneratedClip("tone:330:0.5");
    slow.loop = true;
    slow.SetPitch(0.7f);
    slow.panStereo = 0.3f;
    for (AudioSource* s : {&tone, &shot, &slow}) mixer.Register(s);
    tone.Play();
    slow.Play();
    constexpr int kFps = 90;
    for (long long k = 0; k < kSessionBlocks; ++k) {
        if (k % 7 == 0) shot.Play();
        if (k == 40 || k == 300) tone.Stop();
        if (k == 60 || k == 450) tone.Play();
        // The volume runs from 0 to 0.9 and starts over, so the stream is muted in every tenth
        // block while it goes on being read.
        tone.SetVolume(static_cast<float>(k % 10) / 10.0f);
        // Taking the difference of two running totals keeps the sum exact for a frame rate that
        // does not divide 44100. At 90 fps each block is 490 frames.
        const long long frames = (k + 1) * 44100 / kFps - k * 44100 / kFps;
        mixer.QueueBlock(static_cast<int>(frames));
        if (drainEveryFrame) mixer.Drain();
    }
    // Without draining, blocks may still be waiting here; the mix is complete only after this
    // call.
    mixer.Finish();
    for (AudioSource* s : {&tone, &shot, &slow}) mixer.Unregister(s);
    return mix;
}

} // namespace

// The first session is the reference. The others slow the sink by 300 microseconds a call, let
// blocks pile up, or render inline with and without draining. None of this may change a byte, so
// the sound may depend only on the order of source changes and queued blocks.
TEST(AudioMixerDeterminism, SameBlocksGiveSameBytesWhateverTheTiming) {
    const std::vector<float> fast = RenderSession(std::chrono::microseconds(0), true);
    const std::vector<float> slowSink = RenderSession(std::chrono::microseconds(300), true);
    const std::vector<float> backlog = RenderSession(std::chrono::microseconds(0), false); // queue fills up
    const std::vector<float> inlineMix = RenderSession(std::chrono::microseconds(0), true, AudioMixer::Rendering::Inline);
    const std::vector<float> inlineUndrained = RenderSession(std::chrono::microseconds(0), false, AudioMixer::Rendering::Inline);
    ASSERT_EQ(fast.size(), 2u * kSessionBlocks * 44100 / 90);
    for (const std::vector<float>* other : {&slowSink, &backlog, &inlineMix, &inlineUndrained}) {
        ASSERT_EQ(other->size(), fast.size());
        EXPECT_EQ(std::memcmp(fast.data(), other->data(), fast.size() * sizeof(float)), 0);
    }
}
