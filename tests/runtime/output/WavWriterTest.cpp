/*
 * Checks the sound files a WavWriter produces, by decoding them with libsndfile and by reading
 * header fields straight from the bytes. Most tests feed it numbered blocks of stereo floats, then
 * compare samples, sizes or whole files. The writer runs either directly or through an
 * OutputWorker, and both ways must give the same bytes and keep a write failure until Close. Files
 * are otherwise read back after the writer is closed or destroyed, except where the test is about
 * the state of a file still being written.
 */
#include "runtime/output/WavWriter.h"

#include "RunTestSupport.h"
#include "runtime/output/OutputError.h"
#include "runtime/output/OutputWorker.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace sonotouch;
using namespace sonotouch::test;

namespace {

// If the file cannot be opened, opened stays false and samples stays empty, so a comparison with
// expected samples fails too.
struct ReadBack {
    SF_INFO info{};
    std::vector<float> samples;
    bool opened = false;
};

ReadBack Read(const std::string& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (f == nullptr) return r;
    r.opened = true;
    r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
    // This call counts in frames, not single floats, so the buffer must already hold frames times
    // channels values.
    sf_readf_float(f, r.samples.data(), r.info.frames);
    sf_close(f);
    return r;
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    // Little-endian: the highest byte is taken first and shifted up, so bytes 2C 01 00 00 give
    // 300. at() throws if the header is too short, instead of reading past its end.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}
// The low word comes first. The high word is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
std::uint64_t U64(const std::string& b, std::size_t at) { return U32(b, at) | (std::uint64_t{U32(b, at + 4)} << 32); }

/// Frames like the runner's: 490 stereo frames of a ramp per call.
std::vector<float> Block(int k) {
    std::vector<float> b;
    for (int i = 0; i < 490; ++i) {
        // The ramp runs on across blocks: block 0 ends at step 489 and block 1 starts at 490, so a
        // lost, repeated or swapped block shows up in the comparison.
        b.push_back(static_cast<float>(k * 490 + i) * 1e-5f);
        b.push_back(1.75f); // float output: values above 1 are kept, not clipped
    }
    return b;
}

} // namespace

TEST(WavWriter, StreamsChunksIntoAFloatStereoFile) {
    TempDir dir;
    const std::string path = (dir / "chunks.wav").string();
    std::vector<float> all;
    {
        WavWriter w(path);
        for (int k = 0; k < 200; ++k) { // past several flushes
            const std::vector<float> b = Block(k);
            w.Write(b);
            all.insert(all.end(), b.begin(), b.end());
        }
        // An empty write is accepted and adds no frames.
        w.Write({});
        EXPECT_EQ(w.frames(), 200 * 490);
        w.Close();
    }
    const ReadBack r = Read(path);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.samplerate, 44100);
    // Exact equality holds because the floats are stored as they are, with no conversion to
    // integers.
    EXPECT_EQ(r.samples, all);
}

TEST(WavWriter, OutputThreadWritesTheSameBytes) {
    TempDir dir;
    {
        // Declared before the writer that gets its address, so it is destroyed after it.
        OutputWorker worker;
        WavWriter threaded((dir / "threaded.wav").string(), WavWriter::Container::Wav, &worker);
        WavWriter direct((dir / "direct.wav").string());
        for (int k = 0; k < 300; ++k) {
            // The block is a temporary that dies with this statement, so samples written later
            // must not depend on the caller's memory.
            threaded.Write(Block(k));
            direct.Write(Block(k));
        }
        threaded.Close();
        direct.Close();
    }
    EXPECT_EQ(ReadAll(dir / "threaded.wav"), ReadAll(dir / "direct.wav"));
}

TEST(WavWriter, DestructorFinishesAnUnclosedFile) {
    TempDir dir;
    const std::string path = (dir / "unclosed.wav").string();
    {
        WavWriter w(path);
        w.Write(std::vector<float>{0.5f, -0.5f});
    }
    EXPECT_EQ(Read(path).samples, (std::vector<float>{0.5f, -0.5f}));
}

/// The fmt chunk is the 18-byte IEEE-float form with an empty extension (sox reads a 16-byte
/// one or WAVE_FORMAT_EXTENSIBLE with a warning), and every size field matches the data.
TEST(WavWriter, HeaderHasTheExtendedFloatFmtChunkAndExactSizes) {
    TempDir dir;
    const std::string path = (dir / "header.wav").string();
    {
        WavWriter w(path);
        w.Write(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 1.0f});
        w.Close();
    }
    const std::string b = ReadAll(path);
    // The header's 58 bytes are 12 for RIFF and WAVE, 26 for fmt, 12 for fact and 8 for the data
    // chunk's head. Three frames of 8 bytes follow, making 82 in all and a RIFF size of 74.
    ASSERT_EQ(b.size(), 58u + 3 * 8);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(b, 16), 18u) << "fmt chunk size";
    // Two 16-bit fields share this word: the format tag in the low half, the channel count in the
    // high half.
    EXPECT_EQ(U32(b, 20) & 0xFFFF, 3u) << "IEEE float";
    EXPECT_EQ(U32(b, 20) >> 16, 2u) << "channels";
    EXPECT_EQ(U32(b, 24), 44100u);
    EXPECT_EQ(U32(b, 28), 44100u * 8);
    EXPECT_EQ(U32(b, 32), 8u | (32u << 16)) << "block align, bits";
    EXPECT_EQ(U32(b, 36) & 0xFFFF, 0u) << "extension size";
    EXPECT_EQ(b.substr(38, 4), "fact");
    EXPECT_EQ(U32(b, 46), 3u) << "sample frames";
    EXPECT_EQ(b.substr(50, 4), "data");
    EXPECT_EQ(U32(b, 54), 24u);
    EXPECT_EQ(b.find("PEAK"), std::string::npos) << "no chunk carries the time of writing";
}

TEST(WavWriter, ContainerFollowsWhatAWavHolds) {
    EXPECT_EQ(WavWriter::ContainerFor(0), WavWriter::Container::Wav);
    EXPECT_EQ(WavWriter::ContainerFor(WavWriter::kMaxWavFrames), WavWriter::Container::Wav);
    EXPECT_EQ(WavWriter::ContainerFor(WavWriter::kMaxWavFrames + 1), WavWriter::Container::Rf64);
    // The largest WAV's RIFF size still fits 32 bits; one frame more would not.
    const std::string largest = WavHeader(WavWriter::Container::Wav, WavWriter::kMaxWavFrames);
    EXPECT_LE(std::uint64_t{U32(largest, 4)}, 0xFFFFFFFFull);
    // Widened to 64 bits so that the sum cannot wrap. It passes when fewer than 24 bytes, three
    // frames, are left below the 32-bit limit.
    EXPECT_GT(std::uint64_t{U32(largest, 4)} + 8 + 8, 0xFFFFFFFFull - 8);
    EXPECT_THROW(WavHeader(WavWriter::Container::Wav, WavWriter::kMaxWavFrames + 1), std::logic_error);
    // 10 hours of stereo float take RF64 with the real sizes in ds64.
    const long long frames = 10LL * 3600 * 44100;
    // The data alone is 1,587,600,000 frames of 8 bytes, about 12.7 GB, far beyond a 32-bit size
    // field.
    const std::string rf64 = WavHeader(WavWriter::Container::Rf64, frames);
    EXPECT_EQ(rf64.substr(0, 4), "RF64");
    // All ones in the 32-bit field sends a reader to ds64, whose body starts at byte 20 with the
    // RIFF size, then the data size, then the sample count.
    EXPECT_EQ(U32(rf64, 4), 0xFFFFFFFFu);
    EXPECT_EQ(rf64.substr(12, 4), "ds64");
    EXPECT_EQ(U64(rf64, 28), static_cast<std::uint64_t>(frames) * 8) << "data size";
    EXPECT_EQ(U64(rf64, 36), static_cast<std::uint64_t>(frames)) << "sample count";
    EXPECT_EQ(U64(rf64, 20), rf64.size() - 8 + static_cast<std::uint64_t>(frames) * 8) << "RIFF size";
}

TEST(WavWriter, Rf64ReadsBackAsRf64) {
    TempDir dir;
    const std::string path = (dir / "long.rf64.wav").string();
    std::vector<float> all;
    {
        WavWriter w(path, WavWriter::Container::Rf64);
        for (int k = 0; k < 150; ++k) {
            const std::vector<float> b = Block(k);
            w.Write(b);
            all.insert(all.end(), b.begin(), b.end());
        }
        w.Close();
    }
    const ReadBack r = Read(path);
    ASSERT_TRUE(r.opened);
    // The mask drops the sample encoding and leaves the container type to compare.
    EXPECT_EQ(r.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
    EXPECT_EQ(r.info.frames, 150 * 490);
    EXPECT_EQ(r.samples, all);
}

/// A run killed at any moment leaves a file whose header tells exactly the data written so far.
TEST(WavWriter, HeaderKeepsUpWithEveryWrite) {
    TempDir dir;
    const std::string path = (dir / "live.wav").string();
    WavWriter w(path);
    long long onDiskBefore = 0;
    for (int k = 0; k < 300; ++k) {
        w.Write(Block(k));
        // Reads the file through a second handle while the writer is still open, as someone
        // finding it after a kill would.
        const std::string b = ReadAll(path);
        // Must stop the test here, because the size field read next ends at byte 58.
        ASSERT_GE(b.size(), 58u);
        const std::uint32_t dataBytes = U32(b, 54);
        EXPECT_EQ(dataBytes, b.size() - 58) << "frame " << k;
        EXPECT_EQ(U32(b, 4), b.size() - 8);
        // Equal is allowed: a write may leave the file as it was while its samples wait in memory.
        EXPECT_GE(dataBytes, onDiskBefore);
        onDiskBefore = dataBytes;
    }
    EXPECT_GT(onDiskBefore, 0) << "data reached the file before Close";
    const ReadBack r = Read(path);
    EXPECT_EQ(r.info.frames * 8, onDiskBefore) << "a reader takes what the header says";
    w.Close();
}

TEST(WavWriter, UncreatableFileIsAnOutputError) {
    TempDir dir;
    const std::string path = (dir / "no/such/dir/audio.wav").string();
    try {
        WavWriter w(path);
        FAIL() << "no throw";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": cannot create: No such file or directory");
    }
}

/// A full disk: writes keep the failure (the output thread must not throw); Close reports it.
TEST(WavWriter, FullDiskIsKeptAndReportedAtClose) {
    TempDir dir;
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "output thread" : "main thread");
        const fs::path path = dir / (threaded ? "t.wav" : "m.wav");
        // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the constructor
        // passes and the failure comes later.
        fs::create_symlink("/dev/full", path);
        OutputWorker worker;
        WavWriter w(path.string(), WavWriter::Container::Wav, threaded ? &worker : nullptr);
        for (int k = 0; k < 300; ++k) EXPECT_NO_THROW(w.Write(Block(k)));
        // With the output thread, the failing write may still be queued; waiting makes failed()
        // final before it is checked. In the direct run nothing is queued.
        worker.Wait();
        EXPECT_TRUE(w.failed());
        try {
            w.Close();
            // Unlike FAIL, this does not return, so the threaded round still runs after a failure
            // in the direct one.
            ADD_FAILURE() << "no throw";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), path.string() + ": cannot write: No space left on device");
        }
    }
}

TEST(WavWriter, MisuseIsOurBug) {
    TempDir dir;
    WavWriter w((dir / "misuse.wav").string());
    // Three floats are one and a half stereo frames.
    EXPECT_THROW(w.Write(std::vector<float>{1.0f, 2.0f, 3.0f}), std::logic_error);
    w.Close();
    // A whole frame this time, so the closed writer is the reason for the throw.
    EXPECT_THROW(w.Write(std::vector<float>{1.0f, 2.0f}), std::logic_error);
}
