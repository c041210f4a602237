#pragma once

#include <cstdint>

namespace sonotouch {

/// The global seeded generator (PCG32): same seed, same draws on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed = 0) { InitState(seed); }
    void InitState(std::uint64_t seed);
    /// Uniform float in [min, max], both ends included.
    float Range(float min, float max);
    /// Uniform integer in [min, max); min when max <= min.
    int Range(int min, int max);
    std::uint32_t NextU32();

private:
    std::uint64_t m_state = 0;
    std::uint64_t m_inc = 0;
};

} // namespace sonotouch
