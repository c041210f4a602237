/*
 * Serves a set of in-memory files over HTTP and streams the newest published JSON frame to
 * WebSocket clients. Once started, one server thread runs the io_context and alone touches the
 * sockets, the file table and the client lists. Publish leaves a frame in a mutex-guarded slot;
 * Poll picks it up there and offers it to each client, which skips frames it is too slow for. A
 * connection starts as a Request, which either answers and ends or hands its stream to a Client.
 * Other threads reach the server thread through the slot, the atomic counts and posted work.
 */
#include "live/ViewServer.h"

#include "platform/base/Errors.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <thread>

namespace sonotouch {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

/// How often the server thread looks for a new frame in the slot: well under a frame at 90 Hz.
constexpr auto kPollPeriod = std::chrono::milliseconds(2);
constexpr std::size_t kMaxRequestHead = 8 * 1024;

} // namespace

long long ViewDrops::Total() const { return malformed.load() + huge.load() + flood.load() + connections.load(); }

/// Everything of the server thread: the io_context and its sockets, touched there only.
struct ViewServer::Impl {
    class Client;
    class Request;

    // Before the io_context: the connections it still holds at the end count themselves out.
    ViewServer& server;
    int open = 0; // connections open, page loads included
    std::vector<Options::File> files;
    // Weak, because pending handlers own the clients and requests: when the last handler goes, the
    // object and its socket go too.
    std::vector<std::weak_ptr<Client>> clients;
    std::vector<std::weak_ptr<Request>> requests;
    std::shared_ptr<const std::string> latest;
    long long latestSeq = 0;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer poll{io};
    std::thread thread;

    explicit Impl(ViewServer& s) : server(s), files(s.m_options.files) {}

    void Accept();
    void Poll();
    void CloseAll();
    void Drop(std::atomic<long long>& cause) { cause.fetch_add(1, std::memory_order_relaxed); }
};

/// A WebSocket client: reads its messages, writes it the latest frame whenever no write is
/// under way.
class ViewServer::Impl::Client : public std::enable_shared_from_this<Client> {
public:
    Client(Impl& impl, beast::tcp_stream stream) : m_impl(impl), m_ws(std::move(stream)) { ++m_impl.open; }
    ~Client() {
        --m_impl.open;
        if (m_accepted) m_impl.server.m_clients.fetch_sub(1, std::memory_order_relaxed);
    }

    void Start(http::request<http::string_body> request) {
        // Lifts the deadline the Request set on this stream; the WebSocket's own timeouts take
        // over on the next line.
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(m_impl.server.m_options.maxMessageBytes);
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->m_accepted = true;
            self->m_impl.server.m_clients.fetch_add(1, std::memory_order_relaxed);
            self->m_impl.server.m_clientsSeen.fetch_add(1, std::memory_order_relaxed);
            self->m_impl.clients.push_back(self);
            self->m_windowStart = Clock::now();
            self->Read();
            self->Offer();
        });
    }

    /// Writes the latest frame unless a write is under way or the client has it.
    void Offer() {
        // A WebSocket stream allows one write at a time, so frames that arrive during a write are
        // not queued: if 6 and 7 come while 5 is being sent, 7 goes next and 6 is never sent.
        if (m_writing || m_closed || !m_accepted || m_impl.latest == nullptr || m_sentSeq == m_impl.latestSeq) return;
        m_writing = true;
        m_sentSeq = m_impl.latestSeq;
        // The handler holds this pointer so that the bytes outlive the write even when Poll
        // replaces latest.
        auto frame = m_impl.latest;
        m_ws.text(true);
        m_ws.async_write(asio::buffer(*frame), [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
            self->m_writing = false;
            if (ec) {
                self->Close();
                return;
            }
            self->m_impl.server.m_sent.fetch_add(1, std::memory_order_relaxed);
            self->Offer();
        });
    }

    void Close() {
        if (m_closed) return;
        m_closed = true;
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        // Closing makes the pending read and write finish with an error, which releases their hold
        // on this client.
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

private:
    void Read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == websocket::error::message_too_big) return Drop(m_impl.server.m_drops.huge);
        if (ec) return Close();
        const Clock::time_point now = Clock::now();
        // The window starts afresh at the first message a second or more after its start. With a
        // limit of 10, the 11th message inside one window closes the client.
        if (now - m_windowStart >= std::chrono::seconds(1)) {
            m_windowStart = now;
            m_windowMessages = 0;
        }
        if (++m_windowMessages > m_impl.server.m_options.maxMessagesPerSecond) return Drop(m_impl.server.m_drops.flood);
        if (!m_ws.got_text()) return Drop(m_impl.server.m_drops.malformed);
        // flat_buffer keeps the message contiguous, so one view covers it; the view is valid only
        // until the consume below.
        const std::string_view text(static_cast<const char*>(m_buffer.data().data()), m_buffer.size());
        const auto& onMessage = m_impl.server.m_options.onMessage;
        // onMessage runs on the server thread and holds up every connection while it does. Without
        // one, a message need only be a JSON object: {} is taken, while [1] or broken text is
        // malformed, as this parse returns a discarded value instead of throwing.
        const ViewMessage verdict = onMessage ? onMessage(text)
                                    : nlohmann::json::parse(text.begin(), text.end(), nullptr, false).is_object() ? ViewMessage::Taken
                                                                                                                   : ViewMessage::Malformed;
        m_buffer.consume(m_buffer.size());
        if (verdict == ViewMessage::Malformed) return Drop(m_impl.server.m_drops.malformed);
        // The next read starts only here, so there is one at a time, and none after a drop.
        Read();
    }

    void Drop(std::atomic<long long>& cause) {
        m_impl.Drop(cause);
        Close();
    }

    Impl& m_impl;
    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_buffer;
    bool m_accepted = false;
    bool m_writing = false;
    bool m_closed = false;
    long long m_sentSeq = 0;
    Clock::time_point m_windowStart;
    int m_windowMessages = 0;
};

/// One HTTP request: a file, or the WebSocket upgrade at /ws. One request per connection.
class ViewServer::Impl::Request : public std::enable_shared_from_this<Request> {
public:
    Request(Impl& impl, tcp::socket socket) : m_impl(impl), m_stream(std::move(socket)) { ++m_impl.open; }
    ~Request() { --m_impl.open; }

    void Start() {
        m_parser.header_limit(static_cast<std::uint32_t>(kMaxRequestHead));
        // No body is accepted: a request that carries one ends in body_limit and counts as huge.
        m_parser.body_limit(0);
        // Set once, so this one deadline spans reading the request and writing the response.
        m_stream.expires_after(m_impl.server.m_options.idleTimeout);
        http::async_read(m_stream, m_buffer, m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void Close() {
        beast::error_code ignored;
        m_stream.socket().close(ignored);
    }

private:
    void OnRead(beast::error_code ec) {
        if (ec == http::error::header_limit || ec == http::error::body_limit) return m_impl.Drop(m_impl.server.m_drops.huge);
        // A peer that times out, or leaves before sending anything, is not counted; one that hangs
        // up midway gives partial_message, which counts as malformed.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted) {
            return;
        }
        if (ec) return m_impl.Drop(m_impl.server.m_drops.malformed);
        http::request<http::string_body> request = m_parser.release();
        if (websocket::is_upgrade(request)) {
            if (request.target() != "/ws") return Respond(http::status::not_found, "text/plain", "no WebSocket here: /ws\n", request);
            std::make_shared<Client>(m_impl, std::move(m_stream))->Start(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return Respond(http::status::method_not_allowed, "text/plain", "GET only\n", request);
        }
        const std::string_view target(request.target().data(), request.target().size());
        // Cuts the query: /app.js?v=2 looks up /app.js. The path must then match an entry exactly;
        // nothing is read from disk.
        const std::string_view path = target.substr(0, target.find('?'));
        for (const Options::File& f : m_impl.files) {
            if (path == f.path) return Respond(http::status::ok, f.contentType, f.bytes, request);
        }
        Respond(http::status::not_found, "text/plain", "not found\n", request);
    }

    void Respond(http::status status, const std::string& type, const std::string& body, const http::request<http::string_body>& request) {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "sonotouch");
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->keep_alive(false);
        if (request.method() != http::verb::head) response->body() = body;
        response->prepare_payload();
        // A HEAD answer has no body yet states the length a GET would give. This must follow
        // prepare_payload, which sets it to 0 for the empty body.
        if (request.method() == http::verb::head) response->content_length(body.size());
        http::async_write(m_stream, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    Impl& m_impl;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    http::request_parser<http::string_body> m_parser;
};

void ViewServer::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            if (open >= server.m_options.maxConnections) {
                Drop(server.m_drops.connections);
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                auto request = std::make_shared<Request>(*this, std::move(socket));
                // Prunes finished requests on each accept, so the list does not grow with the
                // number of page loads.
                std::erase_if(requests, [](const std::weak_ptr<Request>& r) { return r.expired(); });
                requests.push_back(request);
                request->Start();
            }
        }
        Accept();
    });
}

void ViewServer::Impl::Poll() {
    poll.expires_after(kPollPeriod);
    poll.async_wait([this](beast::error_code ec) {
        if (ec) return;
        {
            // Held just long enough to copy a pointer, as Publish gives up its frame when it finds
            // the slot locked.
            std::lock_guard lock(server.m_slotMutex);
            if (server.m_slotSeq != latestSeq) {
                latest = server.m_slot;
                latestSeq = server.m_slotSeq;
            }
        }
        std::erase_if(clients, [](const std::weak_ptr<Client>& c) { return c.expired(); });
        for (const std::weak_ptr<Client>& c : clients) {
            if (auto client = c.lock()) client->Offer();
        }
        Poll();
    });
}

void ViewServer::Impl::CloseAll() {
    beast::error_code ignored;
    acceptor.close(ignored);
    poll.cancel();
    for (const auto& c : clients) {
        if (auto client = c.lock()) client->Close();
    }
    for (const auto& r : requests) {
        if (auto request = r.lock()) request->Close();
    }
}

ViewServer::ViewServer(Options options) : m_options(std::move(options)), m_impl(std::make_unique<Impl>(*this)) {
    const std::string where = m_options.host + ":" + std::to_string(m_options.port);
    try {
        tcp::resolver resolver(m_impl->io);
        const auto endpoints = resolver.resolve(m_options.host, std::to_string(m_options.port),
                                                tcp::resolver::passive | tcp::resolver::numeric_service);
        const tcp::endpoint endpoint = endpoints.begin()->endpoint();
        m_impl->acceptor.open(endpoint.protocol());
        // Allows a restart on the same port while old connections linger in TIME_WAIT.
        m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
        m_impl->acceptor.bind(endpoint);
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections);
        m_port = m_impl->acceptor.local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        throw InputError("--view: cannot listen on " + where + ": " + e.code().message());
    }
    // Both queue work before the thread starts; with none pending, io.run would return at once.
    m_impl->Accept();
    m_impl->Poll();
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

ViewServer::~ViewServer() { Stop(); }

void ViewServer::Stop() {
    // A second call, such as the destructor's after an explicit Stop, returns here. Stop must not
    // be called from onMessage: that runs on the server thread, which cannot join itself.
    if (!m_impl->thread.joinable()) return;
    // The clients see their connection close (the page says the session ended).
    asio::post(m_impl->io, [impl = m_impl.get()] {
        impl->CloseAll();
        // Handlers still queued no longer run; they are destroyed with the io_context, which frees
        // the clients and requests they hold.
        impl->io.stop();
    });
    m_impl->thread.join();
}

void ViewServer::Serve(Options::File file) {
    // Posted because the table belongs to the server thread; requests handled before then see the
    // old entry. After Stop the post has no effect.
    asio::post(m_impl->io, [impl = m_impl.get(), f = std::move(file)]() mutable {
        std::erase_if(impl->files, [&](const Options::File& g) { return g.path == f.path; });
        impl->files.push_back(std::move(f));
    });
}

void ViewServer::Publish(std::string json) {
    auto frame = std::make_shared<const std::string>(std::move(json));
    // The caller never waits: if Poll holds the slot at this moment, the frame is dropped and
    // counted as skipped.
    std::unique_lock lock(m_slotMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_skipped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_slot.swap(frame);
    // Poll notices a new frame by this number; a frame replaced between two polls counts as
    // published but is never sent.
    ++m_slotSeq;
    m_published.fetch_add(1, std::memory_order_relaxed);
    lock.unlock();
    // `frame` now holds the one replaced, freed here; the server thread may still hold its own copy.
}

std::string ViewServer::url() const {
    // An IPv6 host needs brackets, or its colons would run into the port: ::1 becomes [::1].
    const bool v6 = m_options.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + m_options.host + "]" : m_options.host) + ":" + std::to_string(m_port) + "/";
}

std::string ViewServer::RecordJson() const {
    nlohmann::ordered_json j;
    j["listen"] = m_options.host + ":" + std::to_string(m_port);
    j["clients"] = m_clientsSeen.load();
    j["framesPublished"] = m_published.load();
    j["framesSkipped"] = m_skipped.load();
    // Counted per client: one frame written to two clients adds 2.
    j["framesSent"] = m_sent.load();
    j["dropped"] = {{"malformed", m_drops.malformed.load()},
                    {"huge", m_drops.huge.load()},
                    {"flood", m_drops.flood.load()},
                    {"connections", m_drops.connections.load()}};
    return j.dump();
}

} // namespace sonotouch
