#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonotouch {

/// One output file written through checked system calls. Text is buffered and reaches the
/// file in whole pieces (whole lines, whole trace rows), so a killed run leaves a file that
/// ends where a piece ended. A write that fails part-way (a full disk, a size limit) cuts a
/// regular file back to the end of its last whole piece, so it ends at a piece's end too.
/// A failed write is kept, not thrown: the component that logs a line must not see it, and
/// the output thread cannot throw. The run asks `failed()` after each frame and `Close()`
/// throws it.
/// One thread at a time writes (the main thread, or the output thread while it owns the
/// file); `failed()` may be read from any thread.
class OutputFile {
public:
    /// Creates the file; a regular file already there is replaced (unlinked first, so a
    /// reader holding the old one keeps it whole); a symlink is followed. OutputError naming
    /// the file when it cannot be created.
    explicit OutputFile(std::string path);
    /// Closes the file if Close was not called; failures are dropped here.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Buffers text; the buffer goes to the file once it holds kFlushAt bytes. Append only
    /// whole pieces. Dropped after a failure.
    void Append(std::string_view text);
    /// Appends `line` and a line break as one piece.
    void AppendLine(std::string_view line);
    /// Writes the buffer out now.
    void Flush();
    /// Writes the buffer, then `bytes` as one piece, now (large pieces skip the copy into the
    /// buffer).
    void Write(std::string_view bytes);
    /// Writes whole pieces of `text` (each ends at an offset of `ends`, the last at its size) so
    /// that a killed process leaves the file at a piece's end as far as it can: the kernel
    /// stops a killed write only where it reaches a page boundary, so a call holds the pieces
    /// of one page and ends with the piece that crosses into the next (see PieceCalls).
    void WritePieces(std::string_view text, std::span<const std::size_t> ends);
    /// Writes `bytes` at `offset` without moving the end (a header rewritten in place).
    void WriteAt(long long offset, std::string_view bytes);
    /// Flushes and closes; OutputError with the first failure.
    void Close();

    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    /// "<path>: cannot write: <cause>"; empty while nothing failed. Read it after `failed()`
    /// turned true: it is set once, before the flag.
    const std::string& error() const { return m_error; }
    /// The cause alone ("No space left on device").
    const std::string& cause() const { return m_cause; }
    const std::string& path() const { return m_path; }
    /// Bytes that reached the file and stay there (after a failure: up to the last whole piece).
    long long written() const { return m_written; }

    static constexpr std::size_t kFlushAt = 1u << 16;

private:
    /// Writes [data, data + size), whole pieces that end at `ends` (ascending offsets from
    /// `data - base`; the last at `base + size`, which an empty list stands for). On a failure
    /// the file is cut back to the last piece that reached it whole, then the failure is kept.
    void WriteAll(const char* data, std::size_t size, std::span<const std::size_t> ends = {}, std::size_t base = 0);
    void Fail(const std::string& cause);

    std::string m_path;
    int m_fd = -1;
    bool m_regular = false; // only a regular file can be cut back
    std::string m_buffer;
    std::vector<std::size_t> m_bufferEnds; // where the buffer's pieces end
    std::string m_error;
    std::string m_cause;
    std::atomic<bool> m_failed{false};
    long long m_written = 0;
};

/// The write calls WritePieces makes for pieces ending at `ends`, written from file offset
/// `base` with pages of `page` bytes: [begin, end) ranges of the text. A call ends at a piece's
/// end and holds a page boundary only at a piece's end or inside its own last piece: where a
/// killed write could stop, the piece there is cut however the calls are made, and a call per
/// page, not two (the pieces within it, then the one across), halves the calls. A piece
/// across two boundaries or more goes alone.
std::vector<std::pair<std::size_t, std::size_t>> PieceCalls(long long base, std::span<const std::size_t> ends,
                                                            long long page);

/// Makes `path` ready to be written anew: a regular file there is removed, so a stale output
/// of an earlier run (above all its manifest) cannot stand for this one. Symlinks stay.
/// OutputError when it cannot be removed.
void RemoveStaleOutput(const std::string& path);

} // namespace sonotouch
