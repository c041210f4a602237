/*
 * Builds audio clips and keeps the main-thread play state of the sources that use them. Load and
 * MakeGeneratedClip both produce interleaved floats, pass them through FromSamples for the shape
 * checks, and then set source to the text that rebuilds the clip; Create also covers streams,
 * whose samples stay behind a callback. An AudioSource registers with its scene's mixer when
 * attached and leaves it when destroyed. Play and Stop change just the fields that describe
 * playback; no samples are rendered here.
 */
#include "platform/Audio.h"

#include "platform/base/Errors.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr int kGeneratedRate = AudioMixer::kSampleRate;
constexpr double kGeneratedMaxSeconds = 600.0; // keeps a typo from allocating gigabytes
constexpr double kFadeSeconds = 0.005;         // avoids clicks at both ends of a tone

// A bad shape is a caller's mistake, hence logic_error, while bad files and texts give InputError.
// FromSamples relies on this check before it divides by the channel count.
void CheckShape(const char* fn, int channels, int frequency) {
    if (channels < 1) throw std::logic_error(std::string(fn) + ": channels must be at least 1");
    if (frequency < 1) throw std::logic_error(std::string(fn) + ": frequency must be positive");
}

/// Parses the whole text as a finite number; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and takes no leading space or plus sign. It stops at the first
    // character that does not fit, so "440Hz" is caught by ptr != end; it does accept "inf" and
    // "nan", which the isfinite test refuses.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Empty parts are kept: "tone:440:" gives "tone", "440" and "", so the count of parts still shows
// the form. There is at least one part even for empty text, which lets callers read parts[0]
// unchecked. The parts are views into text and must not outlive it.
std::vector<std::string_view> SplitColons(std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) return parts;
        start = colon + 1;
    }
}

[[noreturn]] void BadGenerated(std::string_view text, const char* expected) {
    throw InputError("generated clip \"" + std::string(text) + "\": expected " + expected);
}

int GeneratedLength(std::string_view text, std::string_view secondsText, const char* expected) {
    const auto seconds = ParseNumber(secondsText);
    if (!seconds || *seconds <= 0.0 || *seconds > kGeneratedMaxSeconds) BadGenerated(text, expected);
    // Half a second gives 22050 samples. A tiny length such as 0.00001 s rounds to 0 and is raised
    // to 1, since FromSamples refuses an empty clip. The 600 s limit gives 26,460,000, well within
    // an int.
    return std::max(1, static_cast<int>(std::lround(*seconds * kGeneratedRate)));
}

float ClampOr(float v, float lo, float hi, float nanValue) {
    // std::clamp would hand NaN straight back, because every comparison with it is false.
    if (std::isnan(v)) return nanValue;
    return std::clamp(v, lo, hi);
}

} // namespace

// ---- AudioClip ----

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, ReadCallback read, SetPositionCallback setPosition) {
    CheckShape("AudioClip::Create()", channels, frequency);
    if (lengthSamples < 1) throw std::logic_error("AudioClip::Create(): length must be at least 1 sample");
    if (stream && !read) throw std::logic_error("AudioClip::Create(): a streamed clip needs a read callback");
    auto clip = std::make_shared<AudioClip>();
    clip->m_name = std::move(name);
    clip->m_length = lengthSamples;
    clip->m_channels = channels;
    clip->m_frequency = frequency;
    clip->m_stream = stream;
    clip->m_read = std::move(read);
    clip->m_setPosition = std::move(setPosition);
    clip->source = (stream ? "stream:" : "generated:") + clip->m_name;
    // A streamed clip leaves m_data empty. Without a read callback the other kind stays at the
    // zeros assigned here, which is silence.
    if (!stream) {
        // A clip that is not streamed is read once, here, and then held in memory.
        clip->m_data.assign(static_cast<size_t>(lengthSamples) * static_cast<size_t>(channels), 0.0f);
        if (clip->m_read) clip->m_read(clip->m_data);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved) {
    CheckShape("AudioClip::FromSamples()", channels, frequency);
    const size_t ch = static_cast<size_t>(channels);
    if (interleaved.empty() || interleaved.size() % ch != 0) {
        throw std::logic_error("AudioClip::FromSamples(): " + std::to_string(interleaved.size()) +
                               " values do not make whole frames of " + std::to_string(channels) + " channels");
    }
    // The length is kept as an int count of frames, so the limit applies after dividing by the
    // channels.
    if (interleaved.size() / ch > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw std::logic_error("AudioClip::FromSamples(): clip too long");
    }
    auto clip = std::make_shared<AudioClip>();
    clip->m_name = std::move(name);
    clip->m_length = static_cast<int>(interleaved.size() / ch);
    clip->m_channels = channels;
    clip->m_frequency = frequency;
    clip->m_data = std::move(interleaved);
    clip->source = clip->m_name;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw InputError(path + ": cannot read audio: " + sf_strerror(nullptr));
    // Closes the file on every way out, including the throws below. The message from
    // sf_strerror(file) is built before that happens.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.frames <= 0 || info.channels < 1 || info.samplerate < 1) {
        throw InputError(path + ": cannot read audio: the file holds no samples");
    }
    // Dividing the limit avoids the overflow that multiplying could cause. For stereo it allows
    // 1,073,741,823 frames, so the count of all values also fits an int.
    if (info.frames > std::numeric_limits<int>::max() / info.channels) {
        throw InputError(path + ": cannot read audio: longer than a clip can hold");
    }
    std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, data.data(), info.frames);
    if (got <= 0) throw InputError(path + ": cannot read audio: " + sf_strerror(file));
    // A file may decode to fewer frames than its header promises; the clip is cut to what was read
    // instead of ending in zeros.
    data.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    std::string name = path;
    // The folder goes first, so that a dot in a folder name cannot cut the name short.
    // "a.b/kick.v2.wav" becomes "kick.v2", and a name whose sole dot is its first character, like
    // ".wav", is kept whole.
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    auto clip = FromSamples(std::move(name), info.channels, info.samplerate, std::move(data));
    // FromSamples set source to the shortened name, which could not find the file again.
    clip->source = path;
    return clip;
}

void AudioClip::Read(std::span<float> out) const {
    // The whole buffer is zeroed when there is no callback, so the caller does not get stale
    // samples.
    if (m_read) {
        m_read(out);
    } else {
        std::fill(out.begin(), out.end(), 0.0f);
    }
}

void AudioClip::SetPosition(int position) const {
    if (m_setPosition) m_setPosition(position);
}

bool IsGeneratedClip(std::string_view text) {
    return text.starts_with("tone:") || text.starts_with("silence:");
}

std::shared_ptr<AudioClip> MakeGeneratedClip(std::string_view text) {
    const std::vector<std::string_view> parts = SplitColons(text);
    std::vector<float> samples;
    if (parts[0] == "tone") {
        constexpr const char* kExpected = "tone:<Hz above 0 and below 22050>:<seconds above 0, at most 600>";
        if (parts.size() != 3) BadGenerated(text, kExpected);
        const auto hz = ParseNumber(parts[1]);
        // Half the sample rate is the highest frequency the samples can represent; a tone at or
        // above it would not come out at its own pitch.
        if (!hz || *hz <= 0.0 || *hz >= kGeneratedRate / 2.0) BadGenerated(text, kExpected);
        const int length = GeneratedLength(text, parts[2], kExpected);
        // At 44100 Hz the fade is 220 samples, 220.5 cut down. A clip of 100 samples gets 50, so
        // the two ramps do not overlap, and a clip of one sample gets 0, which the test in the
        // loop keeps from being a divisor.
        const int fade = std::min(static_cast<int>(kFadeSeconds * kGeneratedRate), length / 2);
        samples.resize(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            double gain = 1.0;
            // The smaller ramp wins: with a fade of 220 the gain is 0 at sample 0, 0.5 at sample
            // 110, 1 from sample 220, and back to 0 on the last sample.
            if (fade > 0) gain = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(length - 1 - i) / fade});
            // The phase is worked out from i each time rather than summed up, so rounding errors
            // do not build up over a long tone.
            const double phase = 2.0 * std::numbers::pi * *hz * i / kGeneratedRate;
            samples[static_cast<size_t>(i)] = static_cast<float>(gain * std::sin(phase));
        }
    } else if (parts[0] == "silence") {
        constexpr const char* kExpected = "silence:<seconds above 0, at most 600>";
        if (parts.size() != 2) BadGenerated(text, kExpected);
        samples.assign(static_cast<size_t>(GeneratedLength(text, parts[1], kExpected)), 0.0f);
    } else {
        BadGenerated(text, "tone:<Hz>:<seconds> or silence:<seconds>");
    }
    auto clip = AudioClip::FromSamples(std::string(text), 1, kGeneratedRate, std::move(samples));
    clip->source = std::string(text);
    return clip;
}

// ---- AudioSource ----

// The base is not copied: a copy belongs to no object until it is attached.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf(), clip(o.clip), loop(o.loop), playOnAwake(o.playOnAwake), panStereo(o.panStereo),
      m_volume(o.m_volume), m_pitch(o.m_pitch), m_isCopy(true) {}

// OnAttach gave the mixer a raw pointer to this source, so it has to be withdrawn before the
// memory goes.
AudioSource::~AudioSource() { AudioMixer::ForgetSource(*this); }

void AudioSource::Play() {
    ++startsThisFrame;
    // The scene says whether a playing source goes on undisturbed (the default) or starts over.
    const bool restart = attached() && scene().playWhilePlaying == PlayWhilePlaying::Restart;
    if (m_playing && !restart) return;
    // These four fields change together: a fresh start needs the playhead, the set-position flag
    // and the stream position to agree on sample 0. Stop leaves the last three alone, so Play
    // after Stop begins again rather than resuming.
    m_playing = true;
    playhead = 0.0;
    startedInBlock = true;
    m_streamNext = 0;
}

void AudioSource::Stop() { m_playing = false; }

void AudioSource::SetVolume(float v) { m_volume = ClampOr(v, 0.0f, 1.0f, 0.0f); }

void AudioSource::SetPitch(float p) { m_pitch = ClampOr(p, -3.0f, 3.0f, 0.0f); }

void AudioSource::Reflect(FieldVisitor& v) {
    v.Field("clip", clip);
    // The visitor works on a local copy and the setter takes the result, so a loaded volume of 1.7
    // ends up as 1. When the visitor changes nothing, the same value goes back. Pan is a public
    // field without a setter and is clamped by hand below.
    float vol = m_volume;
    v.Field("volume", vol);
    SetVolume(vol);
    float p = m_pitch;
    v.Field("pitch", p);
    SetPitch(p);
    v.Field("loop", loop);
    v.Field("playOnAwake", playOnAwake);
    v.Field("pan", panStereo);
    panStereo = ClampOr(panStereo, -1.0f, 1.0f, 0.0f);
}

void AudioSource::OnAttach() {
    // A scene may have no mixer; the source then stays unregistered but can still be marked as
    // playing. Registration comes before Play, so a copy that starts at once is already known to
    // the mixer.
    if (AudioMixer* mixer = scene().audio()) mixer->Register(this);
    // Sources of the scene file wait for the engine's scene start; run-time copies start now.
    if (m_isCopy && playOnAwake) Play();
}

} // namespace sonotouch
