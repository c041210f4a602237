/*
 * Checks the writer of a run's output files: how text is cut into write calls, what reaches the
 * file, how an older file is replaced and when failures surface. Appended text waits in a buffer
 * until Flush or Close. A failed write is remembered and thrown as an OutputError at Close, while
 * a failed creation throws from the constructor.
 */
#include "runtime/OutputFile.h"

#include "RunTestSupport.h"
#include "runtime/OutputError.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

using namespace sonotouch::test;
using Calls = std::vector<std::pair<std::size_t, std::size_t>>;

/// A killed process's file ends where a write call was cut, and the kernel cuts only where a
/// call crosses a page: so calls end at row ends and cross no page, but for one long row.
TEST(OutputFile, WriteCallsCrossNoPageButForASingleRow) {
    struct Case {
        const char* name;
        // base is the file offset at which the text starts. ends and calls are offsets within the
        // text, and a call's end is exclusive.
        long long base;
        std::vector<std::size_t> ends;
        Calls calls;
    };
    // With base 7 and pages of 10 bytes, a page ends at text offset 3. The row from 2 to 5 crosses
    // it and goes alone.
    const Case cases[] = {
        {"all in one page", 0, {3, 6, 9}, {{0, 9}}},
        {"a row ends at the page", 0, {5, 10, 14}, {{0, 10}, {10, 14}}},
        {"a row across the page goes alone", 0, {4, 8, 12, 14}, {{0, 8}, {8, 12}, {12, 14}}},
        {"a row longer than a page", 0, {2, 25, 27}, {{0, 2}, {2, 25}, {25, 27}}},
        {"the file does not start at a page", 7, {2, 5, 8}, {{0, 2}, {2, 5}, {5, 8}}},
        {"nothing", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PieceCalls(c.base, c.ends, 10), c.calls);
    }
    // Row ends must not go backwards; 3 after 5 is a caller's mistake, hence a logic_error.
    EXPECT_THROW(PieceCalls(0, std::vector<std::size_t>{5, 3}, 10), std::logic_error);
}

TEST(OutputFile, PiecesReachTheFileWholeAndInOrder) {
    TempDir dir;
    std::string text;
    std::vector<std::size_t> ends;
    for (int row = 0; row < 2000; ++row) {
        // Rows are 2 to 701 characters long with their line break, so they end at many different
        // page offsets.
        text += std::string(static_cast<std::size_t>(row % 700 + 1), static_cast<char>('a' + row % 26)) + "\n";
        ends.push_back(text.size());
    }
    OutputFile f((dir / "rows.csv").string());
    f.Append("header\n");
    f.WritePieces(text, ends);
    f.WritePieces(text, ends);
    f.Close();
    EXPECT_EQ(ReadAll(dir / "rows.csv"), "header\n" + text + text);
    // 7 is the length of the header with its line break.
    EXPECT_EQ(f.written(), static_cast<long long>(7 + 2 * text.size()));
}

TEST(OutputFile, StaleRegularFilesGoSymlinksStay) {
    TempDir dir;
    Write(dir / "old.txt", "an earlier run");
    RemoveStaleOutput((dir / "old.txt").string());
    EXPECT_FALSE(fs::exists(dir / "old.txt"));
    fs::create_symlink("/dev/null", dir / "link");
    RemoveStaleOutput((dir / "link").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    RemoveStaleOutput((dir / "none").string()); // nothing there: nothing to do
    // A reader holding the old file keeps it whole while the new one is written.
    Write(dir / "log.txt", "old text");
    // Opened before the rewrite. An unlinked file lives on while it is open, but one truncated in
    // place would lose its old text for this reader too.
    std::ifstream reader(dir / "log.txt");
    {
        OutputFile f((dir / "log.txt").string());
        f.Append("new");
        f.Close();
    }
    std::string seen;
    std::getline(reader, seen);
    EXPECT_EQ(seen, "old text");
    EXPECT_EQ(ReadAll(dir / "log.txt"), "new");
}

TEST(OutputFile, FailuresAreKeptAndThrownAtClose) {
    TempDir dir;
    // /dev/full opens normally and fails each write for lack of space.
    fs::create_symlink("/dev/full", dir / "full.log");
    OutputFile f((dir / "full.log").string());
    f.AppendLine("a line");
    EXPECT_FALSE(f.failed()) << "still in the buffer";
    // Flush meets the error but does not throw; it only sets failed() and cause().
    f.Flush();
    EXPECT_TRUE(f.failed());
    EXPECT_EQ(f.cause(), "No space left on device");
    EXPECT_EQ(test::MessageOf<OutputError>([&] { f.Close(); }),
              (dir / "full.log").string() + ": cannot write: No space left on device");
    EXPECT_EQ(test::MessageOf<OutputError>([&] { OutputFile((dir / "no" / "dir.log").string()); }),
              (dir / "no" / "dir.log").string() + ": cannot create: No such file or directory");
}

} // namespace
} // namespace sonotouch
