/*
 * Hashes a file in blocks, so memory use doesn't grow with its size, and carries the outcome as
 * either a digest or an error text. HashFile returns that result; Sha256OfFile turns a failure
 * into a throw.
 */
#include "runtime/output/FileHash.h"

#include "platform/assets/Sha256.h"
#include "platform/base/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sonotouch {

const std::string& FileHash::sha256() const {
    if (!m_ok) throw std::logic_error("FileHash::sha256(): the hash failed: " + m_text);
    return m_text;
}

const std::string& FileHash::error() const {
    if (m_ok) throw std::logic_error("FileHash::error(): the hash did not fail");
    return m_text;
}

FileHash HashFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return FileHash::Failed(path + ": cannot read to hash: " + std::strerror(errno));
    Sha256 hash;
    std::vector<char> buffer(1u << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        hash.Update(buffer.data(), n);
        // A short count means end of file or a read error, told apart by ferror below. A
        // 70,000-byte file gives 65,536 and then 4,464 bytes, both hashed before the loop ends.
        if (n < buffer.size()) break;
    }
    if (std::ferror(file.get()) != 0) return FileHash::Failed(path + ": cannot read to hash");
    return FileHash::Of(hash.HexDigest());
}

std::string Sha256OfFile(const std::string& path) {
    FileHash hash = HashFile(path);
    if (!hash.ok()) throw InputError(hash.error());
    return hash.sha256();
}

} // namespace sonotouch
