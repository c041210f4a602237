/*
 * Writes and reads floating-point numbers through {fmt} and fast_float, reporting results in the
 * style of std::to_chars and std::from_chars. The ToChars overloads lead to ShortestForm, or to
 * WithPrecision when a precision is given; both build the whole text first and let Put copy it if
 * it fits. ShortestOf reduces a value to bare digits and an exponent, which FixedOf and
 * ScientificOf lay out, so finding the digits stays apart from choosing the form. The FromChars
 * overloads share Parse, which assigns the value only on success.
 */
#include "platform/base/FloatChars.h"

// {fmt} is used header-only: the wasm build has no library of it to link.
#define FMT_HEADER_ONLY 1
#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace sonotouch::float_chars {
namespace {

// All or nothing: text that does not fit leaves the buffer untouched. No terminating null is
// written; the returned pointer marks the end.
std::to_chars_result Put(char* first, char* last, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc{}};
}

/// The shortest digits that read back as the value: value = ±digits × 10^exponent, digits
/// without leading or trailing zeros ("0" for zero).
struct Shortest {
    // Held apart from the digits so that negative zero keeps its sign.
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

/// From {fmt}'s shortest form, which is right in its digits but picks fixed or exponent form
/// by its own rule; std::to_chars picks by length.
template <class T>
Shortest ShortestOf(T value) {
    // Only finite values may come here, since the letters of inf or nan would be taken for digits;
    // ShortestForm handles those beforehand.
    const std::string text = fmt::format("{}", value);
    Shortest s;
    std::size_t i = 0;
    if (text[i] == '-') {
        s.negative = true;
        ++i;
    }
    int pointAt = -1;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            pointAt = static_cast<int>(s.digits.size());
        } else {
            s.digits += text[i];
        }
    }
    int exponent = 0;
    if (i < text.size()) exponent = std::stoi(text.substr(i + 1));
    // Digits after the point lower the exponent: 1.5e-07 gives digits 15, one of them a fraction
    // digit, so the exponent is -7 - 1 = -8.
    const int fraction = pointAt < 0 ? 0 : static_cast<int>(s.digits.size()) - pointAt;
    s.exponent = exponent - fraction;
    const std::size_t lead = s.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        s.digits.assign(1, '0');
        s.exponent = 0;
        return s;
    }
    // Leading zeros carry no weight, so the exponent stays: 0.05 was collected as 005 with
    // exponent -2 and becomes 5. Each trailing zero dropped below raises it: 1200 becomes 12 with
    // exponent 2.
    s.digits.erase(0, lead);
    while (s.digits.back() == '0') {
        s.digits.pop_back();
        ++s.exponent;
    }
    return s;
}

std::string FixedOf(const Shortest& s) {
    std::string out = s.negative ? "-" : "";
    const int n = static_cast<int>(s.digits.size());
    // Adds no zeros for a positive exponent; ShortestForm calls this only for exponents of zero or
    // less.
    if (s.exponent >= 0) {
        out += s.digits;
    } else if (n + s.exponent > 0) {
        // n + exponent is the number of digits before the point: 1234 with exponent -2 gives
        // 12.34.
        out += s.digits.substr(0, static_cast<std::size_t>(n + s.exponent));
        out += '.';
        out += s.digits.substr(static_cast<std::size_t>(n + s.exponent));
    } else {
        out += "0.";
        // Zeros between the point and the first digit: 5 with exponent -3 needs two, giving 0.005.
        out.append(static_cast<std::size_t>(-(n + s.exponent)), '0');
        out += s.digits;
    }
    return out;
}

std::string ScientificOf(const Shortest& s) {
    std::string out = s.negative ? "-" : "";
    out += s.digits[0];
    if (s.digits.size() > 1) {
        out += '.';
        out += s.digits.substr(1);
    }
    // The exponent moves from the last digit to the first: 1234 with exponent -2 has -2 + 4 - 1 =
    // 1, so 1.234e+01. It is padded to at least two digits, as printf does.
    const int e = s.digits == "0" ? 0 : s.exponent + static_cast<int>(s.digits.size()) - 1;
    out += e < 0 ? "e-" : "e+";
    const int magnitude = e < 0 ? -e : e;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

template <class T>
std::string NonFinite(T value) {
    // A NaN compares false with zero, so its sign has to come from signbit.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    return value < 0 ? "-inf" : "inf";
}

template <class T>
std::to_chars_result ShortestForm(char* first, char* last, T value, std::chars_format format, bool any) {
    if (!std::isfinite(value)) return Put(first, last, NonFinite(value));
    const Shortest s = ShortestOf(value);
    // An integer past the shortest digits: its exact digits are as short and nearer (the
    // standard's tie rule), as printf's %.0f writes them.
    const std::string fixed = s.exponent > 0 ? fmt::format("{:.0f}", value) : FixedOf(s);
    const std::string scientific = ScientificOf(s);
    // With no format asked for, the shorter text wins and a tie goes to fixed: 10000 ties with
    // 1e+04 and stays fixed, while 100000 loses to 1e+05.
    if (any) return Put(first, last, fixed.size() <= scientific.size() ? fixed : scientific);
    switch (format) {
    case std::chars_format::fixed:
        return Put(first, last, fixed);
    case std::chars_format::scientific:
        return Put(first, last, scientific);
    case std::chars_format::general: {
        // %g with the shortest digits' count as its precision.
        const int p = static_cast<int>(s.digits.size());
        // The decimal exponent of the first digit. 1234.5 has p = 5 and x = 3, so it is fixed;
        // 100000 has p = 1 and x = 5, so it is scientific.
        const int x = s.digits == "0" ? 0 : s.exponent + p - 1;
        return Put(first, last, x < -4 || x >= p ? scientific : fixed);
    }
    default:
        return Put(first, last, fmt::format("{:a}", value));
    }
}

template <class T>
std::to_chars_result WithPrecision(char* first, char* last, T value, std::chars_format format, int precision) {
    if (!std::isfinite(value)) return Put(first, last, NonFinite(value));
    // A negative precision counts as none given.
    if (precision < 0) return ShortestForm(first, last, value, format, false);
    switch (format) {
    case std::chars_format::fixed:
        return Put(first, last, fmt::format("{:.{}f}", value, precision));
    case std::chars_format::scientific:
        return Put(first, last, fmt::format("{:.{}e}", value, precision));
    case std::chars_format::general:
        return Put(first, last, fmt::format("{:.{}g}", value, precision == 0 ? 1 : precision));
    default:
        return Put(first, last, fmt::format("{:.{}a}", value, precision));
    }
}

fast_float::chars_format FastFormat(std::chars_format format) {
    switch (format) {
    case std::chars_format::fixed:
        return fast_float::chars_format::fixed;
    case std::chars_format::scientific:
        return fast_float::chars_format::scientific;
    default:
        return fast_float::chars_format::general;
    }
}

/// fast_float gives infinity or zero where the text lies outside the type's range; std
/// reports that as out of range and leaves the value alone.
template <class T>
std::from_chars_result Parse(const char* first, const char* last, T& value, std::chars_format format) {
    T parsed{};
    const auto [end, ec] = fast_float::from_chars(first, last, parsed, FastFormat(format));
    if (ec != std::errc{}) return {end, ec};
    const char* p = first + (first != last && *first == '-' ? 1 : 0);
    // A spelled-out infinity or NaN is a legitimate result; an infinity from digits, as in 1e999,
    // means overflow.
    const bool word = p != end && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N');
    if (!word && std::isinf(parsed)) return {end, std::errc::result_out_of_range};
    if (parsed == 0) {
        // A true zero has no digit from 1 to 9 before its exponent. 0e5 passes because the scan
        // stops at the e; 1e-999 is reported as out of range.
        for (const char* c = p; c != end && *c != 'e' && *c != 'E'; ++c) {
            if (*c >= '1' && *c <= '9') return {end, std::errc::result_out_of_range};
        }
    }
    value = parsed;
    return {end, std::errc{}};
}

} // namespace

// The last argument selects the shorter form, so the format passed here has no effect.
std::to_chars_result ToChars(char* first, char* last, float value) {
    return ShortestForm(first, last, value, std::chars_format::general, true);
}
std::to_chars_result ToChars(char* first, char* last, double value) {
    return ShortestForm(first, last, value, std::chars_format::general, true);
}
std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format) {
    return ShortestForm(first, last, value, format, false);
}
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format) {
    return ShortestForm(first, last, value, format, false);
}
std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format, int precision) {
    return WithPrecision(first, last, value, format, precision);
}
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format, int precision) {
    return WithPrecision(first, last, value, format, precision);
}

std::from_chars_result FromChars(const char* first, const char* last, float& value, std::chars_format format) {
    return Parse(first, last, value, format);
}
std::from_chars_result FromChars(const char* first, const char* last, double& value, std::chars_format format) {
    return Parse(first, last, value, format);
}
std::from_chars_result FromChars(const char* first, const char* last, long double& value, std::chars_format format) {
    // The range is that of a double: 1e400 is out of range even where long double could hold it.
    double wide = 0.0;
    const std::from_chars_result r = Parse(first, last, wide, format);
    if (r.ec == std::errc{}) value = wide;
    return r;
}

} // namespace sonotouch::float_chars
