#pragma once

#include "import/Importer.h"
#include "live/HandFeed.h"
#include "live/LiveHands.h"
#include "live/ViewServer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace sonotouch {

/// A hands message of the live page (docs/live.md "A headset as the tracker"): per hand 25
/// WebXR joints of 8 numbers, position x y z, orientation x y z w, radius.
inline constexpr std::size_t kWsJoints = 25;
inline constexpr std::size_t kWsJointNumbers = 8;

/// What the ws hand source dropped, by cause (run.json's handSource.dropped). The messages
/// that are not of the form drop their client too (the view's dropped.malformed).
struct WsDrops {
    std::atomic<long long> malformed{0};   // not JSON, not a hands message, numbers not numbers
    std::atomic<long long> jointCount{0};  // a hand without exactly 25 joints of 8 numbers
    std::atomic<long long> nonFinite{0};   // a number too large for a float
    std::atomic<long long> implausible{0}; // beyond the unit check, placed too far
    std::atomic<long long> outOfOrder{0};  // timed at or before one already taken
    long long Total() const;
};

/// Hands from the live page's WebSocket (`--hands ws`): the view server's thread hands each
/// message to Handle, which maps the joints as `import --format webxr` does (units, axes, the
/// made-up bones, placement, pinch) and keeps each hand's latest pose; Take hands the main
/// thread a copy. A hand whose messages stop for `timeout` turns not confident, its bones
/// held. The flood and size limits are the server's, per client.
/// Threads: Take, name, RecordJson, DropsSince on the main thread; Handle on the server's.
/// The shared state is one mutex, taken briefly on both sides (neither is the audio thread).
class WsHands final : public HandFeed {
public:
    struct Options {
        /// As OscHands: unitScale, minConfidence, pinchDistance and the placement.
        ImportOptions mapping;
        std::chrono::nanoseconds timeout = std::chrono::milliseconds(100);
    };

    explicit WsHands(Options options);

    /// One text message of a client, on the server thread: Malformed when it is not a hands
    /// message at all (the server then drops the client).
    ViewMessage Handle(std::string_view text);
    /// Where the page is, for the source's name ("ws:http://127.0.0.1:8080/").
    void SetUrl(std::string url) { m_url = std::move(url); }

    void Take(int frame, double time, int fps, FrameInput& out) override;
    std::string name() const override;
    std::string RecordJson() const override;
    std::string DropsSince() override;

    const WsDrops& drops() const { return m_drops; }
    long long handMessages() const { return m_handMessages.load(); }

private:
    Options m_options;
    std::string m_url;
    WsDrops m_drops;
    std::atomic<long long> m_messages{0};
    std::atomic<long long> m_handMessages{0};

    LiveHands m_hands;

    // Server thread only.
    std::optional<double> m_lastTime;

    // Main thread only.
    long long m_reportedDrops = 0;
};

} // namespace sonotouch
