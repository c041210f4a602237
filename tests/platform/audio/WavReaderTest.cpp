/*
 * Builds WAV files byte by byte in memory and holds ParseWav to exact sample values for the
 * layouts it reads and to exact error texts for those it refuses. A Wav value carries the header
 * fields and Bytes() lays them out, so a case states just what differs from a plain mono 16-bit
 * file at 44100 Hz. MessageOf turns a thrown InputError into text that a table can compare. Two
 * further tests go through ReadWavFile: one compares the shipped clips with what AudioClip loads,
 * the other checks the text for a missing path.
 */
#include "platform/audio/WavReader.h"

#include "platform/audio/AudioClip.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace sonotouch;

namespace {

// Appends the low 16 bits of v, low byte first, whatever the host's byte order. Higher bits are
// masked off, so callers may pass a wider value: 44100 (0xAC44) gives the bytes 44 AC.
void Put16(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so that the four bytes come out little-endian, as RIFF needs: 0x40000000 gives
// 00 00 00 40.
void Put32(std::string& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

/// A WAV file's bytes: the fmt chunk's fields as given, then `data` as the data chunk.
struct Wav {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    // An explicit value, 0 included, goes into the header unchecked, which lets a case contradict
    // channels and bits.
    int blockAlign = -1; // -1: channels × bytes per sample
    bool extensible = false;
    // Used just when `extensible` is set; `tag` is then ignored.
    std::uint16_t subTag = 1;
    std::uint16_t validBits = 0; // 0: bits
    std::string before;          // chunks before fmt
    std::string data;
    // Not counted in the RIFF size, unlike `before`.
    std::string after;           // bytes after the RIFF chunk

    // Builds from the inside out, because each size field precedes the bytes it counts: first fmt,
    // then the body that holds it, then the RIFF header around both. No pad byte is added to
    // odd-sized data.
    std::string Bytes() const {
        std::string fmt;
        // The extensible form puts its own marker here and moves the real sample format to subTag,
        // so a reader has to look further into the chunk to learn it.
        Put16(fmt, extensible ? 0xFFFE : tag);
        Put16(fmt, channels);
        Put32(fmt, rate);
        // Bytes in one frame across all channels: 2 channels of 24 bits give 2 × 3 = 6. A bit
        // depth that is no multiple of 8 rounds down.
        const std::uint32_t align = blockAlign < 0 ? channels * (bits / 8u) : static_cast<std::uint32_t>(blockAlign);
        Put32(fmt, rate * align);
        Put16(fmt, align);
        Put16(fmt, bits);
        if (extensible) {
            // Size of the extension that follows: 2 for the valid bits, 4 for the next field, 2
            // for subTag and 14 for the tail make 22, so the whole fmt chunk is 40 bytes instead
            // of 16.
            Put16(fmt, 22);
            Put16(fmt, validBits == 0 ? bits : validBits);
            Put32(fmt, 0);
            Put16(fmt, subTag);
            // The length is passed because the literal begins with a zero byte, where construction
            // from a plain C string would stop.
            fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        }
        std::string body = "WAVE" + before + "fmt ";
        Put32(body, static_cast<std::uint32_t>(fmt.size()));
        body += fmt + "data";
        Put32(body, static_cast<std::uint32_t>(data.size()));
        body += data;
        std::string file = "RIFF";
        // Counts from "WAVE" to the end of the data, without the 8 bytes of "RIFF" and this field
        // itself.
        Put32(file, static_cast<std::uint32_t>(body.size()));
        return file + body + after;
    }
};

// Two's complement samples as bytes: -32768 becomes 00 80.
std::string Samples16(std::initializer_list<std::int16_t> values) {
    std::string b;
    for (std::int16_t v : values) Put16(b, static_cast<std::uint16_t>(v));
    return b;
}

// Takes raw bit patterns, so it serves 32-bit integers and floats alike: 0x3E800000 is the float
// 0.25.
std::string Samples32(std::initializer_list<std::uint32_t> values) {
    std::string b;
    for (std::uint32_t v : values) Put32(b, v);
    return b;
}

// Runs f and gives the text of the InputError it throws. The fallback text matches no expected
// message, so a call that wrongly succeeds fails its comparison; an exception of another type
// passes through and fails the test.
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no InputError)";
}

TEST(WavReaderTest, ReadsEachSampleFormatScaledAsLibsndfile) {
    struct Case {
        const char* name;
        Wav wav;
        int channels;
        std::vector<float> expected;
    };
    Wav pcm16;
    // Divided by 32768 these give -1, 0.5, 0 and just under 1: the negative end reaches full
    // scale, the positive end stops one step short.
    pcm16.data = Samples16({-32768, 16384, 0, 32767});
    Wav pcm24;
    pcm24.channels = 2;
    pcm24.bits = 24;
    pcm24.data = std::string("\x00\x00\x40" "\x00\x00\x80" "\xFF\xFF\xFF" "\x01\x00\x00", 12); // 0.5, -1, -2^-23, 2^-23
    Wav pcm32;
    pcm32.bits = 32;
    pcm32.data = Samples32({0x40000000u, 0x80000000u, 0x7FFFFFFFu});
    Wav ieee;
    ieee.tag = 3;
    ieee.bits = 32;
    ieee.data = Samples32({0x3E800000u, 0xC0000000u}); // 0.25, -2 (floats are not clipped)
    Wav extensible;
    extensible.extensible = true;
    extensible.channels = 2;
    extensible.data = Samples16({8192, -8192});
    // Copies tag 3 too, but Bytes() doesn't write it in extensible form; subTag has to carry the
    // float format.
    Wav extensibleFloat = ieee;
    extensibleFloat.extensible = true;
    extensibleFloat.subTag = 3;
    Wav oddChunkFirst = pcm16;
    // The size field says 3 and leaves out the pad byte, so a reader that skips just 3 bytes would
    // look for "fmt " one byte too early. The literal is split before "abc" because a, b and c are
    // hex digits and would be read as part of the \x00 escape.
    oddChunkFirst.before = std::string("LIST\x03\x00\x00\x00" "abc\x00", 12); // padded to even
    Wav trailing = pcm16;
    trailing.after = "junk";
    const Case cases[] = {
        {"pcm16", pcm16, 1, {-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f}},
        {"pcm24 stereo", pcm24, 2, {0.5f, -1.0f, -1.0f / 8388608.0f, 1.0f / 8388608.0f}},
        // 2^31 - 1 made a float first rounds to 2^31: libsndfile reads it as 1.
        {"pcm32", pcm32, 1, {0.5f, -1.0f, 1.0f}},
        {"float32", ieee, 1, {0.25f, -2.0f}},
        {"extensible pcm16", extensible, 2, {0.25f, -0.25f}},
        {"extensible float32", extensibleFloat, 1, {0.25f, -2.0f}},
        {"odd chunk before fmt", oddChunkFirst, 1, {-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f}},
        {"bytes after the RIFF chunk", trailing, 1, {-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WavSamples s = ParseWav(c.wav.Bytes(), "x.wav");
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.frequency, 44100);
        // Compared without tolerance: the integer formats are divided by powers of two, and the
        // expected quotients are exact in a float.
        EXPECT_EQ(s.interleaved, c.expected);
    }
}

TEST(WavReaderTest, RefusesWhatItDoesNotReadWithWhatItExpected) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Starts from a readable mono file of two 16-bit samples and applies one case's change before
    // the bytes are laid out. The sizes are therefore worked out after the change, and a refusal
    // comes from the changed fields rather than from a stale size.
    auto with = [](auto change) {
        Wav w;
        w.data = Samples16({1, 2});
        change(w);
        return w.Bytes();
    };
    // 48 bytes: 8 of RIFF header, then a body of 40 made of "WAVE" (4), the fmt chunk (24) and the
    // data chunk (12). Cutting 2 bytes leaves 38 of the promised 40. The case without a data chunk
    // keeps the first 28 body bytes and writes 0x1C, which is 28, as the RIFF size, so that the
    // size check passes and the search for the chunk is what fails.
    const std::string good = with([](Wav&) {});
    // Whole messages are compared, so the order of the reader's checks matters where a file breaks
    // more than one rule. In the case past the end, "LIST" claims 255 bytes while 36 follow its
    // header: 24 of fmt chunk and 12 of data chunk.
    const Case cases[] = {
        {"not RIFF", "RIFX" + good.substr(4), "x.wav: cannot read audio: expected a RIFF WAVE file"},
        {"too short", "RIFF", "x.wav: cannot read audio: expected a RIFF WAVE file"},
        {"cut short", good.substr(0, good.size() - 2), "x.wav: cannot read audio: expected a RIFF chunk of 40 bytes, got 38"},
        {"8-bit PCM", with([](Wav& w) { w.bits = 8; }),
         "x.wav: cannot read audio: expected 16-, 24- or 32-bit PCM or 32-bit float samples, got format 1 with 8 bits"},
        {"64-bit float", with([](Wav& w) { w.tag = 3; w.bits = 64; w.data = std::string(8, '\0'); }),
         "x.wav: cannot read audio: expected 16-, 24- or 32-bit PCM or 32-bit float samples, got format 3 with 64 bits"},
        {"A-law", with([](Wav& w) { w.tag = 6; }),
         "x.wav: cannot read audio: expected 16-, 24- or 32-bit PCM or 32-bit float samples, got format 6 with 16 bits"},
        {"extensible with fewer valid bits", with([](Wav& w) { w.extensible = true; w.bits = 24; w.validBits = 20; w.data = std::string(6, '\0'); }),
         "x.wav: cannot read audio: expected valid bits equal to the container's 24, got 20"},
        {"extensible of another sub-format", with([](Wav& w) { w.extensible = true; w.subTag = 6; }),
         "x.wav: cannot read audio: expected 16-, 24- or 32-bit PCM or 32-bit float samples, got format 6 with 16 bits"},
        {"no channels", with([](Wav& w) { w.channels = 0; w.blockAlign = 2; }), "x.wav: cannot read audio: expected at least 1 channel"},
        {"rate 0", with([](Wav& w) { w.rate = 0; }),
         "x.wav: cannot read audio: expected a sample rate from 1 to 2147483647, got 0"},
        {"wrong block align", with([](Wav& w) { w.blockAlign = 4; }),
         "x.wav: cannot read audio: expected a block align of 2 bytes, got 4"},
        {"part of a frame", with([](Wav& w) { w.data = std::string(3, '\0'); }),
         "x.wav: cannot read audio: expected whole sample frames of 2 bytes in the data chunk, got 3 bytes"},
        {"no samples", with([](Wav& w) { w.data.clear(); }), "x.wav: cannot read audio: the file holds no samples"},
        {"chunk past the end", with([](Wav& w) { w.before = std::string("LIST\xFF\x00\x00\x00", 8); }),
         "x.wav: cannot read audio: expected a \"LIST\" chunk of 255 bytes within the file, got 36"},
        {"no data chunk", good.substr(0, 4) + std::string("\x1C\x00\x00\x00", 4) + good.substr(8, 28),
         "x.wav: cannot read audio: expected a data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageOf([&] { ParseWav(c.bytes, "x.wav"); }), c.message);
    }
}

// The wasm build reads the shipped clips with this reader, the native one with libsndfile:
// both must give the same samples.
TEST(WavReaderTest, ReadsEveryShippedClipAsLibsndfileDoes) {
    int clips = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SONOTOUCH_SOURCE_DIR) + "/assets/audio")) {
        if (entry.path().extension() != ".wav") continue;
        SCOPED_TRACE(entry.path().string());
        const auto clip = AudioClip::Load(entry.path().string());
        const WavSamples ours = ReadWavFile(entry.path().string());
        // Stops at a mismatch here, since comparing samples means little once channels or rate
        // differ.
        ASSERT_EQ(ours.channels, clip->channels());
        ASSERT_EQ(ours.frequency, clip->frequency());
        EXPECT_EQ(ours.interleaved, clip->data());
        ++clips;
    }
    // Without this, a folder with no .wav files would pass having compared nothing.
    EXPECT_GT(clips, 0);
}

TEST(WavReaderTest, AMissingFileNamesItsCause) {
    // The path comes first and the system's own reason last, so the expected text relies on the
    // wording the platform gives for a missing file.
    EXPECT_EQ(MessageOf([] { ReadWavFile("/nonexistent/x.wav"); }), "/nonexistent/x.wav: cannot read audio: No such file or directory");
}

} // namespace
