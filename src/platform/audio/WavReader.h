#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// The samples of a WAV file as floats, interleaved.
struct WavSamples {
    int channels = 0;
    int frequency = 0;
    std::vector<float> interleaved;
};

/// Reads a RIFF WAVE file of 16-, 24- or 32-bit PCM or 32-bit float samples (plain or
/// WAVE_FORMAT_EXTENSIBLE), scaled as libsndfile scales them (PCM / 2^(bits-1)), for the
/// builds without libsndfile. Anything else, and any header that does not add up, is an
/// InputError "<path>: cannot read audio: <what was expected>".
WavSamples ReadWavFile(const std::string& path);

/// ReadWavFile on bytes already read; `path` only names them in messages.
WavSamples ParseWav(std::string_view bytes, const std::string& path);

} // namespace sonotouch
