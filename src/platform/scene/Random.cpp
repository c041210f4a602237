#include "platform/scene/Random.h"

namespace sonotouch {

// PCG32 (O'Neill, pcg-random.org), XSH RR variant.
void Random::InitState(std::uint64_t seed) {
    m_state = 0;
    m_inc = (seed << 1u) | 1u;
    NextU32();
    m_state += 0x853c49e6748fea9bULL ^ seed;
    NextU32();
}

std::uint32_t Random::NextU32() {
    const std::uint64_t old = m_state;
    m_state = old * 6364136223846793005ULL + m_inc;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Random::Range(float min, float max) {
    // 24 random bits give every float step of [0, 1] with both ends reachable.
    const float u = static_cast<float>(NextU32() >> 8u) / static_cast<float>((1u << 24u) - 1u);
    return min + (max - min) * u;
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Lemire's multiply-shift keeps the draw count fixed at one per call.
    const std::uint64_t r = (static_cast<std::uint64_t>(NextU32()) * span) >> 32u;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r));
}

} // namespace sonotouch
