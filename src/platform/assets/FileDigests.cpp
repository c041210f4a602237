/*
 * Hashes regular files in chunks and remembers digests in one process-wide table guarded by a
 * mutex. HashFile reads and stores; Known only stats the path and looks the result up, so it has
 * an answer only after a HashFile that kept its digest. Both compare Identity values to decide
 * whether a digest still belongs to the file. The mutex is held for table access alone, so several
 * threads can hash at the same time.
 */
#include "platform/assets/FileDigests.h"

#include "platform/assets/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <ctime>
#include <vector>

namespace sonotouch::file_digests {
namespace {

// The change time is included because a program can set the modification time back after a
// rewrite, while the kernel moves the change time itself.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0; // ns
    long long changed = 0;  // ns
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& s) {
    return {s.st_dev, s.st_ino, s.st_size, s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec,
            s.st_ctim.tv_sec * 1000000000LL + s.st_ctim.tv_nsec};
}

struct Kept {
    Identity identity;
    std::string sha256;
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// By device and inode, so any spelling of the path finds it.
std::map<std::pair<dev_t, ino_t>, Kept>& Table() {
    static std::map<std::pair<dev_t, ino_t>, Kept> t;
    return t;
}

// File times move in ticks of the kernel's coarse clock: a file changed within a tick of its
// hashing could keep its times. Such a file is not kept (it is hashed again when asked).
constexpr long long kSettledNs = 50'000'000;

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::optional<std::string> HashFile(const std::string& path) {
    const long long start = NowNs();
    const Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat before{};
    if (f.fd < 0 || ::fstat(f.fd, &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    Sha256 hash;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(f.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        hash.Update(buffer.data(), static_cast<std::size_t>(n));
    }
    struct stat after{};
    if (::fstat(f.fd, &after) != 0 || !(IdentityOf(before) == IdentityOf(after))) return std::nullopt;
    std::string digest = hash.HexDigest();
    const Identity identity = IdentityOf(after);
    // With a start at 10.000 s the limit is 9.950 s: the digest of a file last changed at 9.960 s
    // is returned but not kept, at 9.940 s it is kept.
    if (std::max(identity.modified, identity.changed) > start - kSettledNs) return digest;
    const std::lock_guard<std::mutex> lock(Lock());
    // Replaces the entry of an earlier state of the same inode, so a file rewritten in place does
    // not add a second one.
    Table()[{after.st_dev, after.st_ino}] = Kept{identity, digest};
    return digest;
}

std::optional<std::string> Known(const std::string& path) {
    struct stat now{};
    if (::stat(path.c_str(), &now) != 0) return std::nullopt;
    const std::lock_guard<std::mutex> lock(Lock());
    const auto it = Table().find({now.st_dev, now.st_ino});
    if (it == Table().end() || !(it->second.identity == IdentityOf(now))) return std::nullopt;
    return it->second.sha256;
}

void Clear() {
    const std::lock_guard<std::mutex> lock(Lock());
    Table().clear();
}

} // namespace sonotouch::file_digests
