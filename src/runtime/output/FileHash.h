#pragma once

#include <string>

namespace sonotouch {

/// The SHA-256 of a file's bytes, or why the file could not be read: one of the two.
class FileHash {
public:
    static FileHash Of(std::string sha256) { return FileHash(true, std::move(sha256)); }
    static FileHash Failed(std::string error) { return FileHash(false, std::move(error)); }

    bool ok() const { return m_ok; }
    /// 64 lowercase hex digits; std::logic_error for a failed hash.
    const std::string& sha256() const;
    /// The InputError's message ("<file>: cannot read to hash: <cause>"); std::logic_error for
    /// a hash that did not fail.
    const std::string& error() const;

private:
    FileHash(bool ok, std::string text) : m_ok(ok), m_text(std::move(text)) {}

    bool m_ok;
    std::string m_text; // the digest or the error
};

/// The SHA-256 of the file at `path` (GNU Nettle does the hashing); a file that cannot be read
/// is a failed hash, not a throw.
FileHash HashFile(const std::string& path);

/// HashFile's digest; InputError naming the file when it cannot be read.
std::string Sha256OfFile(const std::string& path);

} // namespace sonotouch
