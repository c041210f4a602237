#include "runtime/output/FileHash.h"

#include "platform/assets/Sha256.h"
#include "platform/base/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace sonotouch {

std::string Sha256OfFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw InputError(path + ": cannot read to hash: " + std::strerror(errno));
    Sha256 hash;
    std::vector<char> buffer(1u << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        hash.Update(buffer.data(), n);
        if (n < buffer.size()) break;
    }
    if (std::ferror(file.get()) != 0) throw InputError(path + ": cannot read to hash");
    return hash.HexDigest();
}

} // namespace sonotouch
