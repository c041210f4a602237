#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace sonotouch {

class AudioSource;

/// An explorer's stream sample counter. The mixer thread advances it while the main thread
/// may copy the explorer, so it is atomic; copying copies the value. Relaxed order suffices:
/// only one thread writes it at a time (the mixer thread, once the scene runs).
class SampleCounter {
public:
    SampleCounter(std::int32_t v = 0) : m_value(v) {} // NOLINT: set like the plain integer it stands for
    SampleCounter(const SampleCounter& o) : m_value(o.value()) {}
    SampleCounter& operator=(const SampleCounter& o) {
        Set(o.value());
        return *this;
    }
    std::int32_t value() const { return m_value.load(std::memory_order_relaxed); }
    void Set(std::int32_t v) { m_value.store(v, std::memory_order_relaxed); }
    /// For readers that load it themselves (scene dump, trace).
    const std::atomic<std::int32_t>& atomic() const { return m_value; }

private:
    std::atomic<std::int32_t> m_value;
};

/// An explorer's tone pitch in Hz, read by the mixer thread for every sample; copying
/// copies the value. Written at construction only, so relaxed order suffices.
class SharedPitch {
public:
    SharedPitch(float hz = 0.0f) : m_hz(hz) {} // NOLINT: set like the plain float it stands for
    SharedPitch(const SharedPitch& o) : m_hz(o.value()) {}
    SharedPitch& operator=(const SharedPitch& o) {
        Set(o.value());
        return *this;
    }
    float value() const { return m_hz.load(std::memory_order_relaxed); }
    void Set(float hz) { m_hz.store(hz, std::memory_order_relaxed); }
    const std::atomic<float>& atomic() const { return m_hz; }

private:
    std::atomic<float> m_hz;
};

/// Length of every tone stream in samples: two seconds at the stream's sample rate.
constexpr int kToneStreamSeconds = 2;

/// Fills `buffer` with sin(pitch × 2π × counter / samplerate) in single precision, advancing
/// the counter once per sample (wrapping at 32 bits); the pitch is read for every sample.
/// Mixer thread: no allocation, no throwing.
void FillToneSamples(std::span<float> buffer, const SharedPitch& pitch, SampleCounter& counter,
                     const std::int32_t& samplerate) noexcept;

/// Gives `source` a streamed mono clip named `clipName` of 2 × samplerate samples at
/// samplerate Hz whose read callback is FillToneSamples and whose set-position callback sets
/// the counter. The callbacks keep references to `pitch`, `counter` and `samplerate`: they
/// must outlive the clip's playback (explorer fields do). Does not start the source.
void CreateToneStream(AudioSource& source, std::string clipName, const SharedPitch& pitch, SampleCounter& counter,
                      const std::int32_t& samplerate);

} // namespace sonotouch
