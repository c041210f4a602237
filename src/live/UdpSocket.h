#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sonotouch {

/// A UDP host and port as the command line gives it.
struct UdpEndpoint {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string ToString() const { return host + ":" + std::to_string(port); }
};

/// "HOST:PORT" or "PORT" (HOST then 127.0.0.1: nothing listens beyond this machine unless
/// asked); `option` starts the message of an InputError ("--hands: osc:...").
UdpEndpoint ParseUdpEndpoint(std::string_view text, const std::string& option, bool portZeroAllowed = false);

/// One UDP socket, IPv4. Receive on one thread, Send on another is fine; not two of either.
class UdpSocket {
public:
    /// Bound to `at` for receiving; InputError "<what>: cannot listen on HOST:PORT: <cause>"
    /// (a port in use, a host that is no address of this machine).
    static UdpSocket Listen(const UdpEndpoint& at, const std::string& what);
    /// For sending to `to`; InputError for a host that does not resolve.
    static UdpSocket SendTo(const UdpEndpoint& to, const std::string& what);

    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    ~UdpSocket();

    /// Waits at most `timeoutMs` for a datagram; its size, or -1 with none. A datagram longer
    /// than `buffer` is cut (its size then exceeds the buffer: the caller drops it).
    long Receive(std::span<std::uint8_t> buffer, int timeoutMs);
    /// Sends one datagram without blocking; false when it could not (the network's buffer is
    /// full, no one listens): OSC out loses that packet, as UDP may.
    bool Send(std::span<const std::uint8_t> packet);
    /// The port bound (the one the system chose for port 0).
    int port() const;

private:
    explicit UdpSocket(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace sonotouch
