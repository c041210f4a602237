#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/scene/ComponentOf.h"

#include <memory>

namespace sonotouch {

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

} // namespace sonotouch
