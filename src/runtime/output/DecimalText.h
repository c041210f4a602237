#pragma once

#include "platform/base/BitCast.h"
#include "platform/base/FloatChars.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonotouch {

/// Fixed-point text with '.' whatever the locale, at most `decimals` digits after the point,
/// trailing zeros dropped ("1.5", "-12", "0.004"); a value that rounds to zero reads "0".
inline std::string FormatDecimal(double value, int decimals) {
    char buf[64];
    const auto [end, ec] = FloatToChars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) throw std::logic_error("FormatDecimal(): value too large to write");
    std::string s(buf, end);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

/// Appends the decimal digits of `v`, whatever the locale.
inline void AppendInt(std::string& out, long long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

/// Appends `value` as printf's "%.9g" writes it (nine significant digits, which read back to
/// the same float), whatever the locale, at a fraction of printf's cost: the run writes a few
/// of them per hand and frame.
inline void AppendNineDigits(std::string& out, float value) {
    // Fixed notation covers rounded values from 1e-4 to below 1e9, decimal exponents -4 to 8.
    // There a float times 10^k (k = 8 - exponent, 0 to 12) is exact in a double: 5^k has at
    // most 28 bits and the float 24. So the nine digits are that product rounded to a whole
    // number (half to even, as printf rounds), with no error of its own.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    const std::uint32_t bits = BitCast<std::uint32_t>(value);
    const int binaryExponent = static_cast<int>((bits >> 23) & 0xffu) - 126; // |value| = m · 2^e, m in [0.5, 1)
    const double magnitude = std::abs(static_cast<double>(value));
    if (binaryExponent >= -13 && binaryExponent <= 30) {
        // log10(|value|) lies in [(e - 1) · log10 2, e · log10 2); the checks below settle it.
        // (78913 / 2^18 is log10 2 to six digits; the shift floors negative values too.)
        int exponent = ((binaryExponent - 1) * 78913) >> 18;
        double scaled = 0.0;
        bool fits = false;
        for (int tries = 0; tries < 3; ++tries) {
            const int k = 8 - exponent;
            if (k < 0 || k > 12) break;
            scaled = magnitude * kPow10[k];
            if (scaled >= 1e9) {
                ++exponent;
            } else if (scaled < 1e8) {
                --exponent;
            } else {
                fits = true;
                break;
            }
        }
        if (fits) {
            auto digits = static_cast<std::uint32_t>(scaled);
            const double fraction = scaled - static_cast<double>(digits);
            if (fraction > 0.5 || (fraction == 0.5 && (digits & 1u) != 0)) ++digits;
            if (digits == 1000000000u) {
                digits = 100000000u;
                ++exponent;
            }
            if (exponent >= -4 && exponent <= 8) {
                char text[9];
                for (int i = 8; i >= 0; --i) {
                    text[i] = static_cast<char>('0' + digits % 10u);
                    digits /= 10u;
                }
                int last = 8; // the last digit kept: trailing zeros after the point go
                while (last > exponent && last > 0 && text[last] == '0') --last;
                // At most "-0.000" and nine digits.
                char buf[16];
                char* p = buf;
                if (value < 0.0f) *p++ = '-';
                if (exponent >= 0) {
                    for (int i = 0; i <= exponent; ++i) *p++ = text[i];
                    if (last > exponent) {
                        *p++ = '.';
                        for (int i = exponent + 1; i <= last; ++i) *p++ = text[i];
                    }
                } else {
                    *p++ = '0';
                    *p++ = '.';
                    for (int i = -1; i > exponent; --i) *p++ = '0';
                    for (int i = 0; i <= last; ++i) *p++ = text[i];
                }
                out.append(buf, p);
                return;
            }
        }
    }
    // Zero, tiny and huge values (scientific notation), inf and NaN.
    char buf[32];
    const auto [end, ec] = FloatToChars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
    if (ec != std::errc()) throw std::logic_error("AppendNineDigits(): no room for the value");
    out.append(buf, end);
}

} // namespace sonotouch
