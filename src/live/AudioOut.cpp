#include "live/AudioOut.h"

#include "platform/base/Errors.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace sonotouch {

namespace {

constexpr int kSampleRate = 44100;

void StartAudio() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw InputError(std::string("--audio: cannot start audio: ") + SDL_GetError() +
                         " (give --audio none, or set SDL_AUDIODRIVER, e.g. dummy)");
    }
}

} // namespace

std::vector<std::string> AudioOut::DeviceNames() {
    StartAudio();
    std::vector<std::string> names;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    }
    return names;
}

std::string AudioOut::DriverName() {
    const char* d = SDL_GetCurrentAudioDriver();
    return d != nullptr ? d : "";
}

AudioOut::AudioOut(const std::string& device, int bufferFrames) : m_device(device), m_marks(kHistory) {
    StartAudio();
    if (device != "default") {
        const std::vector<std::string> names = DeviceNames();
        if (std::find(names.begin(), names.end(), device) == names.end()) {
            throw InputError("--audio: no output device \"" + device + "\" (sonotouch live --list-devices lists them)");
        }
    }
    m_ring.assign(2 * static_cast<std::size_t>(kRingFrames), 0.0f);
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::clamp(bufferFrames, 16, 8192));
    want.callback = &AudioOut::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the buffer may differ: SDL converts rate and format where the device needs it.
    m_deviceId = SDL_OpenAudioDevice(device == "default" ? nullptr : device.c_str(), 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (m_deviceId == 0) throw InputError("--audio: cannot open \"" + device + "\": " + SDL_GetError());
    m_bufferFrames = have.samples;
    SDL_PauseAudioDevice(m_deviceId, 0);
}

AudioOut::~AudioOut() {
    if (m_deviceId != 0) SDL_CloseAudioDevice(m_deviceId);
}

void AudioOut::Callback(void* self, std::uint8_t* stream, int bytes) {
    static_cast<AudioOut*>(self)->Fill(reinterpret_cast<float*>(stream), static_cast<std::uint64_t>(bytes) / (2 * sizeof(float)));
}

void AudioOut::Fill(float* out, std::uint64_t frames) {
    const std::uint64_t r = m_read.load(std::memory_order_relaxed);
    const std::uint64_t w = m_write.load(std::memory_order_acquire);
    const std::uint64_t ready = w > r ? std::min(w - r, frames) : 0;
    for (std::uint64_t i = 0; i < ready; ++i) {
        const std::size_t slot = 2 * static_cast<std::size_t>((r + i) % kRingFrames);
        out[2 * i] = m_ring[slot];
        out[2 * i + 1] = m_ring[slot + 1];
    }
    std::memset(out + 2 * ready, 0, 2 * sizeof(float) * static_cast<std::size_t>(frames - ready));
    if (ready < frames && m_started.load(std::memory_order_relaxed)) m_underruns.fetch_add(1, std::memory_order_relaxed);
    m_read.store(r + frames, std::memory_order_release);
    const std::uint64_t n = m_markCount.load(std::memory_order_relaxed);
    Mark& m = m_marks[n % kHistory];
    m.position.store(r + frames, std::memory_order_relaxed);
    m.nanos.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    m_markCount.store(n + 1, std::memory_order_release);
}

void AudioOut::Push(std::span<const float> samples) {
    const std::uint64_t frames = samples.size() / 2;
    if (!m_begun) {
        m_begun = true;
        m_origin = m_read.load(std::memory_order_acquire);
        m_write.store(m_origin, std::memory_order_release);
        m_started.store(true, std::memory_order_relaxed);
    }
    const std::uint64_t first = m_origin + m_pushed;
    m_pushed += frames;
    const std::uint64_t r = m_read.load(std::memory_order_acquire);
    std::uint64_t w = std::max(m_write.load(std::memory_order_relaxed), r);
    // Positions skipped since the last write (the ring overflowed) are silence, not old samples.
    for (; w < first && w - r < kRingFrames; ++w) {
        const std::size_t slot = 2 * static_cast<std::size_t>(w % kRingFrames);
        m_ring[slot] = 0.0f;
        m_ring[slot + 1] = 0.0f;
    }
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint64_t position = first + i;
        // Played already (silence went out there), or beyond what the ring holds.
        if (position < r || position < w || position - r >= kRingFrames) {
            ++m_late;
            continue;
        }
        const std::size_t slot = 2 * static_cast<std::size_t>(position % kRingFrames);
        m_ring[slot] = samples[2 * i];
        m_ring[slot + 1] = samples[2 * i + 1];
        w = position + 1;
    }
    m_write.store(w, std::memory_order_release);
}

bool AudioOut::Lost() {
    if (!m_lost && SDL_GetAudioDeviceStatus(m_deviceId) == SDL_AUDIO_STOPPED) m_lost = true;
    return m_lost;
}

std::chrono::steady_clock::time_point AudioOut::ReachedAt(std::uint64_t position) const {
    const std::uint64_t n = m_markCount.load(std::memory_order_acquire);
    std::chrono::steady_clock::time_point found{};
    for (std::uint64_t back = 0; back < std::min<std::uint64_t>(n, kHistory); ++back) {
        const Mark& m = m_marks[(n - 1 - back) % kHistory];
        if (m.position.load(std::memory_order_relaxed) <= position) break;
        found = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m.nanos.load(std::memory_order_relaxed)));
    }
    return found;
}

} // namespace sonotouch
