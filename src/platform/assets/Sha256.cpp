/*
 * Feeds bytes into one Nettle context and turns the finished digest into hex text; Sha256Hex runs
 * that sequence on a fresh hash for a single buffer.
 */
#include "platform/assets/Sha256.h"

#include <cstdint>

namespace sonotouch {

Sha256::Sha256() { sha256_init(&m_context); }

void Sha256::Update(const void* data, std::size_t size) {
    sha256_update(&m_context, size, static_cast<const std::uint8_t*>(data));
}

std::string Sha256::HexDigest() {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&m_context, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (const std::uint8_t b : digest) {
        // High nibble first: byte 0x3a becomes "3a".
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.HexDigest();
}

} // namespace sonotouch
