#include "platform/hands/TrackedHand.h"

#include "platform/scene/FieldVisitor.h"

#include <cstddef>
#include <string_view>

namespace sonotouch {

// Copies take the settings only: the copy joins its own object when added.
TrackedHand::TrackedHand(const TrackedHand& other) : ComponentOf(), side(other.side), pinch(other.pinch) {}


bool TrackedHand::GetFingerIsPinching(int finger) const {
    if (finger < 0 || finger >= kFingerCount) return false;
    return pinch[static_cast<std::size_t>(finger)];
}

void TrackedHand::Reflect(FieldVisitor& v) {
    static constexpr std::string_view kSides[] = {"left", "right"};
    v.Field("side", side, kSides);
}

} // namespace sonotouch
