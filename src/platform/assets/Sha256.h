#pragma once

#include <nettle/sha2.h>

#include <string>
#include <string_view>

namespace sonotouch {

/// SHA-256 of a byte stream fed in pieces (GNU Nettle does the hashing).
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    /// The digest as 64 lowercase hex digits; the hash starts again empty.
    std::string HexDigest();

private:
    sha256_ctx m_context;
};

/// SHA-256 of `bytes` as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace sonotouch
