/*
 * Pulls samples out of a streamed sine tone and checks them against a pitch and a sample counter
 * that live outside the stream. The fixture gives its source a stream over its own pitch and
 * counter; later changes to either take effect at the next read, and each read moves the counter
 * on. Most tests therefore set the counter, read a buffer and compare samples or the counter's new
 * value. The last one lets a looping source play through the mixer.
 */
#include "audio/ToneStream.h"

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace sonotouch;

namespace {

/// An explorer's tone fields and the source its stream is given to.
struct ToneFixture : ::testing::Test {
    std::int32_t samplerate = 44100;
    SharedPitch pitch{440.0f};
    SampleCounter counter{0};
    // Declared after the pitch and the counter, so it is destroyed before them; its stream goes on
    // using both after SetUp.
    AudioSource source;

    void SetUp() override { CreateToneStream(source, "A440", pitch, counter, samplerate); }

    std::vector<float> Read(size_t n) {
        // A sine never reaches -7, so a sample the stream failed to write cannot pass for part of
        // the tone.
        std::vector<float> out(n, -7.0f);
        source.clip->Read(out);
        return out;
    }
};

} // namespace

TEST_F(ToneFixture, ClipIsTwoSecondStreamAndSourceStaysStopped) {
    ASSERT_NE(source.clip, nullptr);
    EXPECT_EQ(source.clip->name(), "A440");
    EXPECT_EQ(source.clip->samples(), 88200);
    EXPECT_EQ(source.clip->channels(), 1);
    EXPECT_EQ(source.clip->frequency(), 44100);
    EXPECT_TRUE(source.clip->isStreamed());
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(ToneFixture, SampleAtCounter) {
    struct Case {
        const char* name;
        float hz;
        std::int32_t counter;
        float expected;
        float tolerance;
    };
    // At 440 Hz a period is 44100 / 440 = 100.23 samples, so counter 25 falls just short of the
    // quarter and gives about 0.99999. At 441 Hz it is exactly 100 samples, and counter 50 is
    // sin(pi), zero but for rounding.
    const Case cases[] = {
        {"CounterZeroIsZero", 440.0f, 0, 0.0f, 0.0f},
        {"CounterZeroAnyPitch", 1234.5f, 0, 0.0f, 0.0f},
        {"QuarterPeriodAt440", 440.0f, 25, 1.0f, 1e-4f},
        {"HalfPeriodOf441Hz", 441.0f, 50, 0.0f, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pitch.Set(c.hz);
        counter.Set(c.counter);
        EXPECT_NEAR(Read(1)[0], c.expected, c.tolerance);
    }
}

TEST_F(ToneFixture, BufferAdvancesCounterByItsLengthAndSplitsSeamlessly) {
    const std::vector<float> whole = Read(1024);
    EXPECT_EQ(counter.value(), 1024);

    counter.Set(0);
    std::vector<float> halves = Read(512);
    const std::vector<float> second = Read(512);
    halves.insert(halves.end(), second.begin(), second.end());
    EXPECT_EQ(counter.value(), 1024);
    EXPECT_EQ(std::memcmp(whole.data(), halves.data(), whole.size() * sizeof(float)), 0);
}

TEST_F(ToneFixture, SetPositionZeroRestartsTheWave) {
    Read(300);
    source.clip->SetPosition(0);
    EXPECT_EQ(counter.value(), 0);
    EXPECT_EQ(Read(1)[0], 0.0f);
}

TEST_F(ToneFixture, StreamsSharingACounterContinueEachOther) {
    AudioSource guide;
    SharedPitch guidePitch{440.0f};
    CreateToneStream(guide, "guide_left", guidePitch, counter, samplerate);
    const std::vector<float> touch = Read(2048);

    // The first read left the counter at 2048. From zero again, the touch stream uses up 0 to 1023
    // and the guide must carry on at 1024.
    counter.Set(0);
    Read(1024);
    std::vector<float> fromGuide(1024);
    guide.clip->Read(fromGuide);
    EXPECT_EQ(counter.value(), 2048);
    // Same pitch, so the guide's first sample is the touch wave at counter 1024.
    EXPECT_EQ(fromGuide[0], touch[1024]);
    EXPECT_EQ(std::memcmp(fromGuide.data(), touch.data() + 1024, 1024 * sizeof(float)), 0);
}

TEST_F(ToneFixture, CounterWrapsAtThirtyTwoBits) {
    counter.Set(std::numeric_limits<std::int32_t>::max());
    const std::vector<float> across = Read(2);
    // The first sample is taken at the maximum, the second at the minimum after the wrap, which
    // leaves the counter one past the minimum.
    EXPECT_EQ(counter.value(), std::numeric_limits<std::int32_t>::min() + 1);

    counter.Set(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Read(1)[0], across[1]);
    EXPECT_TRUE(std::isfinite(across[0]) && std::isfinite(across[1]));
}

TEST(SharedToneFields, CopiesAreIndependentValues) {
    SampleCounter a{5};
    SampleCounter b = a;
    b.Set(9);
    EXPECT_EQ(a.value(), 5);
    SharedPitch p{440.0f};
    SharedPitch q = p;
    q.Set(880.0f);
    EXPECT_EQ(p.value(), 440.0f);
}

// Through the mixer: rate 1, centre pan, full volume, so the mix is the stream itself.
TEST_F(ToneFixture, LoopingSourceRestartsTheToneAtEachPass) {
    std::vector<float> mix;
    {
        AudioMixer mixer([&](std::span<const float> s) { mix.insert(mix.end(), s.begin(), s.end()); });
        mixer.Register(&source);
        source.loop = true;
        source.Play();
        for (int k = 0; k < 201; ++k) mixer.QueueBlock(441); // 88 641 frames: one pass and a bit
        mixer.Finish();
        mixer.Unregister(&source);
    }
    // Each frame holds two interleaved floats, so index 2 * n is the first channel of frame n.
    ASSERT_EQ(mix.size(), 2u * 201 * 441);
    EXPECT_EQ(mix[0], 0.0f);
    EXPECT_NEAR(mix[2 * 25], 1.0f, 1e-4f);
    EXPECT_EQ(mix[2 * 88200], 0.0f); // set-position 0 at the wrap resets the counter
    EXPECT_EQ(mix[2 * 88225], mix[2 * 25]);
    EXPECT_EQ(counter.value(), 88641 - 88200);
}
