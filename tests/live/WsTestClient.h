// A WebSocket and HTTP client of the live view for tests (Boost.Beast's, as a browser speaks),
// and the page's hands messages made from a model hand.
#pragma once

#include "platform/hands/Bones.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace sonotouch::test::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

/// Waits up to 5 s for `done`.
template <typename F>
inline bool Eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

/// A WebSocket client of the view, each call bounded in time.
class Client {
public:
    explicit Client(int port) {
        tcp::resolver resolver(m_io);
        asio::connect(m_ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        m_ws.handshake("127.0.0.1", "/ws");
    }
    /// The next message; nothing when the server closed the connection or sent none in time.
    std::optional<std::string> Read() {
        beast::flat_buffer buffer;
        std::optional<beast::error_code> result;
        m_ws.async_read(buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
        m_io.restart();
        m_io.run_for(5s);
        if (!result) {
            beast::error_code ignored;
            m_ws.next_layer().close(ignored);
            m_io.restart();
            m_io.run_for(1s);
            return std::nullopt;
        }
        if (*result) return std::nullopt;
        return beast::buffers_to_string(buffer.data());
    }
    void Send(const std::string& text, bool binary = false) {
        m_ws.binary(binary);
        beast::error_code ec; // the server may have closed it already
        m_ws.write(asio::buffer(text), ec);
    }
    /// Whether the server closed the connection: reads past any frames until it does.
    bool Closed() {
        for (int i = 0; i < 10000; ++i) {
            if (!Read()) return true;
        }
        return false;
    }

private:
    asio::io_context m_io;
    websocket::stream<tcp::socket> m_ws{m_io};
};

/// GET `target`: status and body.
inline std::pair<int, std::string> Get(int port, const std::string& target, const std::string& extraHeader = "") {
    asio::io_context io;
    tcp::socket socket(io);
    tcp::resolver resolver(io);
    asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port)));
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeader + "\r\n";
    asio::write(socket, asio::buffer(request));
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code ec;
    http::read(socket, buffer, response, ec);
    if (ec) return {0, ec.message()};
    return {static_cast<int>(response.result_int()), response.body()};
}

/// A hands message of a model hand in WebXR's axes (z toward the user), each joint's
/// position, an orientation and a radius; `scale` multiplies the positions.
inline nlohmann::json WebXrJoints(const BonePositions& b, double scale = 1.0) {
    // XRHand order; the metacarpals we have no bone for between the wrist and the knuckle.
    const glm::vec3 joints[25] = {
        b[0], b[3], b[4], b[5], b[19],
        (b[0] + b[6]) * 0.5f, b[6], b[7], b[8], b[20],
        (b[0] + b[9]) * 0.5f, b[9], b[10], b[11], b[21],
        (b[0] + b[12]) * 0.5f, b[12], b[13], b[14], b[22],
        b[15], b[16], b[17], b[18], b[23],
    };
    nlohmann::json out = nlohmann::json::array();
    for (const glm::vec3& j : joints) {
        for (double v : {scale * j.x, scale * j.y, -scale * j.z, 0.0, 0.0, 0.0, 1.0, 0.01}) out.push_back(v);
    }
    return out;
}

inline std::string HandsMessage(double t, const nlohmann::json& left, const nlohmann::json& right = nullptr) {
    return nlohmann::json{{"type", "hands"}, {"t", t}, {"left", left}, {"right", right}}.dump();
}

} // namespace sonotouch::test::ws
