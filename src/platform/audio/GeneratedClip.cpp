/*
 * Turns a short text such as "tone:440:2" into an audio clip computed in memory, either a sine
 * tone with faded ends or silence. The text is split at its colons, each number is checked against
 * its range, and the samples are filled at the mixer's rate. Input that does not fit throws
 * InputError quoting the text and the expected form, before the sample buffer is allocated.
 */
#include "platform/audio/GeneratedClip.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/base/Errors.h"
#include "platform/base/FloatChars.h"
#include "platform/math/PortableMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

namespace {

constexpr int kGeneratedRate = AudioMixer::kSampleRate;
constexpr double kGeneratedMaxSeconds = 600.0; // keeps a typo from allocating gigabytes
constexpr double kFadeSeconds = 0.005;         // avoids clicks at both ends of a tone

/// Parses the whole text as a finite number; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = FloatFromChars(text.data(), end, value);
    // Comparing ptr with end rejects trailing characters, so "440Hz" fails instead of reading as
    // 440.
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The views point into `text`, which must outlive them. Empty parts are kept, so "tone:440:" gives
// three parts and fails later as a number; even empty text gives one part, which makes parts[0]
// valid.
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
    // Very short durations round to 0 samples, so at least one is kept: 0.00001 s is 0.441 samples
    // and becomes 1.
    return std::max(1, static_cast<int>(std::lround(*seconds * kGeneratedRate)));
}

} // namespace

// Looks at the prefix only: "tone:abc" passes here and throws in MakeGeneratedClip.
bool IsGeneratedClip(std::string_view text) {
    return text.starts_with("tone:") || text.starts_with("silence:");
}

std::shared_ptr<AudioClip> MakeGeneratedClip(std::string_view text) {
    const std::vector<std::string_view> parts = SplitColons(text);
    std::vector<float> samples;
    if (parts[0] == "tone") {
        // The limits in this message are typed out and must follow kGeneratedRate / 2 and
        // kGeneratedMaxSeconds.
        constexpr const char* kExpected = "tone:<Hz above 0 and below 22050>:<seconds above 0, at most 600>";
        if (parts.size() != 3) BadGenerated(text, kExpected);
        const auto hz = ParseNumber(parts[1]);
        if (!hz || *hz <= 0.0 || *hz >= kGeneratedRate / 2.0) BadGenerated(text, kExpected);
        const int length = GeneratedLength(text, parts[2], kExpected);
        // Normally 220 samples; the half-length cap keeps the two ramps from overlapping in short
        // tones.
        const int fade = std::min(static_cast<int>(kFadeSeconds * kGeneratedRate), length / 2);
        samples.resize(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            double gain = 1.0;
            // A length of 1 has fade 0, and the test avoids dividing by it.
            if (fade > 0) gain = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(length - 1 - i) / fade});
            const double phase = 2.0 * std::numbers::pi * *hz * i / kGeneratedRate;
            samples[static_cast<size_t>(i)] = static_cast<float>(gain * pmath::Sin(phase));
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

} // namespace sonotouch
