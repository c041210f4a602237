#include "runtime/output/OutputFile.h"

#include "RunTestSupport.h"
#include "runtime/output/OutputError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sonotouch {
namespace {

using namespace sonotouch::test;
using Calls = std::vector<std::pair<std::size_t, std::size_t>>;

/// A killed process's file ends where a write call was cut, and the kernel cuts only where a
/// call reaches a page boundary: so a call crosses a boundary only inside its last row (which
/// is cut there whatever the calls), and a row across two boundaries goes alone.
TEST(OutputFile, WriteCallsCrossAPageOnlyInsideTheirLastRow) {
    struct Case {
        const char* name;
        long long base;
        std::vector<std::size_t> ends;
        Calls calls;
    };
    const Case cases[] = {
        {"all in one page", 0, {3, 6, 9}, {{0, 9}}},
        {"a row ends at the page", 0, {5, 10, 14}, {{0, 14}}},
        {"a row across the page ends the call", 0, {4, 8, 12, 14}, {{0, 12}, {12, 14}}},
        {"one call per page", 0, {6, 12, 18, 24, 28}, {{0, 12}, {12, 24}, {24, 28}}},
        {"a row longer than a page", 0, {2, 25, 27}, {{0, 2}, {2, 25}, {25, 27}}},
        {"the file does not start at a page", 7, {2, 5, 8}, {{0, 5}, {5, 8}}},
        {"nothing", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PieceCalls(c.base, c.ends, 10), c.calls);
    }
    EXPECT_THROW(PieceCalls(0, std::vector<std::size_t>{5, 3}, 10), std::logic_error);
}

TEST(OutputFile, PiecesReachTheFileWholeAndInOrder) {
    TempDir dir;
    std::string text;
    std::vector<std::size_t> ends;
    for (int row = 0; row < 2000; ++row) {
        text += std::string(static_cast<std::size_t>(row % 700 + 1), static_cast<char>('a' + row % 26)) + "\n";
        ends.push_back(text.size());
    }
    OutputFile f((dir / "rows.csv").string());
    f.Append("header\n");
    f.WritePieces(text, ends);
    f.WritePieces(text, ends);
    f.Close();
    EXPECT_EQ(ReadAll(dir / "rows.csv"), "header\n" + text + text);
    EXPECT_EQ(f.written(), static_cast<long long>(7 + 2 * text.size()));
    // Piece ends that could not cut the text back are our bug.
    OutputFile g((dir / "bad.csv").string());
    EXPECT_EQ(MessageOf<std::logic_error>([&] { g.WritePieces("abcdef", std::vector<std::size_t>{4, 2, 6}); }),
              "PieceCalls(): piece ends out of order");
    EXPECT_EQ(MessageOf<std::logic_error>([&] { g.WritePieces("abcdef", std::vector<std::size_t>{2, 4}); }),
              "OutputFile::WritePieces(): the last piece must end the text");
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
    fs::create_symlink("/dev/full", dir / "full.log");
    OutputFile f((dir / "full.log").string());
    f.AppendLine("a line");
    EXPECT_FALSE(f.failed()) << "still in the buffer";
    f.Flush();
    EXPECT_TRUE(f.failed());
    EXPECT_EQ(f.cause(), "No space left on device");
    EXPECT_EQ(test::MessageOf<OutputError>([&] { f.Close(); }),
              (dir / "full.log").string() + ": cannot write: No space left on device");
    EXPECT_EQ(test::MessageOf<OutputError>([&] { OutputFile((dir / "no" / "dir.log").string()); }),
              (dir / "no" / "dir.log").string() + ": cannot create: No such file or directory");
}

/// A truly full disk stops a write part-way: the call that crosses into a page the disk has
/// no room for writes up to that page's end and the next one fails with ENOSPC. The file is
/// cut back to its last whole piece, as a killed run's file ends, and the failure is kept.
TEST(OutputFile, FullDiskLeavesTheFileAtItsLastWholePiece) {
    TempDir dir;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const fs::path small = dir / "small";
    const fs::path seen = dir / "seen";
    fs::create_directories(small);
    fs::create_directories(seen);
    // Each file holds one piece, and so one page, when the disk fills up; then come rows of
    // 100 bytes, more than the rest of that page takes.
    const std::string first = "first piece\n";
    std::string rows;
    std::vector<std::size_t> ends;
    while (rows.size() < 2 * page) {
        rows += std::string(99, static_cast<char>('a' + ends.size() % 26)) + "\n";
        ends.push_back(rows.size());
    }
    const std::size_t rowsInPage = (page - first.size()) / 100;
    struct Case {
        const char* name;
        std::function<void(OutputFile&)> write;
        std::string kept; // what the file holds after the failure
    };
    const Case cases[] = {
        {"trace rows", [&](OutputFile& f) { f.WritePieces(rows, ends); }, first + rows.substr(0, rowsInPage * 100)},
        {"log lines",
         [&](OutputFile& f) {
             for (std::size_t i = 0; i < ends.size(); ++i) f.AppendLine(std::string_view(rows).substr(i * 100, 99));
             f.Flush();
         },
         first + rows.substr(0, rowsInPage * 100)},
        {"one piece", [&](OutputFile& f) { f.Write(rows); }, first},
    };
    const int code = InSmallFileSystem(small, 16 * static_cast<long long>(page), [&] {
        std::vector<std::unique_ptr<OutputFile>> files;
        for (const Case& c : cases) {
            files.push_back(std::make_unique<OutputFile>((small / c.name).string()));
            files.back()->Write(first);
        }
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(page, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            cases[i].write(*files[i]);
            std::string state = std::to_string(files[i]->written()) + "\n";
            try {
                files[i]->Close();
            } catch (const OutputError& e) {
                state += e.what();
            }
            Write(seen / (std::string(cases[i].name) + ".state"), state);
            fs::copy_file(small / cases[i].name, seen / cases[i].name);
        }
        return 0;
    });
    if (code == kNoSmallFileSystem) GTEST_SKIP() << "no mount namespace or tmpfs mount permitted here";
    ASSERT_EQ(code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ReadAll(seen / c.name);
        EXPECT_EQ(file.size(), c.kept.size());
        EXPECT_TRUE(file == c.kept) << "the file holds other bytes than the pieces that fit";
        EXPECT_EQ(ReadAll(seen / (std::string(c.name) + ".state")),
                  std::to_string(c.kept.size()) + "\n" + (small / c.name).string() + ": cannot write: No space left on device");
    }
}

} // namespace
} // namespace sonotouch
