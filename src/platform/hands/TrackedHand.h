#pragma once

#include "platform/hands/Bones.h"
#include "platform/scene/ComponentOf.h"

#include <array>
#include <string>

namespace sonotouch {

/// The hand component: answers finger pinch queries.
class TrackedHand : public ComponentOf<TrackedHand> {
public:
    static constexpr const char* kTypeName = "TrackedHand";
    TrackedHand() = default;
    TrackedHand(const TrackedHand& other);
    std::string side = "left"; // "left" or "right"

    /// Finger numbers: thumb 0, index 1, middle 2, ring 3, pinky 4; others give false.
    bool GetFingerIsPinching(int finger) const;

    void Reflect(FieldVisitor& v) override;

    std::array<bool, kFingerCount> pinch{};
};

} // namespace sonotouch
