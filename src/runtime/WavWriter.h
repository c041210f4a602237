#pragma once

#include <memory>
#include <span>
#include <string>

namespace sonotouch {

/// Streams interleaved stereo float samples into a 32-bit float WAV file at 44 100 Hz as they
/// come, so memory does not grow with the run. Main thread only.
class WavWriter {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    /// Creates (or replaces) the file; InputError naming it when it cannot be opened.
    explicit WavWriter(std::string path);
    /// Closes the file if Close was not called; errors are swallowed here, call Close to see them.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Appends whole stereo frames (left, right, left, ...); an odd count is our bug.
    void Write(std::span<const float> interleavedStereo);
    /// Finishes the header and closes the file; later writes are our bug.
    void Close();

    long long frames() const { return m_frames; }
    const std::string& path() const { return m_path; }

private:
    struct File;
    std::string m_path;
    std::unique_ptr<File> m_file;
    long long m_frames = 0;
};

} // namespace sonotouch
