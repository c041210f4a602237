/*
 * Collects output in a 64 KiB buffer, passes it to a temporary file and moves that into place at
 * the end. Write spills through WriteOut, and Commit flushes, closes and renames; when one of
 * these steps fails, Fail cleans up and throws. The descriptor doubles as the state: once m_fd is
 * -1, further Write or Commit calls throw.
 */
#include "platform/assets/WholeFileWriter.h"

#include "platform/base/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonotouch {

WholeFileWriter::WholeFileWriter(std::string path, std::string_view suffix)
    : m_path(std::move(path)), m_temporary(m_path + std::string(suffix)) {
    if (suffix.empty()) throw std::logic_error("WholeFileWriter::WholeFileWriter(): the temporary needs a name of its own");
    // A stale temporary goes (a reader holding it keeps it whole); a symlink stays.
    struct stat st {};
    // lstat describes the link itself, not its target, so S_ISREG is false for a symlink.
    if (lstat(m_temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(m_temporary.c_str()) != 0) {
        throw OutputError(m_temporary + ": cannot create: " + std::strerror(errno));
    }
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) throw OutputError(m_temporary + ": cannot create: " + std::strerror(errno));
    m_buffer.reserve(kFlushAt);
}

WholeFileWriter::~WholeFileWriter() {
    if (m_fd < 0) return;
    ::close(m_fd);
    std::remove(m_temporary.c_str());
}

void WholeFileWriter::Fail(const std::string& cause) {
    if (m_fd >= 0) ::close(m_fd);
    // Cleared before the throw, so the destructor does not close the descriptor again.
    m_fd = -1;
    std::remove(m_temporary.c_str());
    throw OutputError(m_path + ": cannot write: " + cause);
}

void WholeFileWriter::WriteOut(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // write may take less than offered: if 60 of 100 bytes go, the next turn offers the
            // other 40.
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            Fail(n < 0 ? std::strerror(errno) : "the file took no bytes");
        }
    }
}

void WholeFileWriter::Write(std::string_view bytes) {
    if (m_fd < 0) throw std::logic_error("WholeFileWriter::Write(): " + m_path + " is committed or failed");
    if (m_buffer.size() + bytes.size() <= kFlushAt) {
        m_buffer.append(bytes);
        return;
    }
    // Older bytes go first to keep the file's order: with 65,000 buffered and 1,000 arriving, the
    // 65,000 are written and the 1,000 start the emptied buffer.
    WriteOut(m_buffer);
    m_buffer.clear();
    if (bytes.size() >= kFlushAt) {
        WriteOut(bytes); // large pieces skip the copy
    } else {
        m_buffer.append(bytes);
    }
}

void WholeFileWriter::Commit() {
    if (m_fd < 0) throw std::logic_error("WholeFileWriter::Commit(): " + m_path + " is committed or failed");
    WriteOut(m_buffer);
    m_buffer.clear();
    const int fd = m_fd;
    // Given up before close, so a failing close reaches Fail with nothing left to close twice.
    m_fd = -1;
    if (::close(fd) != 0) Fail(std::strerror(errno));
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) Fail(std::strerror(errno));
}

void WriteWholeFile(const std::string& path, std::string_view bytes, std::string_view suffix) {
    WholeFileWriter file(path, suffix);
    file.Write(bytes);
    file.Commit();
}

} // namespace sonotouch
