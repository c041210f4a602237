#include "platform/assets/FileDigests.h"

#include "CacheFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace sonotouch {
namespace {

using FileDigestsTest = test::CacheFolderTest;

constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; // SHA-256 of "abc"

// Files written this long ago have settled: their times show any later change.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

TEST_F(FileDigestsTest, ADigestIsKeptWhileTheFileStaysAsHashed) {
    file_digests::Clear();
    const std::string path = Write("a.txt", "abc");
    LetSettle();
    EXPECT_EQ(file_digests::HashFile(path), kAbc);
    EXPECT_EQ(file_digests::Known(path), kAbc);
    // Any spelling of the path names the same file.
    const std::filesystem::path p(path);
    EXPECT_EQ(file_digests::Known((p.parent_path() / "." / p.filename()).string()), kAbc);

    // The same length rewritten: the file is no longer as hashed.
    Write("a.txt", "abd");
    EXPECT_EQ(file_digests::Known(path), std::nullopt);
    // Just written: hashed, but not kept until it has settled.
    EXPECT_EQ(file_digests::HashFile(path), "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9");
    EXPECT_EQ(file_digests::Known(path), std::nullopt);

    std::filesystem::remove(path);
    EXPECT_EQ(file_digests::HashFile(path), std::nullopt);
    EXPECT_EQ(file_digests::Known(path), std::nullopt);
    EXPECT_EQ(file_digests::HashFile(m_dir.string()), std::nullopt); // a folder
}

} // namespace
} // namespace sonotouch
