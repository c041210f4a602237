/*
 * Builds clips from callbacks, from a vector of interleaved samples, or from an audio file, which
 * Load decodes and hands to FromSamples. Clips that are not streamed keep their samples in m_data
 * and record in m_moderate whether their size allows the mixer's shortcut; streamed clips leave
 * m_data empty and are pulled piece by piece through Read and SetPosition. Bad arguments raise
 * std::logic_error, while files libsndfile cannot deliver raise InputError.
 */
#include "platform/audio/AudioClip.h"

#include "platform/base/Errors.h"

#if SONOTOUCH_NO_SNDFILE
#include "platform/audio/WavReader.h"
#else
#include <sndfile.h>
#endif

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace sonotouch {

namespace {

// FromSamples relies on this running first: it divides by the channel count, which must not be
// zero.
void CheckShape(const char* fn, int channels, int frequency) {
    if (channels < 1) throw std::logic_error(std::string(fn) + ": channels must be at least 1");
    if (frequency < 1) throw std::logic_error(std::string(fn) + ": frequency must be positive");
}

/// Every value finite and at most half the largest float in size: the difference of any two
/// is then finite too.
bool AllModerate(const std::vector<float>& values) {
    constexpr float kBound = std::numeric_limits<float>::max() / 2;
    // NaN fails both comparisons and infinities lie outside the bounds, so no separate finiteness
    // test is needed.
    return std::all_of(values.begin(), values.end(), [](float v) { return v >= -kBound && v <= kBound; });
}

/// A clip's name: the file name without its folder and extension.
std::string ClipName(const std::string& path) {
    std::string name = path;
    // The folder goes first, so that a dot in it is not taken for the extension: "v1.2/kick" gives
    // "kick".
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last extension goes ("kick.take.wav" gives "kick.take"), and a leading dot stays,
    // so ".wav" does not become empty.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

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
    if (!stream) {
        // A clip that is not streamed is read once, here, and then held in memory.
        clip->m_data.assign(static_cast<size_t>(lengthSamples) * static_cast<size_t>(channels), 0.0f);
        // Without a callback the clip keeps the zeros assigned above and plays as silence.
        if (clip->m_read) clip->m_read(clip->m_data);
        clip->m_moderate = AllModerate(clip->m_data);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved) {
    CheckShape("AudioClip::FromSamples()", channels, frequency);
    const size_t ch = static_cast<size_t>(channels);
    // Seven values for two channels would leave half a frame and are refused; eight make four
    // frames.
    if (interleaved.empty() || interleaved.size() % ch != 0) {
        throw std::logic_error("AudioClip::FromSamples(): " + std::to_string(interleaved.size()) +
                               " values do not make whole frames of " + std::to_string(channels) + " channels");
    }
    // Checked before the cast below, since m_length is an int.
    if (interleaved.size() / ch > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw std::logic_error("AudioClip::FromSamples(): clip too long");
    }
    auto clip = std::make_shared<AudioClip>();
    clip->m_name = std::move(name);
    clip->m_length = static_cast<int>(interleaved.size() / ch);
    clip->m_channels = channels;
    clip->m_frequency = frequency;
    clip->m_data = std::move(interleaved);
    // Scans m_data because `interleaved` has just been moved from.
    clip->m_moderate = AllModerate(clip->m_data);
    clip->source = clip->m_name;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
#if SONOTOUCH_NO_SNDFILE
    WavSamples wav = ReadWavFile(path);
    auto clip = FromSamples(ClipName(path), wav.channels, wav.frequency, std::move(wav.interleaved));
    clip->source = path;
    return clip;
#else
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw InputError(path + ": cannot read audio: " + sf_strerror(nullptr));
    // Closes the file on every way out from here, including the throws below.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.frames <= 0 || info.channels < 1 || info.samplerate < 1) {
        throw InputError(path + ": cannot read audio: the file holds no samples");
    }
    // Dividing the limit avoids overflowing a product; in stereo it allows 1073741823 frames.
    if (info.frames > std::numeric_limits<int>::max() / info.channels) {
        throw InputError(path + ": cannot read audio: longer than a clip can hold");
    }
    std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, data.data(), info.frames);
    if (got <= 0) throw InputError(path + ": cannot read audio: " + sf_strerror(file));
    // The decoder may deliver fewer frames than the header announces: 900 of 1000 stereo frames
    // leave 1800 values, with no silent tail.
    data.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    auto clip = FromSamples(ClipName(path), info.channels, info.samplerate, std::move(data));
    clip->source = path;
    return clip;
#endif
}

void AudioClip::Read(std::span<float> out) const {
    if (m_read) {
        m_read(out);
    } else {
        // Overwrites the buffer, which may still hold samples from an earlier read.
        std::fill(out.begin(), out.end(), 0.0f);
    }
}

void AudioClip::SetPosition(int position) const {
    // Optional even for a stream: Create insists only on the read callback.
    if (m_setPosition) m_setPosition(position);
}

} // namespace sonotouch
