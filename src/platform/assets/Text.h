#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// A text resource of the scene (grid, feature list). A large file is read when its text is
/// first asked for: a grid of the guidance range is tens of MB, and a run that finds the
/// grid's cached copy (platform/assets/AssetCache.h) never needs the text itself.
class TextAsset {
public:
    /// A text held in memory; `name` is how messages name it.
    TextAsset(std::string name, std::string text) : m_name(std::move(name)), m_text(std::move(text)) {}
    /// The file at `path`, read on the first text(); `name` is how messages name it.
    struct ReadLater {};
    TextAsset(std::string name, std::string path, ReadLater) : m_name(std::move(name)), m_path(std::move(path)) {}
    TextAsset(const TextAsset&) = delete;
    TextAsset& operator=(const TextAsset&) = delete;

    /// The path as the scene names it.
    const std::string& name() const { return m_name; }
    /// The file still to be read; empty for a text held in memory.
    const std::string& path() const { return m_path; }
    /// Whether the text is in memory (held from the start, or read already).
    bool loaded() const;
    /// The whole text. Reads the file on the first call; FileError when it cannot be read
    /// (the next call tries again).
    std::string_view text() const;

private:
    std::string m_name;
    std::string m_path;
    // A lock, not std::call_once: a read that throws must leave it ready for the next try.
    mutable std::mutex m_reading;
    mutable std::atomic<bool> m_loaded{false};
    mutable std::string m_text;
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
