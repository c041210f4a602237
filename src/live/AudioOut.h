#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonotouch {

/// The sound device of a live session, through SDL2's audio (ALSA, PulseAudio, PipeWire, JACK,
/// or its dummy and disk drivers with no sound card: SDL_AUDIODRIVER). Stereo float 44 100 Hz.
///
/// Sample i of the session (counted from the first Push) plays at device position
/// origin + i, where origin is the device position at the first Push: the device's clock is
/// the session's clock. A sample pushed after its position was played is dropped (the device
/// played silence there: an underrun), so a stall never delays what follows.
///
/// Threads: the constructor, Push, position, and the rest on the main thread. The device's
/// callback runs on SDL's audio thread: it reads the ring and atomics only; it never locks,
/// allocates, blocks or throws.
class AudioOut {
public:
    /// Names of the output devices SDL lists; InputError when audio cannot start at all.
    static std::vector<std::string> DeviceNames();
    /// The driver SDL uses ("pulseaudio", "dummy"); empty before a device opens.
    static std::string DriverName();

    /// Opens `device` ("default": the system's) with a buffer of `bufferFrames` sample frames.
    /// InputError "--audio: no output device "NAME" (sonotouch live --list-devices lists them)".
    AudioOut(const std::string& device, int bufferFrames);
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    /// Queues interleaved stereo samples after those pushed before.
    void Push(std::span<const float> interleavedStereo);
    /// No more samples come: what is queued plays out, and the silence after it is no underrun.
    void EndOfSession() { m_started.store(false, std::memory_order_relaxed); }
    /// Sample frames the device has taken since it opened (silence included): its clock.
    std::uint64_t devicePosition() const { return m_read.load(std::memory_order_acquire); }
    /// Where sample 0 of the session plays; valid after the first Push.
    std::uint64_t origin() const { return m_origin; }
    /// Sample frames pushed so far.
    std::uint64_t pushed() const { return m_pushed; }
    /// Callbacks that found fewer samples than they needed once the session played.
    long long underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    /// Samples dropped because they came after their time (or overflowed the ring).
    long long lateSamples() const { return m_late; }
    /// The device stopped (unplugged, the server went): true from then on.
    bool Lost();
    int bufferFrames() const { return m_bufferFrames; }
    const std::string& deviceName() const { return m_device; }
    /// When the callback last handed the device the session's sample `position`, or later
    /// ones; for measuring latency: the time of the callback that first reached `position`.
    /// Zero time point before it did.
    std::chrono::steady_clock::time_point ReachedAt(std::uint64_t position) const;

    static constexpr std::uint32_t kRingFrames = 1u << 15; // 0.74 s

private:
    static void Callback(void* self, std::uint8_t* stream, int bytes);
    void Fill(float* out, std::uint64_t frames);

    std::uint32_t m_deviceId = 0;
    std::string m_device;
    int m_bufferFrames = 0;
    std::vector<float> m_ring; // kRingFrames stereo frames, preallocated
    std::atomic<std::uint64_t> m_write{0}; // device position up to which the ring holds samples
    std::atomic<std::uint64_t> m_read{0};  // device position the callback has reached
    std::atomic<bool> m_started{false};
    std::atomic<long long> m_underruns{0};
    // A short history of callbacks (position reached, time), for ReachedAt.
    static constexpr std::size_t kHistory = 1024;
    struct Mark {
        std::atomic<std::uint64_t> position{0};
        std::atomic<std::int64_t> nanos{0};
    };
    std::vector<Mark> m_marks;
    std::atomic<std::uint64_t> m_markCount{0};
    // Main thread only.
    bool m_begun = false;
    std::uint64_t m_origin = 0;
    std::uint64_t m_pushed = 0;
    long long m_late = 0;
    bool m_lost = false;
};

} // namespace sonotouch
