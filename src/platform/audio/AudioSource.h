#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/scene/ComponentOf.h"

#include <memory>
#include <vector>

namespace sonotouch {

class AudioMixer;
class AudioSource;
struct AudioVoice;

/// The sources of a set that changed their play state, volume or start count since the last
/// Take, each once: a reader of those (the run's events) then looks at the few that changed
/// instead of every source every frame. Each source is watched under the reader's own key
/// (its index, say). A source reports to one list at a time; either may go first (each
/// forgets the other). Main thread.
class AudioSourceChanges {
public:
    AudioSourceChanges() = default;
    ~AudioSourceChanges();
    AudioSourceChanges(const AudioSourceChanges&) = delete;
    AudioSourceChanges& operator=(const AudioSourceChanges&) = delete;

    /// `source` reports here under `key` from now on (leaving the list it reported to); it
    /// counts as changed, so that its state is read once.
    void Watch(AudioSource& source, std::size_t key);
    /// The keys of the sources changed since the last call, in the order they first changed,
    /// into `out` (cleared first).
    void Take(std::vector<std::size_t>& out);

private:
    friend class AudioSource;
    void Mark(AudioSource& source);
    void Forget(AudioSource& source);
    std::vector<AudioSource*> m_watched;
    std::vector<AudioSource*> m_changed;
};

/// Plays a clip into the mix. Play/Stop/volume/pitch are main-thread calls; the mixer
/// thread sees them through the per-frame blocks the engine queues (see AudioMixer).
class AudioSource : public ComponentOf<AudioSource> {
public:
    static constexpr const char* kTypeName = "AudioSource";

    AudioSource() = default;
    /// A copy has the settings, not the play state: it starts stopped and unregistered.
    AudioSource(const AudioSource& o);
    AudioSource& operator=(const AudioSource&) = delete; // a source is copied only into a new one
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

    /// Start requests issued since the last frame's trace row (Play counts them and reports the
    /// change; clearing the count needs no report).
    int startsThisFrame = 0;

    void Reflect(FieldVisitor& v) override;
    /// Registers with the scene's mixer; a copy made at run time that plays on awake starts.
    void OnAttach() override;

    // Playhead bookkeeping, owned by the main thread; the mixer renders from copies.
    double playhead = 0.0;      // position in clip sample frames
    bool startedInBlock = false; // the next block begins a fresh start (set-position 0)

private:
    friend class AudioMixer;
    friend class AudioSourceChanges;
    /// Where the play state, volume or start count changed: tells the watching list.
    void ReportChange() {
        if (m_changes != nullptr && !m_changeReported) m_changes->Mark(*this);
    }
    /// The mixer's stop at a clip's end.
    void EndPlaying() {
        m_playing = false;
        ReportChange();
    }
    AudioSourceChanges* m_changes = nullptr; // the list this source reports to
    std::size_t m_changeKey = 0;             // under this key
    bool m_changeReported = false;           // listed there since its last Take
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
