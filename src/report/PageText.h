#pragma once

#include <string>

namespace sonotouch {

/// Text made safe for HTML text and attribute values.
std::string HtmlEscape(const std::string& text);

/// Seconds as the page shows them: three decimals ("1.133").
std::string Seconds(double s);

/// A value as the page shows it: six significant digits; NaN and inf spelt out.
std::string Number(double v);

/// A colour of 0–1 parts as "#rrggbb" (parts outside 0–1 at their nearest end).
std::string ColourHex(float r, float g, float b);

} // namespace sonotouch
