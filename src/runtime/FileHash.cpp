/*
 * Computes a file's SHA-256 in 64 KiB pieces, so memory use does not grow with the file, and
 * returns it as 64 lowercase hex digits.
 */
#include "runtime/FileHash.h"

#include "platform/Errors.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace sonotouch {

std::string Sha256OfFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw InputError(path + ": cannot read to hash: " + std::strerror(errno));
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::vector<std::uint8_t> buffer(1u << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        sha256_update(&ctx, n, buffer.data());
        // A short read means either the end or an error, which ferror tells apart below. A file of
        // exactly 65536 bytes takes a second read of 0 bytes.
        if (n < buffer.size()) break;
    }
    if (std::ferror(file.get()) != 0) throw InputError(path + ": cannot read to hash");
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : digest) {
        // High half first: byte 0xAF gives "a", then "f".
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

} // namespace sonotouch
