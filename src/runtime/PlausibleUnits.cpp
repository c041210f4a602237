/*
 * Accepts positions near the origin and explains the others, guessing the unit from the hand's
 * size first and from the distance second.
 */
#include "runtime/PlausibleUnits.h"

#include "runtime/DecimalText.h"

#include <cmath>

namespace sonotouch {

namespace {

const char* LooksLike(double distance, float handSize) {
    if (handSize >= 0.0f) {
        // A hand is about 0.2 m long whatever its place: the best witness of the unit.
        if (handSize > 50.0f && handSize < 500.0f) return "millimetres";
        if (handSize > 5.0f && handSize <= 50.0f) return "centimetres";
    }
    // Also reached when the hand size fits neither range. A distance of 300 suggests millimetres
    // and 45 centimetres; from 10000 on no unit is named.
    if (distance >= 100.0 && distance < 1e4) return "millimetres";
    if (distance < 100.0) return "centimetres";
    return nullptr;
}

} // namespace

std::optional<std::string> ImplausiblePosition(glm::vec3 p, float handSize) {
    const double distance = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    // Exactly the limit still passes, while a NaN fails the comparison and gets a message.
    if (distance <= kMaxHandDistance) return std::nullopt;
    std::string s = "a position in metres within " + FormatDecimal(kMaxHandDistance, 0) + " m of the user at the origin; [" +
                    FormatDecimal(p.x, 4) + ", " + FormatDecimal(p.y, 4) + ", " + FormatDecimal(p.z, 4) + "] lies " +
                    FormatDecimal(distance, 1) + " m away";
    if (const char* unit = LooksLike(distance, handSize)) {
        s += ": the numbers look like " + std::string(unit);
    }
    return s;
}

} // namespace sonotouch
