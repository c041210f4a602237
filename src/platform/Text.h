#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// A text resource of the scene (grid, feature list), read whole when the scene loads.
struct TextAsset {
    std::string name; // path as the scene names it
    std::string text;
};

/// Reads a whole file; FileError when missing or unreadable.
std::string ReadFileText(const std::string& path);

/// Lines of a text file (LF, CR or CR LF ends); an empty last piece after a final break is
/// not a line. FileError when missing or unreadable.
std::vector<std::string> ReadLines(const std::string& path);

/// Splits at "\r\n", "\n" and "\r" (CR LF counts once), keeping empty pieces.
std::vector<std::string_view> SplitLines(std::string_view text);

/// Parses one decimal number with '.' as the decimal point whatever the machine's locale:
/// blanks around it, an optional sign, digits with ',' group separators in the whole part,
/// an optional fraction and exponent. FormatError otherwise.
float ParseFloat(std::string_view text);

/// ParseFloat without the throw: nullopt for malformed text or a value beyond float range.
std::optional<float> TryParseFloat(std::string_view text);

/// The message ParseFloat throws for `text`, for callers that add the file and line.
std::string NotANumberMessage(std::string_view text);

/// General float form: at most seven significant digits, shortest, exponent as "E+07"/"E-05".
std::string FormatGeneral(float value);

/// Fixed-point form with `decimals` digits after the point ("0.00", "0.000", "f3").
std::string FormatFixed(float value, int decimals);

/// Nine significant digits ("%.9g"), so the text reads back to the same float.
std::string FormatExact(float value);

} // namespace sonotouch
