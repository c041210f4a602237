/*
 * Splits a file or a text in memory into lines held in one buffer. Next looks for a line break
 * among the unread bytes and calls Fill when there is none; Fill moves the unread tail to the
 * front, enlarges the buffer for a long line and reads behind the tail. Lines are views of that
 * buffer, so a Fill ends their life. With a hash, Fill also hands the bytes just read to another
 * thread, and code that moves or overwrites the buffer has to call WaitForHash first.
 */
#include "runtime/motion/LineReader.h"

#include "platform/assets/Sha256.h"
#include "platform/base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace sonotouch {

namespace {
// A hashing reader reads all its buffer takes, each piece worth a hash thread of its own. The
// others read less into a buffer that grows only for a long line, so that a reader of short
// lines holds little more than one read.
constexpr std::size_t kChunk = 1 << 20;
// Fill is called with an unread tail of at most kMaxLine bytes, so a buffer of this size still has
// room for a whole chunk behind it.
constexpr std::size_t kLargest = kChunk + LineReader::kMaxLine + 2;
constexpr std::size_t kPlainRead = 1 << 16;
} // namespace

LineReader::LineReader(std::string path, std::string_view what, Hash hash) : m_path(std::move(path)) {
    std::error_code ec;
    // Checked first because fopen can succeed on a directory, with the failure showing only at the
    // first read. A path that does not exist falls through to fopen, whose errno gives the reason.
    if (std::filesystem::is_directory(m_path, ec)) throw InputError(m_path + ": is a directory, expected " + std::string(what));
    m_file = std::fopen(m_path.c_str(), "rb");
    if (m_file == nullptr) throw InputError(m_path + ": cannot read file (" + std::strerror(errno) + ")");
    m_capacity = hash == Hash::Sha256 ? kLargest : 2 * kPlainRead;
    m_buffer.reset(new char[m_capacity]);
    m_readSize = hash == Hash::Sha256 ? kLargest : kPlainRead;
    if (hash == Hash::Sha256) m_hash = std::make_unique<Sha256>();
}

LineReader::LineReader(std::string path, std::string_view what, long long offset, long long length)
    : LineReader(std::move(path), what, Hash::None) {
    // The delegated constructor has finished by now, so the destructor runs and closes the file if
    // this body throws.
    if (offset < 0 || length < 0) throw std::logic_error("LineReader::LineReader(): a part outside the file");
    if (::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) throw InputError(m_path + ": cannot read file (seek failed)");
    m_remaining = length;
    m_offset = offset;
}

LineReader::LineReader(std::string name, std::string text, InMemory)
    : m_path(std::move(name)), m_buffer(new char[text.size() + 1]), m_capacity(text.size()) {
    std::memcpy(m_buffer.get(), text.data(), text.size());
    m_end = text.size();
    // There is no file behind the text; this makes Fill return before it would use m_file.
    m_eof = true;
}

LineReader::~LineReader() {
    // The hash task reads m_buffer and updates m_hash, so it has to end before either is freed.
    WaitForHash();
    if (m_file != nullptr) std::fclose(m_file);
}

// Call it only when no earlier hash is running: the digest depends on the order of the bytes, and
// both tasks would update the same m_hash.
void LineReader::HashLater(std::size_t from, std::size_t size) {
    if (size == 0) return;
    const char* bytes = m_buffer.get() + from;
    try {
        m_hashing = std::async(std::launch::async, [hash = m_hash.get(), bytes, size] { hash->Update(bytes, size); });
    } catch (const std::system_error&) {
        m_hash->Update(bytes, size); // no thread to be had
    }
}

void LineReader::WaitForHash() {
    // get also rethrows what the task threw and leaves the future invalid, so a second call
    // returns at once.
    if (m_hashing.valid()) m_hashing.get();
}

std::string LineReader::Where() const { return m_path + ":" + std::to_string(m_line); }

bool LineReader::Fill() {
    if (m_eof) return false;
    // The bytes move below: their hash must be done.
    WaitForHash();
    // Keep the unread tail at the front, then read behind it.
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // A plain reader starts with 131072 bytes and reads 65536. With a tail of 100000 only 31072
    // are free, so the buffer doubles to 262144.
    if (m_capacity - m_end < m_readSize && m_capacity < kLargest) {
        // A long line: a larger buffer, up to a longest line and a read behind it.
        const std::size_t capacity = std::min(std::max(2 * m_capacity, m_end + m_readSize), kLargest);
        std::unique_ptr<char[]> larger(new char[capacity]);
        std::memcpy(larger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(larger);
        m_capacity = capacity;
    }
    std::size_t room = std::min(m_capacity - m_end, m_readSize);
    // With 10 bytes left of a part, the read asks for 10 and leaves m_remaining at 0; the Fill
    // after that sets m_eof.
    if (m_remaining >= 0 && static_cast<unsigned long long>(m_remaining) < room) room = static_cast<std::size_t>(m_remaining);
    if (room == 0) {
        if (m_remaining == 0) m_eof = true;
        return false;
    }
    const std::size_t got = std::fread(m_buffer.get() + m_end, 1, room, m_file);
    // Must come before m_end advances, as m_end is still where the new bytes start.
    if (m_hash) HashLater(m_end, got);
    if (m_remaining >= 0) m_remaining -= static_cast<long long>(got);
    // fread comes up short both at the end of the file and on an error; ferror tells them apart.
    if (got < room) {
        if (std::ferror(m_file) != 0) throw InputError(m_path + ": cannot read file (read error)");
        m_eof = true;
    }
    m_end += got;
    return got > 0;
}

std::string LineReader::ReadThroughSha256() {
    if (!m_hash) throw std::logic_error("LineReader::ReadThroughSha256(): the reader keeps no hash");
    if (!m_digest.empty()) return m_digest;
    WaitForHash();
    // Lines not given yet are dropped; the buffer takes the rest a chunk at a time.
    m_begin = m_end = 0;
    while (!m_eof) {
        const std::size_t got = std::fread(m_buffer.get(), 1, m_capacity, m_file);
        m_hash->Update(m_buffer.get(), got);
        if (got < m_capacity) {
            if (std::ferror(m_file) != 0) throw InputError(m_path + ": cannot read file (read error)");
            m_eof = true;
        }
    }
    m_digest = m_hash->HexDigest();
    return m_digest;
}

bool LineReader::AtEnd() {
    while (m_begin == m_end) {
        if (!Fill()) return m_begin == m_end;
    }
    return false;
}

bool LineReader::Next(std::string_view& line) {
    for (;;) {
        // Taken anew on each round, since Fill may have moved the bytes or replaced the buffer.
        const char* start = m_buffer.get() + m_begin;
        const auto* nl = static_cast<const char*>(std::memchr(start, '\n', m_end - m_begin));
        if (nl != nullptr) {
            std::size_t length = static_cast<std::size_t>(nl - start);
            // For "ab\r\n" length is 3, so m_begin and m_offset move by 4; dropping the "\r" then
            // leaves a line of 2.
            m_begin += length + 1;
            m_offset += static_cast<long long>(length) + 1;
            ++m_line;
            if (length > kMaxLine) throw InputError(Where() + ": expected lines of at most 1 MiB");
            m_crLf = length > 0 && start[length - 1] == '\r';
            if (m_crLf) --length;
            line = std::string_view(start, length);
            return true;
        }
        // Stops before another Fill, which keeps the tail within the size that kLargest allows
        // for.
        if (m_end - m_begin > kMaxLine) {
            ++m_line;
            throw InputError(Where() + ": expected lines of at most 1 MiB");
        }
        if (!Fill()) {
            if (m_begin == m_end) return false;
            // The last line without a line break.
            std::size_t length = m_end - m_begin;
            // The tail holds at least one byte here, so last[length - 1] exists.
            const char* last = m_buffer.get() + m_begin;
            m_offset += static_cast<long long>(length);
            m_begin = m_end;
            ++m_line;
            m_crLf = last[length - 1] == '\r';
            if (m_crLf) --length;
            line = std::string_view(last, length);
            return true;
        }
    }
}

} // namespace sonotouch
