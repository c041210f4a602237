/*
 * Turns values into the text forms the pages use: numbers, base64, policy hashes, colours and
 * escaped HTML.
 */
#include "report/PageText.h"

#include "platform/assets/Sha256.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonotouch {

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

std::string Number(double v) {
    // Non-finite values are handled first, because printf's spelling of them differs between
    // platforms.
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string Base64(std::string_view bytes) {
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = 0;
        // Missing bytes count as zero, and n bytes yield n + 1 characters before the padding: the
        // single byte "M" gives "TQ==".
        for (std::size_t j = 0; j < 3; ++j) bits = bits << 8 | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kBase64[(bits >> (18 - 6 * j)) & 63u] : '=';
    }
    return out;
}

std::string CspHashSource(std::string_view text) {
    const std::string hex = Sha256Hex(text);
    std::string digest;
    // The hex pairs go back to raw bytes, since the policy wants base64 of the 32-byte digest and
    // not of its 64 hex digits.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return "'sha256-" + Base64(digest) + "'";
}

std::string ColourHex(float r, float g, float b) {
    auto byte = [](float v) {
        // Written as a negation so that NaN also gives 0. In between values are rounded: 0.5
        // becomes 127.5, then 128, printed as 80.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<int>(std::lround(v * 255.0f));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return buf;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Both quote marks are replaced too, so the result also fits inside a quoted attribute.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace sonotouch
