#pragma once

#include <functional>
#include <memory>
#include <span>

namespace sonotouch {

class AudioSource;

/// Renders the stereo mix at 44 100 Hz, on its own thread or inline.
/// Main thread: `QueueBlock` once per frame with that frame's sample count; it snapshots every
/// source's state, advances the playheads and hands the block to the mixer thread.
/// Mixer thread: renders blocks in order (calling stream callbacks there) into a ring.
/// Writer: `Drain` (main thread) passes finished samples to the sink, in order.
/// Inline, `QueueBlock` renders its block itself (stream callbacks on the main thread) and
/// there is no mixer thread: for a run that nothing waits on in real time, where a thread
/// would only cost wake-ups and copies between cores.
/// Same blocks, same bytes: the rendering depends on nothing but the queued state.
class AudioMixer {
public:
    static constexpr int kSampleRate = 44100;
    using Sink = std::function<void(std::span<const float> interleavedStereo)>;
    enum class Rendering { OwnThread, Inline };

    explicit AudioMixer(Sink sink, Rendering rendering = Rendering::OwnThread);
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
