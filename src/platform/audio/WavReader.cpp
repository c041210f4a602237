/*
 * Turns the bytes of a RIFF WAVE file into interleaved floats. ReadWavFile loads the whole file
 * and passes it to ParseWav, which walks the chunks in order, has ReadFormat check the fmt chunk,
 * and converts the first data chunk through Sample, returning there without looking at later
 * chunks. ReadFormat admits only sample widths that Sample handles and a block align that matches
 * them, so the conversion loop needs no checks of its own. Malformed input ends in Fail, which
 * throws InputError with the path in front.
 */
#include "platform/audio/WavReader.h"

#include "platform/base/Errors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace sonotouch {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// Says only that the real tag sits in the sub-format; ReadFormat replaces it, so it never reaches
// Sample.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_*: the format tag in the first two bytes, then this fixed tail.
constexpr unsigned char kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw InputError(path + ": cannot read audio: " + what);
}

[[noreturn]] void Expect(const std::string& path, const std::string& what) { Fail(path, "expected " + what); }

// Little-endian whatever the host: bytes 44 AC (hex) give 0xAC44 = 44100.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow at << 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Format {
    std::uint16_t tag = 0; // kFormatPcm or kFormatFloat once resolved
    std::uint16_t channels = 0;
    std::uint32_t frequency = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

Format ReadFormat(const unsigned char* p, std::uint32_t size, const std::string& path) {
    if (size < 16) Expect(path, "a fmt chunk of at least 16 bytes, got " + std::to_string(size));
    Format f;
    f.tag = U16(p);
    f.channels = U16(p + 2);
    f.frequency = U32(p + 4);
    f.blockAlign = U16(p + 12);
    f.bits = U16(p + 14);
    if (f.tag == kFormatExtensible) {
        // The size test comes first so that the reads up to p + 39 stay inside the chunk: 16
        // common bytes, 2 for the extension's size and 22 of extension make 40.
        if (size < 40 || U16(p + 16) < 22) Expect(path, "an extensible fmt chunk of 40 bytes");
        if (U16(p + 18) != f.bits) {
            Expect(path, "valid bits equal to the container's " + std::to_string(f.bits) + ", got " + std::to_string(U16(p + 18)));
        }
        const unsigned char* guid = p + 24;
        if (std::memcmp(guid + 2, kSubtypeTail, sizeof kSubtypeTail) != 0) Expect(path, "a PCM or float sub-format");
        f.tag = U16(guid);
    }
    const bool pcm = f.tag == kFormatPcm && (f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool ieee = f.tag == kFormatFloat && f.bits == 32;
    if (!pcm && !ieee) {
        Expect(path, "16-, 24- or 32-bit PCM or 32-bit float samples, got format " + std::to_string(f.tag) + " with " +
                       std::to_string(f.bits) + " bits");
    }
    if (f.channels < 1) Expect(path, "at least 1 channel");
    // WavSamples keeps the rate as an int, so the upper bound stops ParseWav's cast from turning
    // negative.
    if (f.frequency < 1 || f.frequency > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        Expect(path, "a sample rate from 1 to " + std::to_string(std::numeric_limits<int>::max()) + ", got " + std::to_string(f.frequency));
    }
    // Bytes in one frame: 2 channels of 24 bits give 2 * 3 = 6. Worked out in 32 bits so that many
    // channels cannot wrap to a matching 16-bit value. It is never zero here, which ParseWav's
    // division relies on.
    const std::uint32_t expectedAlign = static_cast<std::uint32_t>(f.channels) * (f.bits / 8u);
    if (f.blockAlign != expectedAlign) {
        Expect(path, "a block align of " + std::to_string(expectedAlign) + " bytes, got " + std::to_string(f.blockAlign));
    }
    return f;
}

// As libsndfile's float read: the integer, made a float, times 1 / 2^(bits-1) (exact).
float Sample(const unsigned char* p, const Format& f) {
    switch (f.bits) {
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(U16(p))) * (1.0f / 32768.0f);
    case 24: {
        // The three bytes go to the top of the word so that the sample's sign bit becomes bit 31.
        // The extra factor of 256 is undone by scaling with 2^31 instead of 2^23: bytes 00 00 40
        // give 0x40000000, which is 0.5.
        const std::uint32_t top = static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                  static_cast<std::uint32_t>(p[2]) << 24;
        return static_cast<float>(static_cast<std::int32_t>(top)) * (1.0f / 2147483648.0f);
    }
    default:
        // Float samples pass through unscaled and unclamped, so values beyond ±1 survive.
        if (f.tag == kFormatFloat) {
            float v;
            const std::uint32_t bits = U32(p);
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        return static_cast<float>(static_cast<std::int32_t>(U32(p))) * (1.0f / 2147483648.0f);
    }
}

} // namespace

WavSamples ParseWav(std::string_view bytes, const std::string& path) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        Expect(path, "a RIFF WAVE file");
    }
    // Bytes after the RIFF chunk are not ours; a RIFF size past the file's end is a cut file.
    const std::uint64_t riffEnd = 8ull + U32(data + 4);
    // riffEnd includes the 8 bytes of id and size field that the RIFF size leaves out, and is 64
    // bits wide so that a size near 2^32 cannot wrap.
    if (riffEnd > size) Expect(path, "a RIFF chunk of " + std::to_string(riffEnd - 8) + " bytes, got " + std::to_string(size - 8));

    Format format;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= riffEnd) {
        const unsigned char* chunk = data + at;
        const std::uint32_t chunkSize = U32(chunk + 4);
        std::string id(reinterpret_cast<const char*>(chunk), 4);
        // The id may end up in a message, so unprintable bytes become '?'. This cannot create a
        // false match, as neither known id contains one.
        for (char& c : id) c = c >= ' ' && c <= '~' ? c : '?';
        if (at + 8 + static_cast<std::uint64_t>(chunkSize) > riffEnd) {
            Expect(path, "a \"" + id + "\" chunk of " + std::to_string(chunkSize) + " bytes within the file, got " +
                           std::to_string(riffEnd - at - 8));
        }
        if (id == "fmt ") {
            if (haveFormat) Expect(path, "one fmt chunk");
            format = ReadFormat(chunk + 8, chunkSize, path);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) Expect(path, "the fmt chunk before the data chunk");
            if (chunkSize % format.blockAlign != 0) {
                Expect(path, "whole sample frames of " + std::to_string(format.blockAlign) + " bytes in the data chunk, got " +
                               std::to_string(chunkSize) + " bytes");
            }
            const std::size_t frames = chunkSize / format.blockAlign;
            if (frames == 0) Fail(path, "the file holds no samples");
            // Keeps frames times channels within an int; dividing the limit avoids overflow in the
            // test itself. Stereo allows 1073741823 frames.
            if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max() / format.channels)) {
                Fail(path, "longer than a clip can hold");
            }
            WavSamples out;
            out.channels = format.channels;
            out.frequency = static_cast<int>(format.frequency);
            const std::size_t count = frames * format.channels;
            const std::size_t width = format.bits / 8u;
            out.interleaved.resize(count);
            for (std::size_t i = 0; i < count; ++i) out.interleaved[i] = Sample(chunk + 8 + i * width, format);
            return out;
        }
        // A 5-byte chunk advances by 8 + 5 + 1 = 14. If the last pad byte is absent, the loop
        // condition simply ends the walk.
        at += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1u); // chunks are padded to even sizes
    }
    Expect(path, haveFormat ? "a data chunk" : "a fmt chunk");
}

WavSamples ReadWavFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(path, "a read error");
    return ParseWav(bytes, path);
}

} // namespace sonotouch
