#pragma once

#include <stdexcept>
#include <string>

namespace sonotouch {

/// Bad input from outside (scene, motion, asset file, argument). The CLI exits with 2.
/// The message names the file, the line or JSON path, and what was expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An output file could not be written (a full disk, no permission, a size limit). The
/// message names the file and the cause; the CLI exits with 3.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A failing component call: the engine catches it per call, reports it and goes on.
/// `Kind()` names the failure as the conditions' rules do.
class ScriptError : public std::runtime_error {
public:
    ScriptError(const char* kind, const std::string& what)
        : std::runtime_error(std::string(kind) + ": " + what), m_kind(kind) {}
    const char* Kind() const noexcept { return m_kind; }

private:
    const char* m_kind;
};

/// A missing scene object, component or unassigned asset was used.
class NullReferenceError : public ScriptError {
public:
    explicit NullReferenceError(const std::string& what) : ScriptError("null reference", what) {}
};

/// An index outside a list.
class IndexError : public ScriptError {
public:
    explicit IndexError(const std::string& what) : ScriptError("index error", what) {}
};

/// A malformed number or name.
class FormatError : public ScriptError {
public:
    explicit FormatError(const std::string& what) : ScriptError("format error", what) {}
};

/// A missing or unreadable file read by a component.
class FileError : public ScriptError {
public:
    explicit FileError(const std::string& what) : ScriptError("file error", what) {}
};

/// Checked element access: throws IndexError naming the list instead of reading past it.
template <class Container>
auto& At(Container& c, long long index, const char* what) {
    if (index < 0 || static_cast<unsigned long long>(index) >= c.size()) {
        throw IndexError(std::string(what) + ": index " + std::to_string(index) + " outside a list of " +
                         std::to_string(c.size()));
    }
    return c[static_cast<typename Container::size_type>(index)];
}

} // namespace sonotouch
