#pragma once

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace sonotouch {

class Sha256;

/// Reads a text file line by line through a fixed buffer, so that a file of any size costs
/// the same memory. Lines end with "\n" or "\r\n"; the last may lack its line break.
/// One thread at a time uses a reader. With Hash::Sha256, each chunk read is hashed on a thread of its
/// own while its lines are given out, and the next read waits for it.
class LineReader {
public:
    /// The longest line read; longer ones are an input error.
    static constexpr std::size_t kMaxLine = 1 << 20;

    /// Whether the reader keeps a SHA-256 of every byte it reads from the file.
    enum class Hash { None, Sha256 };

    /// InputError "path: cannot read file" / "path: is a directory, expected <what>".
    LineReader(std::string path, std::string_view what, Hash hash = Hash::None);
    /// Only the bytes [offset, offset + length) of the file, which should start and end at a
    /// line's start; line numbers count from that part's first line.
    LineReader(std::string path, std::string_view what, long long offset, long long length);
    /// Lines of `text` held in memory; `name` stands for the file in messages.
    struct InMemory {};
    LineReader(std::string name, std::string text, InMemory);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /// The next line without its line break, valid until the next call; false at the end.
    /// InputError naming the file and line for a line above kMaxLine or a read failure.
    bool Next(std::string_view& line);
    /// Number of the line Next gave last, from 1.
    long long line() const { return m_line; }
    /// Whether the line Next gave last ended in "\r\n" (the "\r" is not in the line).
    bool endedInCrLf() const { return m_crLf; }
    /// True when Next would give no more lines. It may read on, so the line Next gave last is
    /// no longer valid.
    bool AtEnd();
    const std::string& path() const { return m_path; }
    /// Offset in the file just past the line Next gave last.
    long long offset() const { return m_offset; }
    /// "path:line" of the line Next gave last.
    std::string Where() const;
    /// Reads what is left of the file without splitting it into lines (Next gives no more) and
    /// returns the SHA-256 of every byte this reader read, as 64 lowercase hex digits: the file
    /// as it saw it. Only with Hash::Sha256; InputError for a read failure.
    std::string ReadThroughSha256();

private:
    bool Fill();
    void HashLater(std::size_t from, std::size_t size);
    void WaitForHash();

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_readSize = 0; // bytes a read asks for
    std::size_t m_begin = 0; // unread bytes are [m_begin, m_end)
    std::size_t m_end = 0;
    bool m_eof = false;
    long long m_remaining = -1; // bytes left to read of a part; -1: to the end
    long long m_line = 0;
    long long m_offset = 0;
    bool m_crLf = false;
    std::unique_ptr<Sha256> m_hash;
    std::future<void> m_hashing; // of the last chunk read
    std::string m_digest;        // once read through
};

} // namespace sonotouch
