#include "platform/assets/Text.h"

#include "platform/base/Errors.h"
#include "platform/base/FloatChars.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace sonotouch {
namespace {

enum class NumberScan { Ok, Malformed, OutOfRange };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the syntax by hand and hands a cleaned copy (no group separators, no '+') to
// from_chars, which never looks at the locale.
NumberScan ScanFloat(std::string_view text, float& out) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;

    // Fast path, the form every baked grid line has: [-]digits[.digits], read in place.
    {
        std::size_t j = b + (b < e && text[b] == '-' ? 1 : 0);
        const std::size_t digitsFrom = j;
        while (j < e && IsDigit(text[j])) ++j;
        bool plain = j > digitsFrom;
        if (plain && j < e && text[j] == '.') {
            ++j;
            while (j < e && IsDigit(text[j])) ++j;
        }
        if (plain && j == e) {
            const auto [end, ec] = FloatFromChars(text.data() + b, text.data() + e, out, std::chars_format::fixed);
            if (ec == std::errc{} && end == text.data() + e) return NumberScan::Ok;
        }
    }

    std::string clean;
    clean.reserve(e - b);
    std::size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') clean += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < e) {
        const char c = text[i];
        if (IsDigit(c)) {
            clean += c;
            ++mantissaDigits;
        } else if (c == ',' && mantissaDigits > 0 && IsDigit(text[i - 1]) && i + 1 < e && IsDigit(text[i + 1])) {
            // group separator between two digits of the whole part
        } else {
            break;
        }
        ++i;
    }
    if (i < e && text[i] == '.') {
        clean += '.';
        ++i;
        while (i < e && IsDigit(text[i])) {
            clean += text[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return NumberScan::Malformed;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        clean += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) clean += text[i++];
        int exponentDigits = 0;
        while (i < e && IsDigit(text[i])) {
            clean += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) return NumberScan::Malformed;
    }
    if (i != e) return NumberScan::Malformed;

    const char* first = clean.data();
    const char* last = first + clean.size();
    const auto [end, ec] = FloatFromChars(first, last, out, std::chars_format::general);
    if (ec == std::errc{} && end == last) return NumberScan::Ok;
    if (ec != std::errc::result_out_of_range) return NumberScan::Malformed;
    // Out of float range: underflow reads as the nearest float (0 or subnormal), overflow fails.
    long double wide = 0.0L;
    const auto [wideEnd, wideEc] = FloatFromChars(first, last, wide, std::chars_format::general);
    if (wideEc != std::errc{} || wideEnd != last) return NumberScan::OutOfRange;
    if (std::fabs(wide) > static_cast<long double>(std::numeric_limits<float>::max())) return NumberScan::OutOfRange;
    out = static_cast<float>(wide);
    return NumberScan::Ok;
}

std::string Quote(std::string_view text) {
    constexpr std::size_t kMaxShown = 60;
    std::string q = "\"";
    for (std::size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
        const char c = text[i];
        if (c == '\t') {
            q += "\\t";
        } else if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            q += hex;
        } else {
            q += c;
        }
    }
    if (text.size() > kMaxShown) q += "...";
    return q + "\"";
}

// Words of the logs' float form for the values printf would write as nan/inf.
std::optional<std::string> NonFiniteWord(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    return std::nullopt;
}

std::string ToChars(float value, std::chars_format format, int precision) {
    // Room for the 39 whole digits of FLT_MAX, sign, point, exponent and the decimals.
    std::string buf(static_cast<std::size_t>(64 + precision), '\0');
    const auto [end, ec] = FloatToChars(buf.data(), buf.data() + buf.size(), value, format, precision);
    if (ec != std::errc{}) throw std::logic_error("ToChars(): buffer too small");
    buf.resize(static_cast<std::size_t>(end - buf.data()));
    return buf;
}

} // namespace

std::string ReadFileText(const std::string& path) {
    // A device such as /dev/zero never ends.
    std::error_code ec;
    if (std::filesystem::is_character_file(path, ec) || std::filesystem::is_block_file(path, ec)) {
        throw FileError("cannot read \"" + path + "\": it is a device, not a file");
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw FileError("cannot open \"" + path + "\": " + std::strerror(errno));
    std::string text;
    // Room for the whole file at once: a grid of the guidance range is over 10 MB.
    if (const auto size = std::filesystem::file_size(path, ec); !ec) text.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) throw FileError("cannot read \"" + path + "\": " + std::strerror(err));
    return text;
}

bool TextAsset::loaded() const { return m_path.empty() || m_loaded.load(std::memory_order_acquire); }

std::string_view TextAsset::text() const {
    if (!m_path.empty() && !m_loaded.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(m_reading);
        if (!m_loaded.load(std::memory_order_relaxed)) {
            m_text = ReadFileText(m_path);
            m_loaded.store(true, std::memory_order_release);
        }
    }
    return m_text;
}

std::vector<std::string> ReadLines(const std::string& path) {
    const std::string text = ReadFileText(path);
    std::vector<std::string_view> pieces = SplitLines(text);
    // A final line break ends the last line rather than starting an empty one.
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    return {pieces.begin(), pieces.end()};
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::optional<float> TryParseFloat(std::string_view text) {
    float value = 0.0f;
    if (ScanFloat(text, value) != NumberScan::Ok) return std::nullopt;
    return value;
}

std::string NotANumberMessage(std::string_view text) {
    float ignored = 0.0f;
    if (ScanFloat(text, ignored) == NumberScan::OutOfRange) {
        return "number " + Quote(text) + " is outside the single-precision range";
    }
    return "expected a number (digits, '.' as decimal point, optional sign and exponent), got " + Quote(text);
}

float ParseFloat(std::string_view text) {
    float value = 0.0f;
    if (ScanFloat(text, value) != NumberScan::Ok) throw FormatError(NotANumberMessage(text));
    return value;
}

std::string FormatGeneral(float value) {
    if (auto word = NonFiniteWord(value)) return *word;
    std::string s = ToChars(value, std::chars_format::general, 7);
    // printf's exponent already has a sign and two digits; only the letter differs.
    if (const auto e = s.find('e'); e != std::string::npos) s[e] = 'E';
    return s;
}

std::string FormatFixed(float value, int decimals) {
    if (decimals < 0) throw std::logic_error("FormatFixed(): negative number of decimals");
    if (auto word = NonFiniteWord(value)) return *word;
    // The labels round half away from zero, printf's fixed form ties to even: round the
    // float's exact decimal expansion (every float has one within 149 decimals) by hand.
    constexpr int kExactDecimals = 149;
    if (decimals >= kExactDecimals) return ToChars(value, std::chars_format::fixed, decimals);
    std::string s = ToChars(value, std::chars_format::fixed, kExactDecimals);
    const std::size_t point = s.find('.');
    const std::size_t cut = point + 1 + static_cast<std::size_t>(decimals);
    const bool up = s[cut] >= '5';
    s.resize(decimals == 0 ? point : cut);
    if (up) {
        // Carry from the last kept digit leftwards; a carry out of the first digit adds a "1".
        std::size_t i = s.size();
        while (i > 0) {
            --i;
            if (s[i] == '.') continue;
            if (s[i] == '-') {
                ++i;
                break;
            }
            if (s[i] != '9') {
                ++s[i];
                break;
            }
            s[i] = '0';
            if (i == 0 || s[i - 1] == '-') {
                s.insert(i, 1, '1');
                break;
            }
        }
    }
    return s;
}

std::string FormatExact(float value) {
    if (std::isnan(value)) return "nan";
    return ToChars(value, std::chars_format::general, 9);
}

} // namespace sonotouch
