#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace sonotouch {

class OutputFile;
class OutputWorker;

/// Streams interleaved stereo float samples into a 32-bit float file at 44 100 Hz as they
/// come, so memory does not grow with the run: WAV, or RF64 for data past what a WAV's 32-bit
/// sizes hold. The fmt chunk is the 18-byte IEEE-float form with its (empty) extension, which
/// every reader takes without a warning. After every piece of data the header is rewritten,
/// so a file cut off at any moment (a killed run) reads up to the last piece.
/// Main thread: every call. With an output worker the data is written on the output thread;
/// a failed write is kept there and seen through `failed()` and `Close()`.
class WavWriter {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    enum class Container { Wav, Rf64 };

    /// The most stereo float frames a WAV holds: its RIFF size (data + 50 header bytes after
    /// the size field) must fit 32 bits. 536 870 905 frames, about 3 h 22 min.
    static constexpr long long kMaxWavFrames = (0xFFFFFFFFLL - 50) / (kChannels * 4);
    /// WAV when `frames` fit one, else RF64.
    static Container ContainerFor(long long frames) { return frames > kMaxWavFrames ? Container::Rf64 : Container::Wav; }

    /// Creates (or replaces) the file; OutputError naming it when it cannot.
    explicit WavWriter(std::string path, Container container = Container::Wav, OutputWorker* worker = nullptr);
    /// Finishes the file if Close was not called; failures are dropped here.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Appends whole stereo frames (left, right, left, ...); an odd count or a write after
    /// Close is our bug. A failed write does not throw here (see `failed`).
    void Write(std::span<const float> interleavedStereo);
    /// Writes what is left, finishes the header and closes the file; OutputError naming the
    /// file and the cause of the first failure.
    void Close();

    /// True once a write failed; later samples are dropped.
    bool failed() const;
    /// The first failure, "<path>: cannot write: <cause>"; empty while none.
    const std::string& error() const;
    long long frames() const { return m_frames; }
    Container container() const { return m_container; }
    const std::string& path() const { return m_path; }

private:
    void Hand(std::vector<float> samples);
    void WriteOut(const std::vector<float>& samples);
    void Finish();

    std::string m_path;
    Container m_container;
    OutputWorker* m_worker;
    std::unique_ptr<OutputFile> m_file;
    std::vector<float> m_pending;
    long long m_frames = 0;      // handed over (main thread)
    long long m_framesOnDisk = 0; // written (whoever writes)
    bool m_closed = false;
    // Buffers the output thread is done with, for the main thread to fill again.
    std::mutex m_spareMutex;
    std::vector<std::vector<float>> m_spare;
};

/// The header of a 32-bit float stereo 44 100 Hz file holding `frames` frames.
std::string WavHeader(WavWriter::Container container, long long frames);

} // namespace sonotouch
