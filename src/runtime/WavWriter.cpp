#include "runtime/WavWriter.h"

#include "platform/Errors.h"

#include <sndfile.h>

#include <stdexcept>

namespace sonotouch {

struct WavWriter::File {
    SNDFILE* handle = nullptr;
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
    if (m_file && m_file->handle != nullptr) sf_close(m_file->handle);
}

void WavWriter::Write(std::span<const float> interleavedStereo) {
    if (m_file->handle == nullptr) throw std::logic_error("WavWriter::Write(): " + m_path + " is closed");
    if (interleavedStereo.size() % kChannels != 0) {
        throw std::logic_error("WavWriter::Write(): " + std::to_string(interleavedStereo.size()) +
                               " samples are not whole stereo frames");
    }
    const sf_count_t frames = static_cast<sf_count_t>(interleavedStereo.size() / kChannels);
    if (frames == 0) return;
    const sf_count_t written = sf_writef_float(m_file->handle, interleavedStereo.data(), frames);
    if (written != frames) {
        throw std::runtime_error(m_path + ": cannot write audio: " + sf_strerror(m_file->handle));
    }
    m_frames += frames;
}

void WavWriter::Close() {
    if (m_file->handle == nullptr) return;
    SNDFILE* handle = m_file->handle;
    m_file->handle = nullptr;
    if (sf_close(handle) != 0) throw std::runtime_error(m_path + ": cannot finish audio file");
}

} // namespace sonotouch
