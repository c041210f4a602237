#include "runtime/session/FolderLock.h"

#include "platform/base/Errors.h"
#include "runtime/output/OutputError.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonotouch {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

/// "process 4242" for the run that holds the lock file `fd`. It writes its id just after it
/// takes the lock, so an empty file is read again for a moment.
std::string HolderOf(int fd) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        std::string digits;
        for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
        if (!digits.empty()) return "process " + digits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "its process id not known";
}

// The wasm build's files are node's, which has no locks: its F_SETLK is accepted and holds
// nothing, so two wasm runs into one folder are not kept apart.
#if defined(__EMSCRIPTEN__)
constexpr int kLockCommand = F_SETLK;
#else
constexpr int kLockCommand = F_OFD_SETLK;
#endif

} // namespace

FolderLock::FolderLock(std::string dir)
    : m_dir(std::move(dir)), m_path((std::filesystem::path(m_dir) / kFileName).string()) {
    // A run that ends removes its lock file while it still holds it, so the file opened here
    // may be gone by the time it is locked: then the one that is there now is tried.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw OutputError(m_path + ": cannot create: " + std::strerror(errno));
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, kLockCommand, &whole) != 0) {
            const int error = errno;
            if (error == EAGAIN || error == EACCES) {
                const std::string holder = HolderOf(fd);
                ::close(fd);
                throw InputError(m_dir + ": another run (" + holder +
                                 ") is writing into this folder; give another --out or wait for it to end");
            }
            ::close(fd);
            if (error == EINTR) continue;
            throw OutputError(m_path + ": cannot lock: " + std::strerror(error));
        }
        struct stat held {}, there {};
        if (::fstat(fd, &held) == 0 && ::stat(m_path.c_str(), &there) == 0 && SameFile(held, there)) {
            m_fd = fd;
        } else {
            ::close(fd);
        }
    }
    if (m_fd < 0) throw OutputError(m_path + ": cannot lock: the lock file keeps being replaced");
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool cut = ::ftruncate(m_fd, 0) == 0;
    const ssize_t n = cut ? ::pwrite(m_fd, pid.data(), pid.size(), 0) : -1;
    if (n != static_cast<ssize_t>(pid.size())) {
        const std::string cause = n < 0 ? std::strerror(errno) : "the file took only part of the process id";
        ::unlink(m_path.c_str());
        ::close(m_fd);
        m_fd = -1;
        throw OutputError(m_path + ": cannot write: " + cause);
    }
}

FolderLock::~FolderLock() {
    if (m_fd < 0) return;
    // Only while it is still ours: a file put in its place belongs to whoever holds that one.
    struct stat held {}, there {};
    if (::fstat(m_fd, &held) == 0 && ::stat(m_path.c_str(), &there) == 0 && SameFile(held, there)) ::unlink(m_path.c_str());
    ::close(m_fd);
}

} // namespace sonotouch
