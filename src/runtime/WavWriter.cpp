#include "runtime/WavWriter.h"

#include "platform/Errors.h"

#include <sndfile.h>

#include <stdexcept>
#include <vector>

namespace sonotouch {

struct WavWriter::File {
    SNDFILE* handle = nullptr;
    // Frames come a video frame at a time (about 490); writing them in larger pieces saves a
    // system call per frame while memory stays fixed.
    std::vector<float> pending;
    static constexpr std::size_t kFlushAt = 1u << 16; // floats, about 0.74 s of stereo

    /// False when the file took fewer frames than given.
    bool Flush() {
        if (pending.empty()) return true;
        const auto frames = static_cast<sf_count_t>(pending.size() / kChannels);
        const bool ok = sf_writef_float(handle, pending.data(), frames) == frames;
        pending.clear();
        return ok;
    }
};

WavWriter::WavWriter(std::string path) : m_path(std::move(path)), m_file(std::make_unique<File>()) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    m_file->handle = sf_open(m_path.c_str(), SFM_WRITE, &info);
    if (m_file->handle == nullptr) {
        throw InputError(m_path + ": cannot write audio: " + sf_strerror(nullptr));
    }
    // The peak chunk carries the time of writing: without it the same samples give the same bytes.
    sf_command(m_file->handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WavWriter::~WavWriter() {
    if (m_file && m_file->handle != nullptr) {
        m_file->Flush();
        sf_close(m_file->handle);
    }
}

void WavWriter::Write(std::span<const float> interleavedStereo) {
    if (m_file->handle == nullptr) throw std::logic_error("WavWriter::Write(): " + m_path + " is closed");
    if (interleavedStereo.size() % kChannels != 0) {
        throw std::logic_error("WavWriter::Write(): " + std::to_string(interleavedStereo.size()) +
                               " samples are not whole stereo frames");
    }
    const auto frames = static_cast<long long>(interleavedStereo.size() / kChannels);
    if (frames == 0) return;
    if (m_file->pending.capacity() < File::kFlushAt) m_file->pending.reserve(File::kFlushAt + 4096);
    m_file->pending.insert(m_file->pending.end(), interleavedStereo.begin(), interleavedStereo.end());
    if (m_file->pending.size() >= File::kFlushAt && !m_file->Flush()) {
        throw std::runtime_error(m_path + ": cannot write audio: " + sf_strerror(m_file->handle));
    }
    m_frames += frames;
}

void WavWriter::Close() {
    if (m_file->handle == nullptr) return;
    const bool flushed = m_file->Flush();
    SNDFILE* handle = m_file->handle;
    m_file->handle = nullptr;
    if (sf_close(handle) != 0 || !flushed) throw std::runtime_error(m_path + ": cannot finish audio file");
}

} // namespace sonotouch
