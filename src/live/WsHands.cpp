/*
 * Turns the page's JSON text into the latest pose of each hand and counts what it refuses. Handle
 * checks a message step by step, HandOf converts each side into a RecordedHand, and the result is
 * posted to m_hands with its arrival time; Take later reads m_hands and writes both poses into the
 * frame. The message and drop counters are atomics because Handle adds to them on one thread while
 * RecordJson and DropsSince read them on another.
 */
#include "live/WsHands.h"

#include "import/RecordingFormats.h"
#include "live/LiveMotion.h"
#include "platform/base/Errors.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace sonotouch {

long long WsDrops::Total() const {
    return malformed.load() + jointCount.load() + nonFinite.load() + implausible.load() + outOfOrder.load();
}

// m_hands is built from m_options, not from the moved-from argument, so m_options has to stay
// declared before m_hands.
WsHands::WsHands(Options options) : m_options(std::move(options)), m_hands(m_options.mapping, m_options.timeout) {}

std::string WsHands::name() const { return "ws:" + m_url; }

namespace {

constexpr const char* kSides[2] = {"left", "right"};

enum class HandFault { None, Malformed, JointCount, NonFinite };

/// A hand of a message as a recorded hand; nothing given (null or absent) is a hand out of view.
HandFault HandOf(const nlohmann::json& value, float unitScale, int side, RecordedHand& hand) {
    // Null counts as given: Handle posts the hand as it was constructed, whereas a missing key
    // leaves the given flag false.
    if (value.is_null()) return HandFault::None;
    if (!value.is_array()) return HandFault::Malformed;
    if (value.size() != kWsJoints * kWsJointNumbers) return HandFault::JointCount;
    std::array<double, kWsJoints * kWsJointNumbers> v{};
    // All 200 values are checked before hand is written, so a refused hand stays untouched. The
    // type check comes first because get<double> throws on a string. A value such as 1e39 fits a
    // double but not a float, and is refused as NonFinite.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!value[i].is_number()) return HandFault::Malformed;
        v[i] = value[i].get<double>();
        // JSON has no infinity; a number beyond a float's range reads as one.
        if (!std::isfinite(v[i]) || std::abs(v[i]) > std::numeric_limits<float>::max()) return HandFault::NonFinite;
    }
    const SourceAxes axes{unitScale, -1.0f};
    hand.present = true;
    hand.confidence = 1.0f; // WebXR gives a hand's joints only while it tracks them
    hand.where = std::string("ws: ") + (side == 0 ? "left" : "right");
    // Joint 2 starts at v[16]. Its first three numbers are the position; the other five were
    // checked above but go no further.
    for (std::size_t j = 0; j < kWsJoints; ++j) {
        const double* p = &v[j * kWsJointNumbers];
        AddWebXrJoint(hand, j, axes.Point(glm::vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]))));
    }
    return HandFault::None;
}

} // namespace

ViewMessage WsHands::Handle(std::string_view text) {
    const auto arrival = std::chrono::steady_clock::now();
    m_messages.fetch_add(1, std::memory_order_relaxed);
    // With exceptions turned off, a parse error yields a discarded value, which is not an object
    // and so is counted as malformed just below.
    const nlohmann::json message = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    auto malformed = [&] {
        m_drops.malformed.fetch_add(1, std::memory_order_relaxed);
        return ViewMessage::Malformed;
    };
    if (!message.is_object()) return malformed();
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return malformed();
    // Other messages of the page (none yet) are not hands.
    if (type->get<std::string>() != "hands") return ViewMessage::Taken;
    const auto t = message.find("t");
    if (t == message.end() || !t->is_number() || !std::isfinite(t->get<double>())) return malformed();
    const double time = t->get<double>();
    // Times must rise strictly: after 20.0, another 20.0 is dropped. The answer is still Taken, so
    // a late message does not cost the client its connection.
    if (m_lastTime && time <= *m_lastTime) {
        m_drops.outOfOrder.fetch_add(1, std::memory_order_relaxed);
        return ViewMessage::Taken;
    }
    const ImportOptions& map = m_options.mapping;
    const auto unitScale = static_cast<float>(map.unitScale.value_or(1.0));
    RecordedFrame frame;
    std::array<bool, 2> given{};
    for (std::size_t side = 0; side < 2; ++side) {
        const auto value = message.find(kSides[side]);
        if (value == message.end()) continue; // this message leaves the hand as it was
        // A wrong joint count or a too large number loses this hand alone, and the loop goes on to
        // the other side. A malformed hand ends the whole message before m_lastTime moves or
        // anything is posted, even if the left hand was good.
        switch (HandOf(*value, unitScale, static_cast<int>(side), frame.hands[side])) {
        case HandFault::Malformed: return malformed();
        case HandFault::JointCount: m_drops.jointCount.fetch_add(1, std::memory_order_relaxed); continue;
        case HandFault::NonFinite: m_drops.nonFinite.fetch_add(1, std::memory_order_relaxed); continue;
        case HandFault::None: given[side] = true; break;
        }
    }
    m_lastTime = time;
    m_handMessages.fetch_add(m_hands.Post(frame, given, arrival, m_drops.implausible), std::memory_order_relaxed);
    return ViewMessage::Taken;
}

void WsHands::Take(int, double, int, FrameInput& out) {
    const auto now = std::chrono::steady_clock::now();
    // Both sides come from one copy and are posed for one instant, read from the same steady clock
    // that Handle stamps arrivals with. The frame, time and fps arguments play no part.
    const auto latest = m_hands.Take();
    for (std::size_t side = 0; side < 2; ++side) m_hands.PoseAt(latest[side], now, out.hands[side]);
}

std::string WsHands::RecordJson() const {
    nlohmann::ordered_json j;
    j["kind"] = "ws";
    j["page"] = m_url;
    m_hands.RecordInto(j);
    j["messages"] = m_messages.load();
    j["handMessages"] = m_handMessages.load();
    j["dropped"] = {{"malformed", m_drops.malformed.load()}, {"jointCount", m_drops.jointCount.load()},
                    {"nonFinite", m_drops.nonFinite.load()}, {"implausible", m_drops.implausible.load()},
                    {"outOfOrder", m_drops.outOfOrder.load()}};
    return j.dump();
}

std::string WsHands::DropsSince() {
    // The total is loaded once, so a drop counted during this call is reported by the next one.
    // With 5 reported and 7 now, the text starts with 2, while the counts in brackets cover the
    // whole run.
    const long long total = m_drops.Total();
    if (total == m_reportedDrops) return {};
    const long long fresh = total - m_reportedDrops;
    m_reportedDrops = total;
    return std::to_string(fresh) + " WebSocket hand messages dropped (" + std::to_string(m_drops.malformed.load()) + " malformed, " +
           std::to_string(m_drops.jointCount.load()) + " wrong joint counts, " + std::to_string(m_drops.nonFinite.load()) +
           " not finite, " + std::to_string(m_drops.implausible.load()) + " implausible, " + std::to_string(m_drops.outOfOrder.load()) +
           " out of order in all)";
}

} // namespace sonotouch
