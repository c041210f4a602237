#pragma once

#include <string>
#include <string_view>

namespace sonotouch {

/// Text made safe for HTML text and attribute values.
std::string HtmlEscape(const std::string& text);

/// Seconds as the page shows them: three decimals ("1.133").
std::string Seconds(double s);

/// A value as the page shows it: six significant digits; NaN and inf spelt out.
std::string Number(double v);

/// Bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

/// A Content-Security-Policy source that allows an inline element of exactly this text:
/// 'sha256-<the text's SHA-256 in base64>'.
std::string CspHashSource(std::string_view text);

/// A colour of 0–1 parts as "#rrggbb" (parts outside 0–1 at their nearest end).
std::string ColourHex(float r, float g, float b);

} // namespace sonotouch
