/*
 * Plays a motion file through the HandFeed interface, sampling it afresh for each frame.
 */
#include "live/MotionFeed.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace sonotouch {

// m_path is declared before m_motion, so it is already set when OpenMotion reads it.
MotionFeed::MotionFeed(std::string path) : m_path(std::move(path)), m_motion(OpenMotion(m_path, "--hands")) {}

void MotionFeed::Take(int frame, double time, int fps, FrameInput& out) {
    for (int side = 0; side < 2; ++side) out.hands[static_cast<std::size_t>(side)] = m_motion->Sample(side, time);
    const std::set<std::string> keys = m_motion->KeysDown(frame, fps);
    // Replaces the frame's keys; coming from a set, they are sorted and without duplicates.
    out.keys.assign(keys.begin(), keys.end());
}

std::string MotionFeed::RecordJson() const {
    nlohmann::ordered_json j;
    j["kind"] = "motion";
    j["file"] = std::filesystem::path(m_path).lexically_normal().string();
    // An empty hash is recorded as JSON null.
    j["sha256"] = m_motion->sha256().empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(m_motion->sha256());
    j["duration"] = m_motion->duration();
    return j.dump();
}

} // namespace sonotouch
