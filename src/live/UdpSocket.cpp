/*
 * Wraps an IPv4 UDP socket, and parses the endpoint text that names its address. Listen and SendTo
 * both go through Resolve, then open and set up a descriptor that the returned UdpSocket owns and
 * closes. Failures while parsing or opening throw InputError, whereas Receive and Send report
 * theirs by return value.
 */
#include "live/UdpSocket.h"

#include "platform/base/Errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace sonotouch {

namespace {

sockaddr_in Resolve(const UdpEndpoint& e, const std::string& what, const char* doing) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(e.port));
    // A dotted numeric address needs no name lookup; only other text goes on to getaddrinfo.
    if (inet_pton(AF_INET, e.host.c_str(), &a.sin_addr) == 1) return a;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(e.host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw InputError(what + ": cannot " + doing + " " + e.ToString() + ": " + (rc != 0 ? gai_strerror(rc) : "no address"));
    }
    a.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return a;
}

} // namespace

UdpEndpoint ParseUdpEndpoint(std::string_view text, const std::string& option, bool portZeroAllowed) {
    UdpEndpoint e;
    // "9000" has no colon and keeps the default host; ":9000" sets an empty host, which the check
    // below rejects.
    const std::size_t colon = text.rfind(':');
    std::string_view port = text;
    if (colon != std::string_view::npos) {
        e.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    int p = -1;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    const int least = portZeroAllowed ? 0 : 1;
    // The end check refuses trailing text: "90x" parses as 90 but stops before the x.
    if (e.host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() || p < least || p > 65535) {
        throw InputError(option + ": expected [HOST:]PORT with a port from " + std::to_string(least) + " to 65535, got \"" +
                         std::string(text) + "\"");
    }
    e.port = p;
    return e;
}

UdpSocket UdpSocket::Listen(const UdpEndpoint& at, const std::string& what) {
    const sockaddr_in a = Resolve(at, what, "listen on");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw InputError(what + ": cannot listen on " + at.ToString() + ": " + std::strerror(errno));
    // From here the object owns the descriptor, so the throw below closes it.
    UdpSocket s(fd);
    // A tracker's burst must not be lost to a small default buffer.
    const int size = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        throw InputError(what + ": cannot listen on " + at.ToString() + ": " + std::strerror(errno));
    }
    return s;
}

UdpSocket UdpSocket::SendTo(const UdpEndpoint& to, const std::string& what) {
    const sockaddr_in a = Resolve(to, what, "send to");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw InputError(what + ": cannot send to " + to.ToString() + ": " + std::strerror(errno));
    UdpSocket s(fd);
    // Connecting a UDP socket sends nothing; it fixes the peer, so Send needs no address.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        throw InputError(what + ": cannot send to " + to.ToString() + ": " + std::strerror(errno));
    }
    return s;
}

// The source is left with -1, so that only one object closes the descriptor.
UdpSocket::UdpSocket(UdpSocket&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (m_fd >= 0) ::close(m_fd);
}

long UdpSocket::Receive(std::span<std::uint8_t> buffer, int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    // A poll that fails, say on a signal, also gives -1, so the caller sees it as no datagram.
    if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return -1;
    // MSG_TRUNC: the datagram's whole size, so a cut one shows.
    const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    // An empty datagram gives 0, which is distinct from -1.
    return n < 0 ? -1 : static_cast<long>(n);
}

bool UdpSocket::Send(std::span<const std::uint8_t> packet) {
    // A full buffer gives false instead of blocking, and an error gives false instead of raising
    // SIGPIPE.
    return ::send(m_fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

int UdpSocket::port() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // A failed query gives 0, which is no port a bound socket can have.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
    return ntohs(a.sin_port);
}

} // namespace sonotouch
