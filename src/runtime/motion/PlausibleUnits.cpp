#include "runtime/motion/PlausibleUnits.h"

#include "runtime/output/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr int kWrist = 0;
// Bones of the index, middle, ring and pinky chains; each with its parent makes a segment.
constexpr int kChainBones[] = {6, 7, 8, 20, 9, 10, 11, 21, 12, 13, 14, 22, 15, 16, 17, 18, 23};
constexpr std::size_t kMiddleChain[] = {9, 10, 11, 21};

const char* LooksLike(double distance, float handSize) {
    if (handSize >= 0.0f) {
        // A hand is about 0.2 m long whatever its place: the best witness of the unit.
        if (handSize > 50.0f && handSize < 500.0f) return "millimetres";
        if (handSize > 5.0f && handSize <= 50.0f) return "centimetres";
    }
    if (distance >= 100.0 && distance < 1e4) return "millimetres";
    if (distance < 100.0) return "centimetres";
    return nullptr;
}

const BonePositions& Rest() {
    static const BonePositions rest = PlaceHand(0, glm::vec3(0.0f), glm::vec3(0.0f), 0.0f);
    return rest;
}

/// The model's wrist-to-middle-tip length along the finger.
float ModelLength() {
    static const float length = [] {
        const BonePositions& rest = Rest();
        float sum = glm::length(rest[9] - rest[kWrist]);
        for (std::size_t i = 0; i + 1 < 4; ++i) sum += glm::length(rest[kMiddleChain[i + 1]] - rest[kMiddleChain[i]]);
        return sum;
    }();
    return length;
}

/// Three significant digits: a unit mistake shows in the exponent, not the last digit.
std::string Significant(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

struct Unit {
    double metres;
    const char* name;
};
constexpr Unit kUnits[] = {{0.001, "millimetres"}, {0.01, "centimetres"}, {1.0, "metres"}};

/// The unit that would give a hand of `metres` (read as numbers in units of `metresPerUnit`)
/// a plausible length; the range spans less than a factor of 10, so at most one does.
const char* UnitFitting(double metres, double metresPerUnit) {
    for (const Unit& u : kUnits) {
        if (u.metres == metresPerUnit) continue;
        const double v = metres / metresPerUnit * u.metres;
        if (v >= kMinHandLength && v <= kMaxHandLength) return u.name;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> ImplausiblePosition(glm::vec3 p, float handSize) {
    const double distance = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    if (distance <= kMaxHandDistance) return std::nullopt;
    std::string s = "a position in metres within " + FormatDecimal(kMaxHandDistance, 0) + " m of the user at the origin; [" +
                    FormatDecimal(p.x, 4) + ", " + FormatDecimal(p.y, 4) + ", " + FormatDecimal(p.z, 4) + "] lies " +
                    FormatDecimal(distance, 1) + " m away";
    if (const char* unit = LooksLike(distance, handSize)) {
        s += ": the numbers look like " + std::string(unit);
    }
    return s;
}

std::optional<float> MeasuredHandLength(const BonePositions& bones, const GivenBones& given) {
    const BonePositions& rest = Rest();
    double measured = 0.0;
    double model = 0.0;
    for (int b : kChainBones) {
        const int parent = BoneParent(b);
        if (!given[static_cast<std::size_t>(b)] || !given[static_cast<std::size_t>(parent)]) continue;
        measured += glm::length(bones[static_cast<std::size_t>(b)] - bones[static_cast<std::size_t>(parent)]);
        model += glm::length(rest[static_cast<std::size_t>(b)] - rest[static_cast<std::size_t>(parent)]);
    }
    if (!(model > 0.0)) return std::nullopt;
    return static_cast<float>(ModelLength() * measured / model);
}

std::optional<std::string> ImplausibleHandSize(const BonePositions& bones, const GivenBones& given, double metresPerUnit) {
    const auto length = MeasuredHandLength(bones, given);
    if (!length || (*length >= kMinHandLength && *length <= kMaxHandLength)) return std::nullopt;
    std::string s = "a hand " + FormatDecimal(kMinHandLength, 2) + " to " + FormatDecimal(kMaxHandLength, 2) +
                    " m long from wrist to middle fingertip; its finger bones make it " + Significant(*length) + " m";
    if (const char* unit = UnitFitting(*length, metresPerUnit)) s += ": the numbers look like " + std::string(unit);
    return s;
}

std::optional<std::string> ImplausibleHandSize(glm::vec3 wrist, const std::map<int, glm::vec3>& bones) {
    BonePositions positions{};
    GivenBones given{};
    positions[kWrist] = wrist;
    given[kWrist] = true;
    for (const auto& [bone, position] : bones) {
        if (bone < 0 || bone >= kBoneCount) throw std::logic_error("ImplausibleHandSize(): bone id outside 0…23");
        positions[static_cast<std::size_t>(bone)] = position;
        given[static_cast<std::size_t>(bone)] = true;
    }
    return ImplausibleHandSize(positions, given);
}

} // namespace sonotouch
