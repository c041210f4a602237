#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// OSC 1.0 time tag "immediately": a bundle that sets no time.
inline constexpr std::uint64_t kOscImmediately = 1;

/// One message of a received packet. Views into the packet's bytes.
struct OscMessage {
    std::string_view address;
    std::string_view tags;            // the type tags without the leading comma
    std::span<const std::uint8_t> args; // the argument bytes, exactly as the tags need them
    std::uint64_t timeTag = kOscImmediately; // of the innermost bundle holding it
};

/// Splits an OSC packet (a message, or a bundle of messages and bundles nested at most 8 deep)
/// into its messages, appending to `out`. Every size, count and string is checked against the
/// bytes: false for anything malformed (then `out` is left as it was). Tags i f s b h d t T F
/// N I are known; any other makes the packet malformed. Any thread; allocates only in `out`.
bool ParseOscPacket(std::span<const std::uint8_t> packet, std::vector<OscMessage>& out);

/// Reads a message's arguments in tag order; each getter checks the tag and the bytes.
class OscArgs {
public:
    explicit OscArgs(const OscMessage& m) : m_tags(m.tags), m_args(m.args) {}
    std::size_t left() const { return m_tags.size() - m_next; }
    char nextTag() const { return m_next < m_tags.size() ? m_tags[m_next] : '\0'; }
    bool Int(std::int32_t& v);
    bool Float(float& v);
    bool String(std::string_view& v);

private:
    bool Word(std::uint32_t& v);
    std::string_view m_tags;
    std::span<const std::uint8_t> m_args;
    std::size_t m_next = 0;
    std::size_t m_offset = 0;
};

/// Builds OSC packets: messages, and bundles of them. Main thread (any one thread).
class OscWriter {
public:
    /// Starts a bundle with `timeTag`; Message calls until EndBundle add to it.
    void BeginBundle(std::uint64_t timeTag);
    void EndBundle();
    /// Starts a message; its arguments follow.
    OscWriter& Message(std::string_view address);
    OscWriter& Int(std::int32_t v);
    OscWriter& Float(float v);
    OscWriter& String(std::string_view v);
    /// The packet so far (a bundle once EndBundle ran, or the one message).
    std::span<const std::uint8_t> packet();
    void Clear();

private:
    void CloseMessage();
    std::vector<std::uint8_t> m_out;
    std::vector<std::uint8_t> m_args;
    std::string m_tags;
    std::string m_address;
    bool m_inMessage = false;
    bool m_inBundle = false;
};

/// OSC time tag (NTP seconds since 1900 and a 32-bit fraction) of a Unix time in seconds.
std::uint64_t OscTimeTagOfUnix(double unixSeconds);

/// Characters that OSC addresses may not hold (space # * , / ? [ ] { }) become '_' (a path's
/// '/' stays a separator).
std::string OscAddressPart(std::string_view text);

} // namespace sonotouch
