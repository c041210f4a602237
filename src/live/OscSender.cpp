/*
 * Turns hand poses into the OSC bundles that the live input reads, and plays a motion in that
 * form. SendMotionAsOsc samples both hands and the held keys at each tick, has WriteTrackerFrame
 * fill a reused writer, and sends the packet over UDP.
 */
#include "live/OscSender.h"

#include "live/OscHands.h"
#include "runtime/motion/MotionSource.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace sonotouch {

namespace {

// Bone of each OpenXR joint (-1: none; then halfway between the wrist and `kHalfwayTo`).
constexpr int kJointBone[kOscJoints] = {-1, 0, 3, 4, 5, 19, -1, 6, 7, 8, 20, -1, 9, 10, 11, 21, -1, 12, 13, 14, 22, 15, 16, 17, 18, 23};
// Read only where kJointBone is -1: joint 6 has no bone, so it is placed midway between bones 0
// and 6. The zeros elsewhere are fillers.
constexpr int kHalfwayTo[kOscJoints] = {9, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 9, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

void WriteTrackerFrame(OscWriter& out, std::uint64_t timeTag, const std::array<HandPose, 2>& hands, const std::vector<std::string>& keys) {
    out.BeginBundle(timeTag);
    for (std::size_t side = 0; side < 2; ++side) {
        const HandPose& p = hands[side];
        out.Message(kOscHandAddress[side]).Int(p.initialised ? 1 : 0).Float(p.confident ? 1.0f : 0.0f);
        // A hand that is not initialised sends only its two leading values, with no joints.
        if (!p.initialised) continue;
        for (int j = 0; j < kOscJoints; ++j) {
            const glm::vec3 w = kJointBone[j] >= 0 ? p.bones[static_cast<std::size_t>(kJointBone[j])]
                                                    : 0.5f * (p.bones[0] + p.bones[static_cast<std::size_t>(kHalfwayTo[j])]);
            // The tracker's axes: z toward the user.
            out.Float(w.x).Float(w.y).Float(-w.z).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f);
        }
    }
    for (const std::string& k : keys) out.Message(kOscKeyAddress).String(k);
    out.EndBundle();
}

long long SendMotionAsOsc(const SendOscOptions& o) {
    std::unique_ptr<MotionSource> motion = OpenMotion(o.motion, "send-osc");
    UdpSocket socket = UdpSocket::SendTo(o.to, "--to");
    const double duration = o.duration.value_or(motion->duration());
    // The small subtraction keeps rounding from adding a frame: 2 s at 90 per second gives 180
    // even if the product lands a hair above it.
    const auto frames = static_cast<long long>(std::ceil(duration * o.rate - 1e-9));
    const auto start = std::chrono::steady_clock::now();
    OscWriter writer;
    long long sent = 0;
    for (long long i = 0; i < frames; ++i) {
        if (o.stop != nullptr && o.stop->load(std::memory_order_relaxed) != 0) break;
        // Each deadline is counted from the start, so a late wake-up does not shift the ticks
        // after it.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(static_cast<double>(i) / o.rate)));
        const double t = static_cast<double>(i) / o.rate;
        const std::array<HandPose, 2> hands = {motion->Sample(0, t), motion->Sample(1, t)};
        const std::set<std::string> down = motion->KeysDown(static_cast<int>(i), o.rate);
        WriteTrackerFrame(writer, OscTimeTagNow(), hands, std::vector<std::string>(down.begin(), down.end()));
        if (socket.Send(writer.packet())) ++sent;
    }
    return sent;
}

} // namespace sonotouch
