#pragma once

#include "platform/scene/ComponentOf.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// Audio data a source plays: samples held in memory, or a stream whose samples come from a
/// callback on the mixer thread.
class AudioClip {
public:
    /// Fills the buffer with the next mono/interleaved samples. Mixer thread; must not throw.
    using ReadCallback = std::function<void(std::span<float>)>;
    /// The playback position (in sample frames) was set: on start and on each loop.
    using SetPositionCallback = std::function<void(int)>;

    /// A streamed clip of `lengthSamples` sample frames.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, ReadCallback read, SetPositionCallback setPosition);
    /// A clip held in memory; `interleaved` has lengthSamples × channels values.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved);
    /// Reads an audio file with libsndfile; InputError naming the file on failure.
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
    void Read(std::span<float> out) const;
    void SetPosition(int position) const;

private:
    std::string m_name;
    int m_length = 0;
    int m_channels = 1;
    int m_frequency = 44100;
    bool m_stream = false;
    std::vector<float> m_data;
    ReadCallback m_read;
    SetPositionCallback m_setPosition;
};

/// True for texts that name a generated clip ("tone:…", "silence:…") rather than a file.
bool IsGeneratedClip(std::string_view text);
/// A clip made from a text: "tone:<Hz>:<seconds>" (sine with 5 ms fades) or
/// "silence:<seconds>"; mono, 44 100 Hz. InputError naming the text when it is malformed.
std::shared_ptr<AudioClip> MakeGeneratedClip(std::string_view text);

class AudioMixer;
struct AudioVoice;

/// Plays a clip into the mix. Play/Stop/volume/pitch are main-thread calls; the mixer
/// thread sees them through the per-frame blocks the engine queues (see AudioMixer).
class AudioSource : public ComponentOf<AudioSource> {
public:
    static constexpr const char* kTypeName = "AudioSource";

    AudioSource() = default;
    /// A copy has the settings, not the play state: it starts stopped and unregistered.
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;
    /// -1 left … +1 right.
    float panStereo = 0.0f;

    /// Starts from the beginning. A source already playing goes on undisturbed, or starts
    /// again from the beginning when its scene's `playWhilePlaying` is Restart (a source on no
    /// object keeps playing). Either way the request counts in startsThisFrame.
    void Play();
    void Stop();
    bool isPlaying() const { return m_playing; }
    float volume() const { return m_volume; }
    /// Clamped to [0, 1]; NaN gives 0.
    void SetVolume(float v);
    float pitch() const { return m_pitch; }
    /// Playback rate; 1 plays the clip at its own pitch. Clamped to [-3, 3]; NaN gives 0.
    /// A rate of 0 or below holds the playhead: the source sounds silent but stays playing.
    void SetPitch(float p);

    /// Start requests issued since the last frame's trace row.
    int startsThisFrame = 0;

    void Reflect(FieldVisitor& v) override;
    /// Registers with the scene's mixer; a copy made at run time that plays on awake starts.
    void OnAttach() override;

    // Playhead bookkeeping, owned by the main thread; the mixer renders from copies.
    double playhead = 0.0;      // position in clip sample frames
    bool startedInBlock = false; // the next block begins a fresh start (set-position 0)

private:
    friend class AudioMixer;
    bool m_playing = false;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    bool m_isCopy = false;            // made by copying a live source (Scene::Instantiate)
    AudioMixer* m_mixer = nullptr;    // where it is registered
    const AudioClip* m_lastClip = nullptr; // clip of the last queued block
    long long m_streamNext = 0;       // next stream sample to read, relative to this pass
    std::shared_ptr<AudioVoice> m_voice;   // mixer-thread state (stream read position)
};

/// Renders the stereo mix at 44 100 Hz on its own thread.
/// Main thread: `QueueBlock` once per frame with that frame's sample count; it snapshots every
/// source's state, advances the playheads and hands the block to the mixer thread.
/// Mixer thread: renders blocks in order (calling stream callbacks there) into a ring.
/// Writer: `Drain` (main thread) passes finished samples to the sink, in order.
/// Same blocks, same bytes: the rendering depends on nothing but the queued state.
class AudioMixer {
public:
    static constexpr int kSampleRate = 44100;
    using Sink = std::function<void(std::span<const float> interleavedStereo)>;

    explicit AudioMixer(Sink sink);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void Register(AudioSource* source);
    void Unregister(AudioSource* source);
    /// Queues `frames` output sample frames rendered from the sources' current state.
    void QueueBlock(int frames);
    /// Writes whatever the mixer has finished to the sink (non-blocking).
    void Drain();
    /// Waits for every queued block and writes it out.
    void Finish();
    /// Stream read callbacks that threw; their samples were rendered as silence.
    long long failedReads() const;

    struct Impl;

private:
    friend class AudioSource;
    /// Called by a source that goes away while registered.
    static void ForgetSource(AudioSource& source);
    std::unique_ptr<Impl> m_impl;
};

} // namespace sonotouch
