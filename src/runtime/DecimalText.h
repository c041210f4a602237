#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

namespace sonotouch {

/// Fixed-point text with '.' whatever the locale, at most `decimals` digits after the point,
/// trailing zeros dropped ("1.5", "-12", "0.004"); a value that rounds to zero reads "0".
inline std::string FormatDecimal(double value, int decimals) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) throw std::logic_error("FormatDecimal(): value too large to write");
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

} // namespace sonotouch
