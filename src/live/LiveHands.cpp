/*
 * Turns tracker hands into placed poses and keeps each hand's latest for the frame loop. On the
 * receiving thread, Post runs Map, which completes, places and checks each hand, and then Keep
 * under the mutex. Map locks that same non-recursive mutex to store the placement record, so it
 * must run before Post takes it. On the main thread PoseAt turns what Take returned into a frame's
 * pose, judging its age only then.
 */
#include "live/LiveHands.h"

#include "live/LiveMotion.h"
#include "platform/base/Errors.h"

namespace sonotouch {

LiveHands::LiveHands(ImportOptions mapping, std::chrono::nanoseconds timeout) : m_mapping(std::move(mapping)), m_timeout(timeout) {
    // The scene's record is computed here about a zero centre just to learn its target. Map later
    // redoes the placement from the first hand's real centre and overwrites the centre and
    // translation in this record.
    if (!m_mapping.placeScene.empty()) {
        const HandPlacement atScene = PlacementOf(m_mapping, glm::vec3(0.0f));
        const auto record = nlohmann::json::parse(atScene.record);
        const auto& target = record.at("target");
        m_mapping.placeAt = glm::vec3(target.at(0).get<float>(), target.at(1).get<float>(), target.at(2).get<float>());
        m_placementRecord = atScene.record;
    }
}

std::array<HandPose, 2> LiveHands::Map(const RecordedFrame& frame, std::array<bool, 2>& given, std::atomic<long long>& implausible) {
    std::array<HandPose, 2> poses;
    for (std::size_t side = 0; side < 2; ++side) {
        if (!given[side] || !frame.hands[side].present) continue;
        // Each hand goes through in a frame of its own, so an InputError over one side leaves the
        // other untouched.
        RecordedFrame one;
        one.hands[side] = frame.hands[side];
        try {
            CompleteHands(one, m_mapping.unitScale.value_or(1.0));
            // Fixed once and reused, so the hands do not jump between messages. Only the record
            // needs the lock, since RecordInto reads it from the main thread.
            if (!m_placement) {
                HandPlacement placement = PlacementOf(m_mapping, WorkspaceCentre(one));
                std::lock_guard lock(m_mutex);
                if (!m_placementRecord.empty()) {
                    // Centred on the scene's shape: the record says so, with the first frame's centre.
                    auto record = nlohmann::ordered_json::parse(m_placementRecord);
                    const auto made = nlohmann::ordered_json::parse(placement.record);
                    record["workspaceCentre"] = made["workspaceCentre"];
                    record["translation"] = made["translation"];
                    placement.record = record.dump();
                }
                m_placementRecord = placement.record;
                m_placement = placement;
            }
            PlaceHands(one, *m_placement);
        } catch (const InputError&) {
            implausible.fetch_add(1, std::memory_order_relaxed);
            // Clearing the flag makes Keep skip this side: its earlier pose, arrival and count all
            // stay.
            given[side] = false;
            continue;
        }
        poses[side] = PoseOfHand(one.hands[side], m_mapping.minConfidence, m_mapping.pinchDistance);
        if (MotionRowFault(poses[side])) {
            implausible.fetch_add(1, std::memory_order_relaxed);
            given[side] = false;
        }
    }
    return poses;
}

long long LiveHands::Keep(const RecordedFrame& frame, std::array<bool, 2> given, const std::array<HandPose, 2>& poses,
                          Clock::time_point arrival) {
    long long kept = 0;
    for (std::size_t side = 0; side < 2; ++side) {
        if (!given[side]) continue;
        Latest& l = m_latest[side];
        if (frame.hands[side].present) {
            l.pose = poses[side];
        } else {
            // Only the flags change, so the last bones stay in place, and the arrival is still
            // renewed below.
            l.pose.initialised = false;
            l.pose.confident = false;
        }
        l.any = true;
        l.arrival = arrival;
        ++l.seq;
        ++kept;
    }
    return kept;
}

void LiveHands::PoseAt(const Latest& latest, Clock::time_point now, HandPose& pose) const {
    if (!latest.any) {
        pose.initialised = false;
        pose.confident = false;
        return;
    }
    pose = latest.pose;
    // The age is judged per frame, so a silent source needs no message to lose its hand. An age of
    // exactly the timeout still counts as confident.
    if (now - latest.arrival > m_timeout) pose.confident = false;
}

void LiveHands::RecordInto(nlohmann::ordered_json& j) const {
    j["timeoutSeconds"] = std::chrono::duration<double>(m_timeout).count();
    j["metresPerUnit"] = m_mapping.unitScale.value_or(1.0);
    j["minConfidence"] = m_mapping.minConfidence;
    j["pinchDistance"] = m_mapping.pinchDistance;
    std::lock_guard lock(m_mutex);
    j["placement"] = m_placementRecord.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(m_placementRecord);
}

} // namespace sonotouch
