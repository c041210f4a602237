/*
 * Checks that an output file is replaced whole or not at all. Bytes gather in a ".part" file
 * beside the target, and the target changes only at the commit. The fixture puts an earlier file
 * in place first, and each test then compares that file and the temporary with what should be
 * there after a commit, a dropped writer or a failure.
 */
#include "platform/assets/WholeFileWriter.h"

#include "platform/base/Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

/// A fresh folder with an earlier file at `path` that every failure must leave as it was.
class WholeFileWriterTest : public ::testing::Test {
protected:
    // Clears the folder first, since an earlier process with the same id may have left one behind.
    WholeFileWriterTest() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(path, std::ios::binary) << "earlier";
    }
    ~WholeFileWriterTest() override {
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are initialised in the order they are declared, so dir must come before path, and
    // path before part.
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-WholeFileWriter-" + std::to_string(::getpid()));
    const std::string path = (dir / "out.txt").string();
    const std::string part = path + ".part";
};

TEST_F(WholeFileWriterTest, CommitReplacesTheFileWholeAndLeavesNoTemporary) {
    // Several times the flush size plus a few bytes, so some output leaves the buffer early and a
    // remainder is left for the commit.
    const std::string big(3 * WholeFileWriter::kFlushAt + 5, 'x');
    {
        WholeFileWriter file(path);
        file.Write("head\n");
        EXPECT_EQ(Read(path), "earlier") << "nothing shows before the commit";
        file.Write(big);
        file.Write("tail\n");
        file.Commit();
    }
    EXPECT_EQ(Read(path), "head\n" + big + "tail\n");
    EXPECT_FALSE(fs::exists(part));
    // A stale temporary of an earlier writer is replaced, not appended to.
    std::ofstream(part, std::ios::binary) << "stale";
    // The stream above is a temporary that closes at the end of its statement, so the stale bytes
    // are on disk by now.
    WriteWholeFile(path, "again");
    EXPECT_EQ(Read(path), "again");
}

TEST_F(WholeFileWriterTest, ADroppedWriterLeavesTheEarlierFile) {
    {
        WholeFileWriter file(path);
        // Twice the flush size, so the writer has more than a buffer to discard when it goes out
        // of scope.
        file.Write(std::string(2 * WholeFileWriter::kFlushAt, 'y'));
    }
    EXPECT_EQ(Read(path), "earlier");
    EXPECT_FALSE(fs::exists(part));
}

/// Each failure as the user sees it: the file and the system's cause, the earlier file kept,
/// no temporary left behind. /dev/full and folders in the way fail for root too.
TEST_F(WholeFileWriterTest, FailuresNameTheFileAndTheCause) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string bytes;
        std::string message;
    };
    const std::string small = "a line\n";
    // One byte past the flush size makes the failure come from the write, while the small text
    // fails only at the commit. Both must give the same message.
    const std::string large(WholeFileWriter::kFlushAt + 1, 'z');
    const Case cases[] = {
        {"a full disk when the buffer goes out at the commit", [&] { fs::create_symlink("/dev/full", part); }, small,
         path + ": cannot write: No space left on device"},
        {"a full disk at a large write", [&] { fs::create_symlink("/dev/full", part); }, large,
         path + ": cannot write: No space left on device"},
        {"a folder where the temporary goes", [&] { fs::create_directory(part); }, small, part + ": cannot create: Is a directory"},
        {"a folder that is not there", [&] { fs::remove_all(dir); }, small, part + ": cannot create: No such file or directory"},
        {"a folder where the file goes", [&] { fs::remove(path); fs::create_directories(fs::path(path) / "inside"); }, small,
         path + ": cannot write: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, because the setups remove or block the very paths that the next
        // row needs.
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(path, std::ios::binary) << "earlier";
        c.setUp();
        // Taken after the setup, since some setups remove the earlier file themselves. Empty then
        // stands for no regular file.
        const std::string before = fs::is_regular_file(path) ? Read(path) : "";
        EXPECT_EQ(test::MessageOf<OutputError>([&] { WriteWholeFile(path, c.bytes); }), c.message);
        EXPECT_EQ(fs::is_regular_file(path) ? Read(path) : "", before);
        // Asks for a regular file and not for mere existence, because one row puts a folder at
        // this path itself.
        EXPECT_FALSE(fs::is_regular_file(part)) << "no temporary left";
    }
}

} // namespace
} // namespace sonotouch
