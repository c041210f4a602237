#pragma once

#include "import/Importer.h"
#include "import/Recording.h"
#include "platform/hands/HandPose.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace sonotouch {

/// What the live hand sources share: tracker hands mapped as the import maps them (units, the
/// made-up bones, the placement fixed by the first frame that holds a hand, pinch), each hand's
/// latest pose kept for the frame loop, and a hand silent for longer than the timeout turned
/// not confident, its bones held, as a tracker reports a hand it lost.
/// Threads: Post on the receiving thread; Latest, PoseAt and RecordInto on the main thread.
/// The shared state is one mutex, taken briefly on both sides (neither is the audio thread).
class LiveHands {
public:
    using Clock = std::chrono::steady_clock;
    struct Latest {
        bool any = false;
        HandPose pose;
        Clock::time_point arrival;
        long long seq = 0; // hands posted so far
    };

    /// Reads `--place-scene` once, here: the receiving thread then centres on its shape as a point.
    LiveHands(ImportOptions mapping, std::chrono::nanoseconds timeout);

    const ImportOptions& mapping() const { return m_mapping; }

    /// Maps the hands `given` of `frame` (one hand's fault drops that hand, not the other: it
    /// counts in `implausible` and stays as it was) and keeps each as its hand's latest; a
    /// given hand that is not present is a hand out of view. Runs `alsoUnderLock` under the
    /// lock that Latest takes, so what a source keeps beside the hands goes with them. Returns
    /// how many hands were kept.
    template <class F>
    long long Post(const RecordedFrame& frame, std::array<bool, 2> given, Clock::time_point arrival,
                   std::atomic<long long>& implausible, F&& alsoUnderLock) {
        const std::array<HandPose, 2> poses = Map(frame, given, implausible);
        std::lock_guard lock(m_mutex);
        const long long kept = Keep(frame, given, poses, arrival);
        alsoUnderLock();
        return kept;
    }
    long long Post(const RecordedFrame& frame, std::array<bool, 2> given, Clock::time_point arrival,
                   std::atomic<long long>& implausible) {
        return Post(frame, given, arrival, implausible, [] {});
    }

    /// Both hands' latest, with `alsoUnderLock` run under the same lock.
    template <class F>
    std::array<Latest, 2> Take(F&& alsoUnderLock) const {
        std::lock_guard lock(m_mutex);
        alsoUnderLock();
        return m_latest;
    }
    std::array<Latest, 2> Take() const {
        return Take([] {});
    }

    /// The pose a frame at `now` takes of `latest`: none before the hand's first message (only
    /// `initialised` and `confident` of `pose` are set then).
    void PoseAt(const Latest& latest, Clock::time_point now, HandPose& pose) const;

    /// Adds run.json's mapping fields: timeoutSeconds, metresPerUnit, minConfidence,
    /// pinchDistance, placement.
    void RecordInto(nlohmann::ordered_json& j) const;

private:
    std::array<HandPose, 2> Map(const RecordedFrame& frame, std::array<bool, 2>& given, std::atomic<long long>& implausible);
    long long Keep(const RecordedFrame& frame, std::array<bool, 2> given, const std::array<HandPose, 2>& poses, Clock::time_point arrival);

    ImportOptions m_mapping;
    std::chrono::nanoseconds m_timeout;

    // Receiving thread only.
    std::optional<HandPlacement> m_placement;

    mutable std::mutex m_mutex;
    std::array<Latest, 2> m_latest; // guarded
    std::string m_placementRecord;   // guarded
};

} // namespace sonotouch
