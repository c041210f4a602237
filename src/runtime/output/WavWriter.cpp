/*
 * Collects samples in a memory buffer and writes it out, followed by a fresh header, once it is
 * large enough. Write fills m_pending and passes a full buffer to Hand, which calls WriteOut
 * directly or as a worker task; the emptied buffer comes back through m_spare to be filled again.
 * m_frames counts what callers gave and m_framesOnDisk what WriteOut has passed on, so the two
 * differ while samples wait. Finish drains the worker before it writes the rest and closes the
 * file.
 */
#include "runtime/output/WavWriter.h"

#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace sonotouch {

namespace {

// A video frame brings about 490 frames; writing in larger pieces saves system calls and
// header rewrites while memory stays fixed.
constexpr std::size_t kFlushAt = 1u << 16; // floats, about 0.74 s of stereo

constexpr std::uint16_t kIeeeFloat = 3;
constexpr std::uint16_t kBitsPerSample = 32;
// 8 bytes: 2 channels of 4 bytes each, the size of one stereo frame.
constexpr std::uint32_t kBlockAlign = WavWriter::kChannels * kBitsPerSample / 8;

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 18 bytes: the IEEE-float form with a zero-length extension, as non-PCM formats need.
void PutFmt(std::string& out) {
    out += "fmt ";
    Put32(out, 18);
    Put16(out, kIeeeFloat);
    Put16(out, WavWriter::kChannels);
    Put32(out, WavWriter::kSampleRate);
    Put32(out, WavWriter::kSampleRate * kBlockAlign);
    Put16(out, static_cast<std::uint16_t>(kBlockAlign));
    Put16(out, kBitsPerSample);
    Put16(out, 0);
}

} // namespace

// Builds 58 bytes for a WAV and 94 for RF64 whatever the frame count, which is what lets WriteOut
// overwrite the header at offset 0 without touching samples.
std::string WavHeader(WavWriter::Container container, long long frames) {
    const auto dataBytes = static_cast<std::uint64_t>(frames) * kBlockAlign;
    std::string h;
    if (container == WavWriter::Container::Wav) {
        if (frames > WavWriter::kMaxWavFrames) throw std::logic_error("WavHeader(): too many frames for a WAV");
        h = "RIFF";
        // Everything after this field: "WAVE" 4, fmt 26, fact 12, the data chunk's own header 8,
        // then the samples. For 1000 frames that is 50 + 8000 = 8050.
        Put32(h, static_cast<std::uint32_t>(4 + 26 + 12 + 8 + dataBytes));
        h += "WAVE";
        PutFmt(h);
        h += "fact";
        Put32(h, 4);
        Put32(h, static_cast<std::uint32_t>(frames));
        h += "data";
        Put32(h, static_cast<std::uint32_t>(dataBytes));
        return h;
    }
    // RF64 (EBU Tech 3306): the 32-bit sizes read all ones and the ds64 chunk holds the real ones.
    h = "RF64";
    Put32(h, 0xFFFFFFFFu);
    h += "WAVE";
    h += "ds64";
    Put32(h, 28);
    Put64(h, 4 + 36 + 26 + 12 + 8 + dataBytes); // RIFF size
    Put64(h, dataBytes);
    Put64(h, static_cast<std::uint64_t>(frames)); // sample count
    Put32(h, 0);                                   // no table
    PutFmt(h);
    h += "fact";
    Put32(h, 4);
    Put32(h, 0xFFFFFFFFu);
    h += "data";
    Put32(h, 0xFFFFFFFFu);
    return h;
}

WavWriter::WavWriter(std::string path, Container container, OutputWorker* worker)
    : m_path(std::move(path)), m_container(container), m_worker(worker), m_file(std::make_unique<OutputFile>(m_path)) {
    m_file->Write(WavHeader(m_container, 0));
    // Write hands the buffer on only after adding a whole call's samples, so it can pass kFlushAt;
    // the extra room holds that overshoot for calls of up to 4096 samples without reallocating.
    m_pending.reserve(kFlushAt + 4096);
}

WavWriter::~WavWriter() {
    if (m_closed) return;
    try {
        Finish();
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool WavWriter::failed() const { return m_file->failed(); }
const std::string& WavWriter::error() const { return m_file->error(); }

void WavWriter::WriteOut(const std::vector<float>& samples) {
    if (samples.empty() || m_file->failed()) return;
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    const std::size_t size = samples.size() * sizeof(float);
    if constexpr (std::endian::native == std::endian::little) {
        m_file->Write(std::string_view(bytes, size));
    } else {
        std::string swapped(bytes, size);
        for (std::size_t i = 0; i < size; i += 4) std::reverse(swapped.begin() + static_cast<long>(i), swapped.begin() + static_cast<long>(i) + 4);
        m_file->Write(swapped);
    }
    m_framesOnDisk += static_cast<long long>(samples.size() / kChannels);
    // The header follows the data, so a reader of a file cut off here finds what it says.
    m_file->WriteAt(0, WavHeader(m_container, m_framesOnDisk));
}

void WavWriter::Hand(std::vector<float> samples) {
    if (m_worker == nullptr) {
        WriteOut(samples);
        samples.clear();
        m_spare.push_back(std::move(samples));
        return;
    }
    // The task uses this writer, so Finish must wait for the worker before the writer goes away.
    m_worker->Submit([this, s = std::move(samples)]() mutable {
        WriteOut(s);
        s.clear();
        std::lock_guard lock(m_spareMutex);
        m_spare.push_back(std::move(s));
    });
}

void WavWriter::Write(std::span<const float> interleavedStereo) {
    if (m_closed) throw std::logic_error("WavWriter::Write(): " + m_path + " is closed");
    if (interleavedStereo.size() % kChannels != 0) {
        throw std::logic_error("WavWriter::Write(): " + std::to_string(interleavedStereo.size()) +
                               " samples are not whole stereo frames");
    }
    const auto frames = static_cast<long long>(interleavedStereo.size() / kChannels);
    if (frames == 0 || failed()) return;
    if (m_container == Container::Wav && m_frames + frames > kMaxWavFrames) {
        throw std::logic_error("WavWriter::Write(): " + m_path + ": more audio than a WAV holds; open it as RF64");
    }
    m_pending.insert(m_pending.end(), interleavedStereo.begin(), interleavedStereo.end());
    m_frames += frames;
    if (m_pending.size() < kFlushAt) return;
    std::vector<float> next;
    {
        std::lock_guard lock(m_spareMutex);
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (next.capacity() == 0) next.reserve(kFlushAt + 4096);
    // m_pending gets the empty buffer with its capacity, and the full one leaves by move, so no
    // samples are copied here.
    std::swap(next, m_pending);
    Hand(std::move(next));
}

void WavWriter::Finish() {
    // Set before anything can throw, so that after a failed Close the destructor does not finish a
    // second time.
    m_closed = true;
    // After this wait no task touches m_file or m_framesOnDisk, and the rest may be written from
    // the calling thread, behind the samples already queued.
    if (m_worker != nullptr) m_worker->Wait();
    WriteOut(m_pending);
    m_pending.clear();
    m_file->Close();
}

void WavWriter::Close() {
    if (m_closed) return;
    Finish();
}

} // namespace sonotouch
