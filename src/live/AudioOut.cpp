/*
 * Plays a session's stereo samples through an SDL2 library that is loaded at run time. Push writes
 * samples into a ring at absolute device positions, and the device callback drains them through
 * Fill, putting silence wherever nothing is ready. The two threads share the ring and two
 * counters: Push alone stores m_write and Fill alone stores m_read, so no lock is needed. Fill
 * also notes when each position was reached, and ReachedAt searches those notes. Anything that
 * needs a working device goes through StartAudio first, which turns a failed load or start into an
 * InputError.
 */
#include "live/AudioOut.h"

#include "platform/base/Errors.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace sonotouch {

namespace {

constexpr int kSampleRate = 44100;
constexpr const char* kAudioHint = " (give --audio none, or set SDL_AUDIODRIVER, e.g. dummy)";

/// SDL2's calls, from the library opened when a session first wants a device: linked into the
/// program, SDL2 and the forty libraries it brings would be loaded by every run, costing each
/// a few milliseconds before its first frame.
struct Sdl {
    decltype(&SDL_WasInit) WasInit = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices = nullptr;
    decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus = nullptr;
    std::string error; // why the library or one of its calls is missing; empty when all are here
};

template <class F>
void Find(void* library, const char* name, F& f, std::string& error) {
    f = reinterpret_cast<F>(dlsym(library, name));
    // Only the first missing name is kept, so the message names one function even when several are
    // absent.
    if (f == nullptr && error.empty()) error = std::string("libSDL2 has no ") + name;
}

// The static is filled on the first call and kept, failure included: a library that did not load
// is not tried again in this process.
const Sdl& Library() {
    static const Sdl sdl = [] {
        Sdl s;
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            s.error = why != nullptr ? why : "libSDL2-2.0.so.0 cannot be opened";
            return s;
        }
        Find(library, "SDL_WasInit", s.WasInit, s.error);
        Find(library, "SDL_InitSubSystem", s.InitSubSystem, s.error);
        Find(library, "SDL_GetError", s.GetError, s.error);
        Find(library, "SDL_GetNumAudioDevices", s.GetNumAudioDevices, s.error);
        Find(library, "SDL_GetAudioDeviceName", s.GetAudioDeviceName, s.error);
        Find(library, "SDL_GetCurrentAudioDriver", s.GetCurrentAudioDriver, s.error);
        Find(library, "SDL_OpenAudioDevice", s.OpenAudioDevice, s.error);
        Find(library, "SDL_PauseAudioDevice", s.PauseAudioDevice, s.error);
        Find(library, "SDL_CloseAudioDevice", s.CloseAudioDevice, s.error);
        Find(library, "SDL_GetAudioDeviceStatus", s.GetAudioDeviceStatus, s.error);
        return s; // the library stays open for the process
    }();
    return sdl;
}

const Sdl& StartAudio() {
    const Sdl& sdl = Library();
    if (!sdl.error.empty()) throw InputError("--audio: cannot start audio: " + sdl.error + kAudioHint);
    // The constructor comes here twice when a device is named, once itself and once through
    // DeviceNames; this test keeps the subsystem from being initialised again.
    if (sdl.WasInit(SDL_INIT_AUDIO) != 0) return sdl;
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw InputError(std::string("--audio: cannot start audio: ") + sdl.GetError() + kAudioHint);
    }
    return sdl;
}

} // namespace

std::vector<std::string> AudioOut::DeviceNames() {
    const Sdl& sdl = StartAudio();
    std::vector<std::string> names;
    // SDL may answer -1 when it cannot count the devices; the loop then does not run and the list
    // is empty. The 0 asks for playback devices, not capture.
    const int n = sdl.GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        if (const char* name = sdl.GetAudioDeviceName(i, 0)) names.emplace_back(name);
    }
    return names;
}

// Loads the library if need be but does not start audio; a failed load gives an empty name instead
// of an error.
std::string AudioOut::DriverName() {
    const Sdl& sdl = Library();
    const char* d = sdl.error.empty() ? sdl.GetCurrentAudioDriver() : nullptr;
    return d != nullptr ? d : "";
}

// m_marks gets its full size here because its atomics can be neither copied nor moved, which rules
// out growing the vector later.
AudioOut::AudioOut(const std::string& device, int bufferFrames) : m_device(device), m_marks(kHistory) {
    const Sdl& sdl = StartAudio();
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
    // The upper bound also keeps the value within the 16 bits of the samples field.
    want.samples = static_cast<Uint16>(std::clamp(bufferFrames, 16, 8192));
    want.callback = &AudioOut::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the buffer may differ: SDL converts rate and format where the device needs it.
    m_deviceId = sdl.OpenAudioDevice(device == "default" ? nullptr : device.c_str(), 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (m_deviceId == 0) throw InputError("--audio: cannot open \"" + device + "\": " + sdl.GetError());
    m_bufferFrames = have.samples;
    // SDL opens a device paused, so callbacks begin only here, after the ring and the marks have
    // their full size.
    sdl.PauseAudioDevice(m_deviceId, 0);
}

// The device is closed in the body, while the ring and marks that the callback uses still exist.
AudioOut::~AudioOut() {
    if (m_deviceId != 0) Library().CloseAudioDevice(m_deviceId);
}

void AudioOut::Callback(void* self, std::uint8_t* stream, int bytes) {
    static_cast<AudioOut*>(self)->Fill(reinterpret_cast<float*>(stream), static_cast<std::uint64_t>(bytes) / (2 * sizeof(float)));
}

// The position moves on by the full request even when samples run short, which keeps it a clock.
// With r = 1000, w = 1300 and 512 frames asked for, 300 are copied, 212 are silence, one underrun
// is counted and m_read becomes 1512.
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
    // Stored after the copy: Push takes slots behind m_read as free to overwrite.
    m_read.store(r + frames, std::memory_order_release);
    const std::uint64_t n = m_markCount.load(std::memory_order_relaxed);
    Mark& m = m_marks[n % kHistory];
    m.position.store(r + frames, std::memory_order_relaxed);
    m.nanos.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // The count is raised last, with release order, so that a reader that sees it also sees the
    // mark filled in above.
    m_markCount.store(n + 1, std::memory_order_release);
}

void AudioOut::Push(std::span<const float> samples) {
    const std::uint64_t frames = samples.size() / 2;
    if (!m_begun) {
        m_begun = true;
        // The session starts wherever the device clock stands now; silence played before the first
        // Push counts neither as an underrun nor as late samples.
        m_origin = m_read.load(std::memory_order_acquire);
        m_write.store(m_origin, std::memory_order_release);
        m_started.store(true, std::memory_order_relaxed);
    }
    // Placement follows the number of frames pushed, dropped ones included, so a loss does not
    // shift later samples. With origin 1000, 500 frames pushed before and the device at 1600, a
    // push of 512 starts at 1500: 100 frames are late, 412 are stored and m_write ends at 2012.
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
    // One release store publishes the whole push, after its samples are in the ring.
    m_write.store(w, std::memory_order_release);
}

bool AudioOut::Lost() {
    if (!m_lost && Library().GetAudioDeviceStatus(m_deviceId) == SDL_AUDIO_STOPPED) m_lost = true;
    return m_lost;
}

// Walks from the newest mark back, overwriting the result until a mark has not passed the
// position, which leaves the earliest one that did. With marks at 512, 1024 and 1536, position 600
// gives the time of 1024. Positions are on the device clock, so session sample i is origin() + i.
std::chrono::steady_clock::time_point AudioOut::ReachedAt(std::uint64_t position) const {
    const std::uint64_t n = m_markCount.load(std::memory_order_acquire);
    std::chrono::steady_clock::time_point found{};
    for (std::uint64_t back = 0; back < std::min<std::uint64_t>(n, kHistory); ++back) {
        const Mark& m = m_marks[(n - 1 - back) % kHistory];
        if (m.position.load(std::memory_order_relaxed) <= position) break;
        // The stored number is a raw steady_clock tick count, so it is rebuilt with that clock's
        // own duration type.
        found = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m.nanos.load(std::memory_order_relaxed)));
    }
    return found;
}

} // namespace sonotouch
