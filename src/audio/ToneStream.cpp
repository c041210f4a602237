/*
 * Synthesises a sine tone on demand: the clip's read callback fills each buffer from a shared
 * counter, which carries the phase from one buffer to the next, and its position callback moves
 * that counter.
 */
#include "audio/ToneStream.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/PortableMath.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonotouch {

namespace {
constexpr float kTwoPi = 6.2831855f; // 2π rounded to single precision
} // namespace

void FillToneSamples(std::span<float> buffer, const SharedPitch& pitch, SampleCounter& counter,
                     const std::int32_t& samplerate) noexcept {
    for (float& sample : buffer) {
        const float p = pitch.value();
        const std::int32_t c = counter.value();
        // Exactly this order, all in float: the waveform at counter c is always the same.
        const float x = ((p * kTwoPi) * static_cast<float>(c)) / static_cast<float>(samplerate);
        // With pitch 250 and rate 1000, counter 1 gives x = π/2 and a sample near 1.
        sample = pmath::Sin(x);
        // The unsigned add wraps 2147483647 to -2147483648; a signed add would overflow, which is
        // undefined.
        counter.Set(static_cast<std::int32_t>(static_cast<std::uint32_t>(c) + 1u));
    }
}

void CreateToneStream(AudioSource& source, std::string clipName, const SharedPitch& pitch, SampleCounter& counter,
                      const std::int32_t& samplerate) {
    // Rates above 1073741823 would overflow the length product below, and a zero rate would become
    // the divisor in FillToneSamples.
    if (samplerate < 1 || samplerate > std::numeric_limits<std::int32_t>::max() / kToneStreamSeconds) {
        throw std::logic_error("CreateToneStream(): sample rate " + std::to_string(samplerate) + " out of range");
    }
    source.clip = AudioClip::Create(
        std::move(clipName), kToneStreamSeconds * samplerate, 1, samplerate, true,
        [&pitch, &counter, &samplerate](std::span<float> buffer) { FillToneSamples(buffer, pitch, counter, samplerate); },
        [&counter](int position) { counter.Set(position); });
}

} // namespace sonotouch
