/*
 * Gives local wall-clock times that can be read from the system, parsed and printed, and a seeded
 * random generator. For a given seed the generator repeats its sequence: InitState sets the state,
 * NextU32 advances it, and both Range overloads draw from NextU32.
 */
#include "platform/Services.h"

#include "platform/Errors.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sonotouch {

LocalDateTime LocalDateTime::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The tm fields stop at seconds, so the milliseconds come from the same instant; a second
    // clock reading could fall in the next second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

LocalDateTime LocalDateTime::Parse(std::string_view text, std::string_view what) {
    LocalDateTime d;
    const std::string s(text);
    int consumed = 0;
    const int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &d.year, &d.month, &d.day, &d.hour, &d.minute,
                              &d.second, &consumed);
    // The %n that fills consumed does not count as a conversion, so six means that all date and
    // time fields were read.
    bool ok = n == 6;
    if (ok && consumed < static_cast<int>(s.size())) {
        int ms = 0;
        int more = 0;
        ok = std::sscanf(s.c_str() + consumed, ".%3d%n", &ms, &more) == 1 && consumed + more == static_cast<int>(s.size());
        d.millisecond = ms;
    }
    // Second 60 is let through, as a leap second has it.
    ok = ok && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 && d.hour < 24 &&
         d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 61 && d.millisecond >= 0;
    if (!ok) {
        throw InputError(std::string(what) + ": expected a local time YYYY-MM-DDTHH:MM:SS[.mmm], got \"" + s + "\"");
    }
    return d;
}

std::string LocalDateTime::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  millisecond);
    return buf;
}

// PCG32 (O'Neill, pcg-random.org), XSH RR variant.
void Random::InitState(std::uint64_t seed) {
    m_state = 0;
    // The increment must be odd for the generator to run through all 2^64 states.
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
    // The mask matters when rot is 0: a shift by 32 would be undefined, while (32 - 0) & 31 is 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float Random::Range(float min, float max) {
    // 24 random bits give every float step of [0, 1] with both ends reachable.
    const float u = static_cast<float>(NextU32() >> 8u) / static_cast<float>((1u << 24u) - 1u);
    return min + (max - min) * u;
}

// The upper end is exclusive: Range(0, 6) gives 0 to 5, and a draw of 0x80000000 gives 3. An empty
// or reversed range returns min without drawing.
int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Widened first, because the span from the lowest to the highest int does not fit an int.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Lemire's multiply-shift keeps the draw count fixed at one per call.
    const std::uint64_t r = (static_cast<std::uint64_t>(NextU32()) * span) >> 32u;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r));
}

} // namespace sonotouch
