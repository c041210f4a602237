#include "live/Osc.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr std::string_view kBundle("#bundle\0", 8);
constexpr int kMaxBundleDepth = 8;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

/// A padded OSC string at `offset`: its text, and the offset after its padding. False when
/// it has no terminating zero within the bytes, or its padding runs past them.
bool ReadString(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view& text, std::size_t& next) {
    if (offset >= bytes.size()) return false;
    const auto* begin = bytes.data() + offset;
    const void* zero = std::memchr(begin, 0, bytes.size() - offset);
    if (zero == nullptr) return false;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - begin);
    const std::size_t padded = (length + 4) & ~std::size_t{3};
    if (padded > bytes.size() - offset) return false;
    for (std::size_t i = length; i < padded; ++i) {
        if (begin[i] != 0) return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(begin), length);
    next = offset + padded;
    return true;
}

/// Bytes the arguments of `tags` take, checked against `args`; false when they do not fit.
bool ArgumentsFit(std::string_view tags, std::span<const std::uint8_t> args) {
    std::size_t at = 0;
    for (const char t : tags) {
        switch (t) {
        case 'i':
        case 'f':
            if (args.size() - at < 4) return false;
            at += 4;
            break;
        case 'h':
        case 'd':
        case 't':
            if (args.size() - at < 8) return false;
            at += 8;
            break;
        case 's': {
            std::string_view s;
            if (!ReadString(args, at, s, at)) return false;
            break;
        }
        case 'b': {
            if (args.size() - at < 4) return false;
            const std::uint32_t size = ReadU32(args.data() + at);
            at += 4;
            const std::size_t padded = (std::size_t{size} + 3) & ~std::size_t{3};
            if (size > args.size() - at || padded > args.size() - at) return false;
            at += padded;
            break;
        }
        case 'T':
        case 'F':
        case 'N':
        case 'I': break;
        default: return false;
        }
    }
    return at == args.size();
}

bool ParseMessage(std::span<const std::uint8_t> bytes, std::uint64_t timeTag, std::vector<OscMessage>& out) {
    OscMessage m;
    std::size_t at = 0;
    if (!ReadString(bytes, 0, m.address, at)) return false;
    if (m.address.empty() || m.address.front() != '/') return false;
    std::string_view tags;
    if (!ReadString(bytes, at, tags, at)) return false;
    if (tags.empty() || tags.front() != ',') return false;
    m.tags = tags.substr(1);
    m.args = bytes.subspan(at);
    if (!ArgumentsFit(m.tags, m.args)) return false;
    m.timeTag = timeTag;
    out.push_back(m);
    return true;
}

bool ParseElement(std::span<const std::uint8_t> bytes, std::uint64_t timeTag, int depth, std::vector<OscMessage>& out) {
    if (bytes.size() < 4 || bytes.size() % 4 != 0) return false;
    if (bytes.size() >= kBundle.size() && std::memcmp(bytes.data(), kBundle.data(), kBundle.size()) == 0) {
        if (depth >= kMaxBundleDepth || bytes.size() < 16) return false;
        const std::uint64_t tag = (std::uint64_t{ReadU32(bytes.data() + 8)} << 32) | ReadU32(bytes.data() + 12);
        std::size_t at = 16;
        while (at < bytes.size()) {
            if (bytes.size() - at < 4) return false;
            const std::uint32_t size = ReadU32(bytes.data() + at);
            at += 4;
            if (size == 0 || size > bytes.size() - at) return false;
            if (!ParseElement(bytes.subspan(at, size), tag, depth + 1, out)) return false;
            at += size;
        }
        return true;
    }
    if (bytes[0] != '/') return false;
    return ParseMessage(bytes, timeTag, out);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    if (size > 0) std::memcpy(out.data() + at, bytes, size);
}

void PutString(std::vector<std::uint8_t>& out, std::string_view s) {
    const std::size_t at = out.size();
    const std::size_t padded = (s.size() + 4) & ~std::size_t{3};
    out.resize(at + padded, 0);
    if (!s.empty()) std::memcpy(out.data() + at, s.data(), s.size());
}

} // namespace

bool ParseOscPacket(std::span<const std::uint8_t> packet, std::vector<OscMessage>& out) {
    const std::size_t before = out.size();
    if (ParseElement(packet, kOscImmediately, 0, out)) return true;
    out.resize(before);
    return false;
}

bool OscArgs::Word(std::uint32_t& v) {
    if (m_args.size() - m_offset < 4) return false;
    v = ReadU32(m_args.data() + m_offset);
    m_offset += 4;
    ++m_next;
    return true;
}

bool OscArgs::Int(std::int32_t& v) {
    std::uint32_t w = 0;
    if (nextTag() != 'i' || !Word(w)) return false;
    v = std::bit_cast<std::int32_t>(w);
    return true;
}

bool OscArgs::Float(float& v) {
    std::uint32_t w = 0;
    if (nextTag() != 'f' || !Word(w)) return false;
    v = std::bit_cast<float>(w);
    return true;
}

bool OscArgs::String(std::string_view& v) {
    if (nextTag() != 's' || !ReadString(m_args, m_offset, v, m_offset)) return false;
    ++m_next;
    return true;
}

void OscWriter::Clear() {
    m_out.clear();
    m_inMessage = false;
    m_inBundle = false;
}

void OscWriter::BeginBundle(std::uint64_t timeTag) {
    if (m_inBundle) throw std::logic_error("OscWriter::BeginBundle(): bundles here do not nest");
    Clear();
    PutBytes(m_out, kBundle.data(), kBundle.size());
    PutU32(m_out, static_cast<std::uint32_t>(timeTag >> 32));
    PutU32(m_out, static_cast<std::uint32_t>(timeTag));
    m_inBundle = true;
}

void OscWriter::EndBundle() {
    if (!m_inBundle) throw std::logic_error("OscWriter::EndBundle(): no bundle begun");
    CloseMessage();
    m_inBundle = false;
}

OscWriter& OscWriter::Message(std::string_view address) {
    CloseMessage();
    if (!m_inBundle) m_out.clear();
    m_address.assign(address.data(), address.size());
    m_tags.clear();
    m_tags.push_back(',');
    m_args.clear();
    m_inMessage = true;
    return *this;
}

OscWriter& OscWriter::Int(std::int32_t v) {
    if (!m_inMessage) throw std::logic_error("OscWriter::Int(): no message begun");
    m_tags += 'i';
    PutU32(m_args, std::bit_cast<std::uint32_t>(v));
    return *this;
}

OscWriter& OscWriter::Float(float v) {
    if (!m_inMessage) throw std::logic_error("OscWriter::Float(): no message begun");
    m_tags += 'f';
    PutU32(m_args, std::bit_cast<std::uint32_t>(v));
    return *this;
}

OscWriter& OscWriter::String(std::string_view v) {
    if (!m_inMessage) throw std::logic_error("OscWriter::String(): no message begun");
    m_tags += 's';
    PutString(m_args, v.substr(0, v.find('\0')));
    return *this;
}

void OscWriter::CloseMessage() {
    if (!m_inMessage) return;
    m_inMessage = false;
    const std::size_t sizeAt = m_out.size();
    if (m_inBundle) PutU32(m_out, 0);
    const std::size_t start = m_out.size();
    PutString(m_out, m_address);
    PutString(m_out, m_tags);
    PutBytes(m_out, m_args.data(), m_args.size());
    if (m_inBundle) {
        const auto size = static_cast<std::uint32_t>(m_out.size() - start);
        m_out[sizeAt] = static_cast<std::uint8_t>(size >> 24);
        m_out[sizeAt + 1] = static_cast<std::uint8_t>(size >> 16);
        m_out[sizeAt + 2] = static_cast<std::uint8_t>(size >> 8);
        m_out[sizeAt + 3] = static_cast<std::uint8_t>(size);
    }
}

std::span<const std::uint8_t> OscWriter::packet() {
    if (!m_inBundle) CloseMessage();
    return m_out;
}

std::uint64_t OscTimeTagOfUnix(double unixSeconds) {
    constexpr double kNtpToUnix = 2208988800.0; // seconds from 1900 to 1970
    const double ntp = unixSeconds + kNtpToUnix;
    if (!(ntp > 0.0)) return kOscImmediately;
    const auto whole = static_cast<std::uint64_t>(ntp);
    const auto fraction = static_cast<std::uint64_t>((ntp - static_cast<double>(whole)) * 4294967296.0);
    return (whole << 32) | (fraction & 0xffffffffu);
}

std::string OscAddressPart(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ' ' || c == '#' || c == '*' || c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' ||
            static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return out;
}

} // namespace sonotouch
