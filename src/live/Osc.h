#pragma once

// OSC 1.0 packets in and out, through liblo; liblo's types stay in Osc.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// OSC 1.0 time tag "immediately": a bundle that sets no time.
inline constexpr std::uint64_t kOscImmediately = 1;

/// Bundles nested deeper than this make a packet malformed.
inline constexpr int kOscMaxBundleDepth = 8;

/// One message of a received packet, as liblo decoded it (it owns liblo's copy of it).
struct OscMessage {
    struct Free {
        void operator()(void* message) const;
    };
    std::string address;
    std::string_view tags;                   // the type tags without the leading comma
    std::uint64_t timeTag = kOscImmediately; // of the innermost bundle holding it
    std::unique_ptr<void, Free> decoded;     // liblo's message: the arguments
};

/// Splits OSC packets (a message, or a bundle of messages and bundles nested at most
/// kOscMaxBundleDepth deep) into their messages. liblo checks every size, string, padding,
/// type tag and argument against the bytes (tags i f s b h d t S c m T F N I); we add the
/// depth and that every address starts with '/'. liblo decodes bundles only inside one of its
/// servers, and every server owns a socket: ours is a Unix datagram socket whose name is
/// removed at once, so nothing can reach it, and it is never read. liblo's error reports go
/// nowhere (never to stderr).
/// Threads: one decoder per thread; it allocates (liblo copies each message).
class OscDecoder {
public:
    /// std::runtime_error when liblo cannot make its server (no socket, no temporary folder).
    OscDecoder();
    ~OscDecoder();
    OscDecoder(const OscDecoder&) = delete;
    OscDecoder& operator=(const OscDecoder&) = delete;

    /// Appends the messages of `packet` to `out` in order; false for anything malformed (then
    /// `out` is left as it was: a packet is taken whole or not at all).
    bool Decode(std::span<const std::uint8_t> packet, std::vector<OscMessage>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Reads a message's arguments in tag order; each getter checks the tag.
class OscArgs {
public:
    explicit OscArgs(const OscMessage& m);
    std::size_t left() const { return m_tags.size() - m_next; }
    char nextTag() const { return m_next < m_tags.size() ? m_tags[m_next] : '\0'; }
    bool Int(std::int32_t& v);
    bool Float(float& v);
    /// A view into the message: valid while it lives.
    bool String(std::string_view& v);

private:
    std::string_view m_tags;
    void* m_argv = nullptr; // liblo's argument array
    std::size_t m_next = 0;
};

/// Builds OSC packets with liblo: messages, and bundles of them. Any one thread (the main
/// thread for OSC out, the sender's for send-osc); it allocates.
class OscWriter {
public:
    OscWriter();
    ~OscWriter();
    OscWriter(const OscWriter&) = delete;
    OscWriter& operator=(const OscWriter&) = delete;

    /// Starts a bundle with `timeTag`; Message calls until EndBundle add to it.
    void BeginBundle(std::uint64_t timeTag);
    void EndBundle();
    /// Starts a message; its arguments follow.
    OscWriter& Message(std::string_view address);
    OscWriter& Int(std::int32_t v);
    OscWriter& Float(float v);
    /// Up to its first zero byte, as an OSC string cannot hold one.
    OscWriter& String(std::string_view v);
    /// The packet: the bundle once EndBundle ran, or the one message.
    std::span<const std::uint8_t> packet();
    void Clear();

private:
    void CloseMessage();
    void* m_bundle = nullptr;  // liblo's bundle
    void* m_message = nullptr; // liblo's message being built
    std::string m_address;
    std::vector<std::uint8_t> m_out;
    bool m_inBundle = false;
};

/// The time tag of this moment (the system clock, as liblo reads it: microseconds).
std::uint64_t OscTimeTagNow();

/// Characters that OSC addresses may not hold (space # * , / ? [ ] { }) become '_' (a path's
/// '/' stays a separator).
std::string OscAddressPart(std::string_view text);

} // namespace sonotouch
