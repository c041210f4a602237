/*
 * Writes an output file through a buffer and tries to leave it ending on a whole piece when a
 * write fails. Append and AppendLine gather text and note where each piece ends; Flush, Write and
 * WritePieces pass bytes to WriteAll, which advances m_written and cuts back a partial piece. The
 * first failure is kept and stops later writes. Close reports it by throwing, whereas the
 * destructor only flushes and closes, so callers need Close to learn of a late error.
 */
#include "runtime/output/OutputFile.h"

#include "runtime/output/OutputError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonotouch {

void RemoveStaleOutput(const std::string& path) {
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link, like a device or pipe, is left in place and
    // opened as it is.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (unlink(path.c_str()) != 0) throw OutputError(path + ": cannot replace: " + std::strerror(errno));
}

OutputFile::OutputFile(std::string path) : m_path(std::move(path)) {
    RemoveStaleOutput(m_path);
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) throw OutputError(m_path + ": cannot create: " + std::strerror(errno));
    struct stat st {};
    // Only a regular file can be cut back with ftruncate after a partial write.
    m_regular = fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    m_buffer.reserve(kFlushAt + 4096);
}

OutputFile::~OutputFile() {
    if (m_fd >= 0) {
        Flush();
        ::close(m_fd);
    }
}

void OutputFile::Fail(const std::string& cause) {
    if (failed()) return;
    m_cause = cause;
    m_error = m_path + ": cannot write: " + cause;
    // Stored after both strings, with release order, so a thread that sees the flag through an
    // acquire load also sees the finished texts.
    m_failed.store(true, std::memory_order_release);
}

// `ends` and `base` are offsets in the same text, with `data` starting at `base`.
void OutputFile::WriteAll(const char* data, std::size_t size, std::span<const std::size_t> ends, std::size_t base) {
    const long long start = m_written;
    std::size_t done = 0;
    while (done < size && !failed()) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            m_written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const std::string cause = n < 0 ? std::strerror(errno) : "the file took no bytes";
        // A short write (a full disk stops mid-call) left part of a piece: cut back to the last
        // whole one, as the file of a killed run ends, before the failure shows to other threads.
        const auto whole = std::upper_bound(ends.begin(), ends.end(), base + done);
        // With base 100, ends 130 and 160 and 45 bytes done, the text stops at 145: the last whole
        // piece ends at 130, so 30 bytes are kept. Without ends, as from Write, none of this
        // call's bytes are kept.
        const long long keep = start + static_cast<long long>(whole == ends.begin() ? 0 : *std::prev(whole) - base);
        if (keep < m_written && m_regular && ::ftruncate(m_fd, static_cast<off_t>(keep)) == 0) m_written = keep;
        Fail(cause);
        return;
    }
}

void OutputFile::Append(std::string_view text) {
    if (failed() || m_fd < 0) return;
    m_buffer.append(text);
    m_bufferEnds.push_back(m_buffer.size());
    if (m_buffer.size() >= kFlushAt) Flush();
}

void OutputFile::AppendLine(std::string_view line) {
    if (failed() || m_fd < 0) return;
    m_buffer.append(line);
    m_buffer += '\n';
    m_bufferEnds.push_back(m_buffer.size());
    if (m_buffer.size() >= kFlushAt) Flush();
}

void OutputFile::Flush() {
    if (m_fd < 0 || m_buffer.empty()) return;
    // After a failure the buffered text is dropped, not retried.
    if (!failed()) WriteAll(m_buffer.data(), m_buffer.size(), m_bufferEnds);
    m_buffer.clear();
    m_bufferEnds.clear();
}

void OutputFile::Write(std::string_view bytes) {
    // Buffered text was appended earlier, so it has to reach the file before these bytes.
    Flush();
    if (!failed() && m_fd >= 0) WriteAll(bytes.data(), bytes.size());
}

std::vector<std::pair<std::size_t, std::size_t>> PieceCalls(long long base, std::span<const std::size_t> ends,
                                                            long long page) {
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    // The first page boundary after text offset `at`, as a text offset.
    auto pageEnd = [&](std::size_t at) {
        // An offset already on a boundary gives the next one: with base 0 and page 4096, 4095
        // gives 4096 but 4096 gives 8192.
        const long long offset = base + static_cast<long long>(at);
        return static_cast<std::size_t>((offset / page + 1) * page - base);
    };
    std::size_t start = 0; // first byte of the call being gathered
    std::size_t begin = 0; // first byte of the next piece
    for (const std::size_t end : ends) {
        if (end < begin) throw std::logic_error("PieceCalls(): piece ends out of order");
        const std::size_t boundary = pageEnd(begin);
        // With base 0, page 4096 and ends 1000, 5000, 6000 and 15000, the calls are 0–5000,
        // 5000–6000 and 6000–15000. The second piece crosses one boundary and closes its call; the
        // last crosses 8192 and 12288, so what was gathered goes out before it.
        if (end > boundary && end > pageEnd(boundary)) {
            // A piece across two boundaries or more goes alone.
            if (begin > start) calls.emplace_back(start, begin);
            calls.emplace_back(begin, end);
            start = end;
        } else if (end > boundary) {
            calls.emplace_back(start, end); // the boundary inside this piece ends the call
            start = end;
        }
        begin = end;
    }
    if (begin > start) calls.emplace_back(start, begin);
    return calls;
}

void OutputFile::WritePieces(std::string_view text, std::span<const std::size_t> ends) {
    Flush();
    if (failed() || m_fd < 0) return;
    if (!ends.empty() && ends.back() != text.size()) throw std::logic_error("OutputFile::WritePieces(): the last piece must end the text");
    static const long long kPage = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    std::size_t first = 0; // the first piece end of the next call
    // The calls are planned once from the position after the flush; WriteAll moves m_written
    // during the loop without changing the plan.
    for (const auto& [begin, end] : PieceCalls(m_written, ends, kPage)) {
        std::size_t last = first;
        while (last < ends.size() && ends[last] <= end) ++last;
        WriteAll(text.data() + begin, end - begin, ends.subspan(first, last - first), begin);
        if (failed()) return;
        first = last;
    }
}

// pwrite leaves the descriptor's position alone, so later appends continue where they were. The
// buffer isn't flushed here: text still in it would overwrite a patch made to its place, so flush
// first.
void OutputFile::WriteAt(long long offset, std::string_view bytes) {
    if (failed() || m_fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::strerror(errno));
            return;
        }
        if (n == 0) {
            Fail("the file took no bytes");
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void OutputFile::Close() {
    if (m_fd < 0) {
        if (failed()) throw OutputError(m_error);
        return;
    }
    Flush();
    const int fd = m_fd;
    // Cleared before closing so that neither a second Close nor the destructor closes the
    // descriptor again. A second Close after a failure throws the same error.
    m_fd = -1;
    if (::close(fd) != 0) Fail(std::strerror(errno));
    if (failed()) throw OutputError(m_error);
}

} // namespace sonotouch
