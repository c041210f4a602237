/*
 * Streams samples through a WavWriter into files in the temporary folder and reads them back with
 * libsndfile, so what counts is what another reader finds on disk. Where a file is read back, the
 * writer lives in an inner scope that ends before the reading starts. The folder is shared by the
 * tests and not emptied, so each test writes under a file name of its own.
 */
#include "runtime/WavWriter.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace sonotouch;

namespace {

// Makes the shared folder only, not the folders inside `name`: "no/such/dir/audio.wav" stays a
// path that cannot be opened.
std::string TempPath(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "sonotouch_wav_writer_test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

struct ReadBack {
    SF_INFO info{};
    std::vector<float> samples;
};

ReadBack Read(const std::string& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (f == nullptr) return r;
    // A frame holds one sample per channel and sf_readf_float counts frames: 30 stereo frames need
    // room for 60 floats.
    r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
    sf_readf_float(f, r.samples.data(), r.info.frames);
    sf_close(f);
    return r;
}

} // namespace

TEST(WavWriter, StreamsChunksIntoAFloatStereoFile) {
    const std::string path = TempPath("chunks.wav");
    std::vector<float> all;
    {
        WavWriter w(path);
        for (int chunk = 0; chunk < 3; ++chunk) {
            std::vector<float> block;
            for (int i = 0; i < 10; ++i) {
                block.push_back(static_cast<float>(chunk * 10 + i) * 0.01f);
                block.push_back(1.75f); // float output: values above 1 are kept, not clipped
            }
            w.Write(block);
            all.insert(all.end(), block.begin(), block.end());
        }
        // An empty block is accepted and adds nothing: three chunks of 10 frames stay 30.
        w.Write({});
        EXPECT_EQ(w.frames(), 30);
        w.Close();
    }
    const ReadBack r = Read(path);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.samplerate, 44100);
    EXPECT_EQ(r.samples, all);
}

TEST(WavWriter, DestructorFinishesAnUnclosedFile) {
    const std::string path = TempPath("unclosed.wav");
    {
        WavWriter w(path);
        w.Write(std::vector<float>{0.5f, -0.5f});
    }
    EXPECT_EQ(Read(path).samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(WavWriter, UnwritablePathIsNamed) {
    const std::string path = TempPath("no/such/dir/audio.wav");
    try {
        WavWriter w(path);
        FAIL() << "no throw";
    } catch (const InputError& e) {
        // rfind limited to position 0 tests for a prefix, so the system's reason after it may
        // vary.
        EXPECT_EQ(std::string(e.what()).rfind(path + ": cannot write audio: ", 0), 0u) << e.what();
    }
}

TEST(WavWriter, MisuseIsOurBug) {
    WavWriter w(TempPath("misuse.wav"));
    // Three samples are one and a half stereo frames.
    EXPECT_THROW(w.Write(std::vector<float>{1.0f, 2.0f, 3.0f}), std::logic_error);
    w.Close();
    // A whole frame this time, so only the closed file can make it throw.
    EXPECT_THROW(w.Write(std::vector<float>{1.0f, 2.0f}), std::logic_error);
}

TEST(WavWriter, HeaderCarriesNoWritingTime) {
    // A peak chunk would hold the time of writing, so equal samples would give other bytes.
    const std::string path = TempPath("no_peak.wav");
    {
        WavWriter w(path);
        const std::vector<float> samples = {0.5f, -0.5f, 0.25f, -0.25f};
        w.Write(samples);
        w.Close();
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes(256, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    EXPECT_EQ(bytes.find("PEAK"), std::string::npos);
    EXPECT_EQ(Read(path).samples.size(), 4u);
}
