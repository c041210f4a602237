#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sonotouch {

/// Audio data a source plays: samples held in memory, or a stream whose samples come from a
/// callback on the mixer thread.
class AudioClip {
public:
    /// Fills the buffer with the next mono/interleaved samples. Called on the mixer thread, so
    /// it must not lock, allocate, block (no file reads, no waiting on another thread) or
    /// throw: work ahead of time on a thread of its own and hand samples over through a
    /// single-producer ring or atomics. One that throws anyway is counted and its samples
    /// play as silence (AudioMixer::failedReads).
    using ReadCallback = std::function<void(std::span<float>)>;
    /// The playback position (in sample frames) was set: on start and on each loop. Mixer
    /// thread, under the same rules as ReadCallback.
    using SetPositionCallback = std::function<void(int)>;

    /// A streamed clip of `lengthSamples` sample frames.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, ReadCallback read, SetPositionCallback setPosition);
    /// A clip held in memory; `interleaved` has lengthSamples × channels values.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved);
    /// Reads an audio file with libsndfile (in the wasm build, a WAV file with WavReader);
    /// InputError naming the file on failure.
    static std::shared_ptr<AudioClip> Load(const std::string& path);

    const std::string& name() const { return m_name; }
    int samples() const { return m_length; }
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    bool isStreamed() const { return m_stream; }
    /// Text that rebuilds the clip in a scene file (its path or generator).
    std::string source;

    // Used by the mixer.
    const std::vector<float>& data() const { return m_data; }
    /// Every sample in memory is finite and at most half the largest float in size.
    bool hasModerateSamples() const { return m_moderate; }
    void Read(std::span<float> out) const;
    void SetPosition(int position) const;

private:
    std::string m_name;
    int m_length = 0;
    int m_channels = 1;
    int m_frequency = 44100;
    bool m_stream = false;
    std::vector<float> m_data;
    bool m_moderate = false;
    ReadCallback m_read;
    SetPositionCallback m_setPosition;
};

} // namespace sonotouch
