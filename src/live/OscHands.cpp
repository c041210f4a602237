/*
 * Turns OSC packets from a UDP socket into hand poses and key presses for the frame loop. A
 * receiver thread runs Receive, which limits the rate and passes the remaining packets to Handle;
 * that decodes them, checks their time order and posts hands and keys together to m_hands. The
 * frame loop calls Take to fetch the newest hands and the keys gathered since the last call, which
 * also reopens the per-frame packet allowance. The two threads share m_keys under the lock of
 * m_hands, and the packet counters as atomics.
 */
#include "live/OscHands.h"

#include "import/RecordingFormats.h"
#include "live/LiveMotion.h"
#include "platform/base/Errors.h"
#include "platform/scene/Keyboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr std::size_t kMaxPacket = 65536;

} // namespace

// Adds dropped packets and dropped single messages alike. The counters are loaded one by one, so
// the sum is no snapshot while the receiver runs.
long long OscDrops::Total() const {
    return malformed.load() + foreign.load() + jointCount.load() + implausible.load() + outOfOrder.load() + flood.load() + burst.load() +
           unknownKey.load();
}

OscHands::OscHands(Options options)
    : m_options(std::move(options)), m_socket(UdpSocket::Listen(m_options.listen, "--hands: osc:" + m_options.listen.ToString())),
      m_hands(m_options.mapping, m_options.timeout) {
    m_port = m_socket.port();
    // Comes before the division by fps below. keysPerFrame may be 0, which drops every key as
    // burst.
    if (m_options.fps < 1 || m_options.packetsPerFrame < 1 || m_options.keysPerFrame < 0 || m_options.maxPacketsPerSecond < 1) {
        throw std::logic_error("OscHands::OscHands(): bounds below 1");
    }
    // Rounds the per-second limit up to whole packets per frame, so that an even stream at that
    // limit is not cut: 1000 packets at 90 fps give (1000 + 89) / 90 = 12. A larger
    // packetsPerFrame wins.
    m_maxPacketsPerFrame = std::max(m_options.packetsPerFrame, (m_options.maxPacketsPerSecond + m_options.fps - 1) / m_options.fps);
    m_windowStart = std::chrono::steady_clock::now();
    // Started last, because Receive uses the members set above at once.
    m_thread = std::jthread([this](std::stop_token stop) { Receive(stop); });
}

// std::jthread requests the stop and joins when destroyed, so m_thread has to go before the
// members that Receive uses.
OscHands::~OscHands() = default;

// Can be called again: after the join the thread is no longer joinable. The receiver sees the
// request only between two receives.
void OscHands::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

std::string OscHands::name() const { return "osc:" + m_options.listen.host + ":" + std::to_string(m_port); }

void OscHands::Receive(std::stop_token stop) {
    std::vector<std::uint8_t> buffer(kMaxPacket);
    while (!stop.stop_requested()) {
        const long n = m_socket.Receive(buffer, 20);
        if (n < 0) continue;
        // Taken before decoding, so that the time spent there does not make the hands look newer.
        const auto arrival = std::chrono::steady_clock::now();
        m_packets.fetch_add(1, std::memory_order_relaxed);
        // The window restarts with the first packet that arrives a second or more after its start,
        // not on a timer.
        if (arrival - m_windowStart >= std::chrono::seconds(1)) {
            m_windowStart = arrival;
            m_windowPackets = 0;
        }
        // Flooding packets are dropped before the per-frame count, so they use up none of that
        // allowance.
        if (++m_windowPackets > m_options.maxPacketsPerSecond) {
            m_drops.flood.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // fetch_add returns the count before this packet: with a limit of 12, the values 0 to 11
        // pass and the 13th packet is dropped. Take sets the count back to 0.
        if (m_framePackets.fetch_add(1, std::memory_order_relaxed) >= m_maxPacketsPerFrame) {
            m_drops.burst.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Must precede the span below, which would otherwise reach past the buffer.
        if (static_cast<std::size_t>(n) > buffer.size()) {
            m_drops.malformed.fetch_add(1, std::memory_order_relaxed); // cut: larger than any OSC packet we take
            continue;
        }
        Handle(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), arrival);
    }
}

// Reads active, confidence and then either no floats or a full set of joints. On false, one drop
// has been counted and the caller must not use the hand.
bool OscHands::HandOf(const OscMessage& m, int side, RecordedHand& hand) {
    OscArgs args(m);
    std::int32_t active = 0;
    float confidence = 0.0f;
    if (!args.Int(active) || !args.Float(confidence)) {
        m_drops.jointCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const std::size_t floats = args.left();
    // The short form of an absent hand; its confidence is not checked.
    if (active == 0 && floats == 0) {
        hand.present = false;
        return true;
    }
    if (floats != static_cast<std::size_t>(kOscJoints * kOscJointFloats) || (active != 0 && active != 1)) {
        m_drops.jointCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::array<float, kOscJoints * kOscJointFloats> v{};
    for (float& f : v) {
        // left() counted arguments of whatever type, so one that is not a float shows up only
        // here.
        if (!args.Float(f)) {
            m_drops.jointCount.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    // The isfinite test on confidence is needed because NaN passes both range comparisons.
    if (!std::isfinite(confidence) || confidence < 0.0f || confidence > 1.0f ||
        !std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); })) {
        m_drops.implausible.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // An absent hand sent with joints has to pass the checks above, but its joints are not used.
    if (active == 0) {
        hand.present = false;
        return true;
    }
    const ImportOptions& map = m_options.mapping;
    const SourceAxes axes{static_cast<float>(map.unitScale.value_or(1.0)), -1.0f};
    hand.present = true;
    hand.confidence = confidence;
    hand.where = std::string(kOscHandAddress[side]);
    for (std::size_t j = 0; j < kOscJoints; ++j) {
        // Joint j starts at j * kOscJointFloats, and its first three floats are the position.
        const glm::vec3 p(v[j * kOscJointFloats], v[j * kOscJointFloats + 1], v[j * kOscJointFloats + 2]);
        AddOpenXrJoint(hand, j, axes.Point(p));
    }
    return true;
}

void OscHands::Handle(std::span<const std::uint8_t> packet, std::chrono::steady_clock::time_point arrival) {
    // Decode appends, so messages left from the previous packet would be handled again.
    m_messages.clear();
    if (!m_decoder.Decode(packet, m_messages)) {
        m_drops.malformed.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (m_messages.empty()) {
        m_drops.foreign.fetch_add(1, std::memory_order_relaxed); // a bundle with nothing in it
        return;
    }
    // A packet is one tracker frame: its time tag orders it (immediately: no order).
    std::uint64_t tag = kOscImmediately;
    // If bundles in the packet carry different tags, the last one that is not immediate counts.
    for (const OscMessage& m : m_messages) {
        if (m.timeTag != kOscImmediately) tag = m.timeTag;
    }
    if (tag != kOscImmediately) {
        // Only a smaller tag is late: after 500, a packet with 499 is dropped whole, while another
        // with 500 passes, so the two hands may come in separate packets of one tag.
        if (tag < m_lastTimeTag) {
            m_drops.outOfOrder.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_lastTimeTag = tag;
    }
    RecordedFrame frame;
    // Tells a hand the packet does not mention from one it reports as absent.
    std::array<bool, 2> given{};
    std::vector<std::string> keys;
    for (const OscMessage& m : m_messages) {
        int side = -1;
        if (m.address == kOscHandAddress[0]) side = 0;
        if (m.address == kOscHandAddress[1]) side = 1;
        if (side >= 0) {
            RecordedHand hand;
            // A refused hand does not discard the rest of the packet. If a side comes twice, the
            // last valid message wins.
            if (HandOf(m, side, hand)) {
                frame.hands[static_cast<std::size_t>(side)] = std::move(hand);
                given[static_cast<std::size_t>(side)] = true;
            }
            continue;
        }
        if (m.address == kOscKeyAddress) {
            OscArgs args(m);
            std::string_view key;
            const auto names = Keyboard::KeyNames();
            // Takes exactly one string argument that is a known key name; anything else counts as
            // unknownKey.
            if (!args.String(key) || args.left() != 0 || std::find(names.begin(), names.end(), key) == names.end()) {
                m_drops.unknownKey.fetch_add(1, std::memory_order_relaxed);
            } else {
                keys.emplace_back(key);
            }
            continue;
        }
        m_drops.foreign.fetch_add(1, std::memory_order_relaxed);
    }
    // Called even for a packet without hands, since keys reach m_keys through the callback.
    const long long kept = m_hands.Post(frame, given, arrival, m_drops.implausible, [&] {
        // Under the hands' lock, so that a frame takes a packet's keys with its hands.
        for (std::string& k : keys) {
            // m_keys gathers over all packets since the last Take, so the limit holds per frame,
            // not per packet.
            if (m_keys.size() >= static_cast<std::size_t>(m_options.keysPerFrame)) {
                m_drops.burst.fetch_add(1, std::memory_order_relaxed);
            } else {
                m_keys.push_back(std::move(k));
                m_keyMessages.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    m_handMessages.fetch_add(kept, std::memory_order_relaxed);
}

void OscHands::Take(int, double, int, FrameInput& out) {
    const auto now = std::chrono::steady_clock::now();
    m_framePackets.store(0, std::memory_order_relaxed);
    const auto latest = m_hands.Take([&] {
        out.keys = std::move(m_keys);
        // A moved-from vector has no guaranteed content; clearing it keeps a key from being
        // delivered twice.
        m_keys.clear();
    });
    for (std::size_t side = 0; side < 2; ++side) {
        const LiveHands::Latest& l = latest[side];
        HandPose& pose = out.hands[side];
        m_hands.PoseAt(l, now, pose);
        m_tracked[side] = l.any && pose.initialised && pose.confident;
        if (!l.any) continue;
        // Counts messages replaced before a frame took them: from 5 to 8, 8 - 5 - 1 = 2 were
        // missed. The test keeps an unchanged number from subtracting one.
        if (l.seq > m_takenSeq[side] + 1) m_unused += l.seq - m_takenSeq[side] - 1;
        if (l.seq != m_takenSeq[side]) m_takenArrival[side] = l.arrival;
        m_takenSeq[side] = l.seq;
    }
}

// Counters still move while the receiver runs; after Stop those it writes are final.
std::string OscHands::RecordJson() const {
    nlohmann::ordered_json j;
    j["kind"] = "osc";
    j["listen"] = m_options.listen.host + ":" + std::to_string(m_port);
    m_hands.RecordInto(j);
    j["packets"] = m_packets.load();
    j["handMessages"] = m_handMessages.load();
    j["handMessagesUnused"] = m_unused;
    j["keyMessages"] = m_keyMessages.load();
    j["dropped"] = {{"malformed", m_drops.malformed.load()}, {"foreign", m_drops.foreign.load()},
                    {"jointCount", m_drops.jointCount.load()}, {"implausible", m_drops.implausible.load()},
                    {"outOfOrder", m_drops.outOfOrder.load()}, {"flood", m_drops.flood.load()},
                    {"burst", m_drops.burst.load()},           {"unknownKey", m_drops.unknownKey.load()}};
    return j.dump();
}

// The leading number covers drops since the last report, the bracketed ones the whole session:
// with 10 reported and 13 now, it says 3. Returns an empty string when nothing was added.
std::string OscHands::DropsSince() {
    const long long total = m_drops.Total();
    if (total == m_reportedDrops) return {};
    const long long fresh = total - m_reportedDrops;
    m_reportedDrops = total;
    return std::to_string(fresh) + " OSC packets or messages dropped (" + std::to_string(m_drops.malformed.load()) + " malformed, " +
           std::to_string(m_drops.foreign.load()) + " foreign, " + std::to_string(m_drops.jointCount.load()) + " wrong joint counts, " +
           std::to_string(m_drops.implausible.load()) + " implausible, " + std::to_string(m_drops.outOfOrder.load()) + " out of order, " +
           std::to_string(m_drops.flood.load()) + " flood, " + std::to_string(m_drops.burst.load()) + " burst, " + std::to_string(m_drops.unknownKey.load()) + " unknown keys in all)";
}

} // namespace sonotouch
