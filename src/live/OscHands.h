#pragma once

#include "import/Importer.h"
#include "live/HandFeed.h"
#include "live/LiveHands.h"
#include "live/Osc.h"
#include "live/UdpSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace sonotouch {

/// Addresses of the hand messages a tracker bridge sends (docs/live.md).
inline constexpr const char* kOscHandAddress[2] = {"/sonotouch/hand/left", "/sonotouch/hand/right"};
inline constexpr const char* kOscKeyAddress = "/sonotouch/key";
/// A hand message: active (i), confidence (f), then position x y z and orientation x y z w
/// (f) of each of the 26 OpenXR joints.
inline constexpr int kOscJoints = 26;
inline constexpr int kOscJointFloats = 7;

/// What the OSC hand source dropped, by cause (run.json's live.dropped).
struct OscDrops {
    std::atomic<long long> malformed{0};   // not OSC, or sizes and tags that do not add up
    std::atomic<long long> foreign{0};     // a message to an address of no hand nor key, a bundle of none
    std::atomic<long long> jointCount{0};  // a hand message without 0 or exactly 26 joints
    std::atomic<long long> implausible{0}; // not finite, beyond the unit check, placed too far
    std::atomic<long long> outOfOrder{0};  // a bundle timed before one already taken
    std::atomic<long long> flood{0};       // packets beyond the rate limit, not parsed
    std::atomic<long long> burst{0};       // packets or keys beyond the bounds of one frame
    std::atomic<long long> unknownKey{0};  // a key message with no known key name
    long long Total() const;
};

/// Hands from OSC over UDP (docs/live.md "Messages in"): a receiving thread decodes every
/// packet with liblo (OscDecoder), at most a frame's share between two Takes, maps the joints as `import --format openxr` does (units, axes, the made-up bones,
/// placement, confidence threshold, pinch) and keeps each hand's latest pose; Take hands the
/// main thread a copy. A hand whose messages stop for `timeout` turns not confident, its bones
/// held, until its next message.
/// Threads: Take, name, RecordJson, DropsSince, Stop on the main thread; the receiving thread
/// is the class's own (it allocates: liblo copies each message). The shared state is one
/// mutex, taken briefly on both sides, and atomic counts (neither side is the audio thread).
class OscHands final : public HandFeed {
public:
    struct Options {
        UdpEndpoint listen;
        /// The import options the joints go through: unitScale, minConfidence, pinchDistance
        /// and the placement (placeScene, placeAt, transform). `--place` centres the box round
        /// the bones of the first frame that holds a hand.
        ImportOptions mapping;
        std::chrono::nanoseconds timeout = std::chrono::milliseconds(100);
        /// Packets read per second at most; the rest are counted as a flood and not parsed.
        int maxPacketsPerSecond = 4000;
        /// Between two frames (two Takes) at most `packetsPerFrame` packets are parsed, or the
        /// per-second limit's share of one frame at `fps` when that is more; at most
        /// `keysPerFrame` keys wait for one frame. The rest count as a burst, so that a flood
        /// costs the frame loop no more than a tracker does.
        int fps = 90;
        int packetsPerFrame = 64;
        int keysPerFrame = 16;
    };

    /// Binds the port: InputError "--hands: cannot listen on HOST:PORT: Address already in use".
    explicit OscHands(Options options);
    ~OscHands() override;

    void Take(int frame, double time, int fps, FrameInput& out) override;
    std::string name() const override;
    std::string RecordJson() const override;
    std::string DropsSince() override;

    /// Stops receiving (joins the receiving thread): what RecordJson says is then final, and
    /// `packets` is every datagram read. Main thread; Take still works.
    void Stop();

    /// The port bound (the system's choice for port 0).
    int port() const { return m_port; }
    /// Datagrams read from the socket. Each is dropped whole (one count of its cause), or
    /// each of its messages is taken (handMessages, keyMessages) or dropped for its cause.
    long long packets() const { return m_packets.load(); }
    const OscDrops& drops() const { return m_drops; }
    /// Tracker frames (hand messages) taken, and those a newer one replaced before any frame
    /// used them.
    long long handMessages() const { return m_handMessages.load(); }
    /// Key presses taken for a frame.
    long long keyMessages() const { return m_keyMessages.load(); }
    long long unused() const { return m_unused; }
    /// When the newest message of each hand that a Take used arrived (for latency measures);
    /// nothing before one.
    std::array<std::optional<std::chrono::steady_clock::time_point>, 2> lastArrivals() const { return m_takenArrival; }
    /// Whether each hand counted as tracked in the last Take (initialised and not timed out).
    std::array<bool, 2> tracked() const { return m_tracked; }

private:
    void Receive(std::stop_token stop);
    void Handle(std::span<const std::uint8_t> packet, std::chrono::steady_clock::time_point arrival);
    bool HandOf(const OscMessage& m, int side, RecordedHand& hand);

    Options m_options;
    UdpSocket m_socket;
    int m_port = 0;
    int m_maxPacketsPerFrame = 0;
    OscDrops m_drops;
    std::atomic<long long> m_handMessages{0};
    std::atomic<long long> m_keyMessages{0};
    std::atomic<long long> m_packets{0};
    std::atomic<int> m_framePackets{0}; // parsed since the last Take

    // Receiving thread only.
    OscDecoder m_decoder;
    std::vector<OscMessage> m_messages;
    std::uint64_t m_lastTimeTag = 0;
    std::chrono::steady_clock::time_point m_windowStart;
    int m_windowPackets = 0;

    LiveHands m_hands;
    std::vector<std::string> m_keys; // guarded by m_hands' lock (its Post and Take)

    // Main thread only.
    std::array<long long, 2> m_takenSeq{};
    std::array<std::optional<std::chrono::steady_clock::time_point>, 2> m_takenArrival;
    std::array<bool, 2> m_tracked{};
    long long m_unused = 0;
    long long m_reportedDrops = 0;

    std::jthread m_thread; // last: joined before the rest goes
};

} // namespace sonotouch
