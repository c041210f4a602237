#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// The clients the view server dropped, by cause (run.json's live.view.dropped).
struct ViewDrops {
    std::atomic<long long> malformed{0};   // a request or message not of our form, binary frames
    std::atomic<long long> huge{0};        // a message or request larger than the limit
    std::atomic<long long> flood{0};       // more messages a second than the limit
    std::atomic<long long> connections{0}; // beyond the connections open at once
    long long Total() const;
};

/// What a client's message comes to (ViewServer::Options::onMessage).
enum class ViewMessage { Taken, Malformed };

/// The live view (docs/live.md "Watching a session"): an HTTP server on its own thread that
/// serves the view page, scene.glb and a WebSocket at /ws which gets every published frame's
/// JSON, latest first: a slow client skips frames, never holds the frame loop. Clients that
/// send malformed or huge messages, too many of them, or open too many connections are
/// dropped and counted; the session goes on.
/// Threads: Publish, watched and the counts on the main thread; the server thread is the
/// class's own. The handoff is one try-locked slot: Publish never waits.
class ViewServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0; // 0: the system's choice
        /// Files served by path ("/" is the page), with their content types.
        struct File {
            std::string path;
            std::string contentType;
            std::string bytes;
        };
        std::vector<File> files;
        std::size_t maxMessageBytes = 64 * 1024; // a client's message, a request's head
        int maxMessagesPerSecond = 500;          // per client
        int maxConnections = 16;                 // at once, page loads included
        std::chrono::milliseconds idleTimeout{10000}; // a request that does not come
        /// Each text message a WebSocket client sends, on the server thread; Malformed drops
        /// the client. Without one, a message must be a JSON object.
        std::function<ViewMessage(std::string_view text)> onMessage;
    };

    /// Binds and starts serving: InputError "--view: cannot listen on HOST:PORT: …".
    explicit ViewServer(Options options);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    /// Stops serving and closes every connection (also at destruction): once it returns no
    /// callback runs.
    void Stop();

    /// Serves one more file (or another version of one), once the server thread takes it.
    void Serve(Options::File file);

    /// Hands the server a frame's JSON for every WebSocket client; replaces one not yet sent.
    /// Never blocks: while the server thread holds the slot the frame is skipped.
    void Publish(std::string json);
    /// Whether a WebSocket client is connected: frames need not be made without one.
    bool watched() const { return m_clients.load(std::memory_order_relaxed) > 0; }

    int port() const { return m_port; }
    /// "http://HOST:PORT/".
    std::string url() const;
    const ViewDrops& drops() const { return m_drops; }
    long long published() const { return m_published.load(); }
    long long skipped() const { return m_skipped.load(); }
    long long framesSent() const { return m_sent.load(); }
    long long clientsSeen() const { return m_clientsSeen.load(); }
    /// run.json's record: where it listened, clients, frames, drops.
    std::string RecordJson() const;

private:
    struct Impl;
    friend struct Impl;

    Options m_options;
    int m_port = 0;
    ViewDrops m_drops;
    std::atomic<int> m_clients{0};
    std::atomic<long long> m_clientsSeen{0};
    std::atomic<long long> m_published{0};
    std::atomic<long long> m_skipped{0};
    std::atomic<long long> m_sent{0};

    std::mutex m_slotMutex; // try-locked by Publish
    std::shared_ptr<const std::string> m_slot; // guarded
    long long m_slotSeq = 0;                   // guarded

    std::unique_ptr<Impl> m_impl; // last: the server thread stops before the rest goes
};

} // namespace sonotouch
