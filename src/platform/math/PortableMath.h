#pragma once

// The one source of transcendental functions for everything that reaches an output (traces,
// logs, scene dumps, records, audio samples, baked files): musl's libm, built from source as
// portable_math (src/platform/math/portable/). The C library's sin, atan2f, pow ... differ in
// their last bit between glibc, musl, emscripten, Apple and ARM64; these give the same bits on
// every platform. sqrt, floor, ceil, round, fabs, fmin, fmax and fmod are exact in IEEE
// arithmetic and stay std::. PortableMathRuleTest keeps other calls out of src/, app/ and tools/.

#include <cstdint>
#include <cstring>

extern "C" {
float sonotouch_pm_sinf(float);
float sonotouch_pm_cosf(float);
float sonotouch_pm_tanf(float);
float sonotouch_pm_asinf(float);
float sonotouch_pm_acosf(float);
float sonotouch_pm_atanf(float);
float sonotouch_pm_atan2f(float, float);
float sonotouch_pm_expf(float);
float sonotouch_pm_exp2f(float);
float sonotouch_pm_logf(float);
float sonotouch_pm_log2f(float);
float sonotouch_pm_powf(float, float);
double sonotouch_pm_sin(double);
double sonotouch_pm_cos(double);
double sonotouch_pm_tan(double);
double sonotouch_pm_asin(double);
double sonotouch_pm_acos(double);
double sonotouch_pm_atan(double);
double sonotouch_pm_atan2(double, double);
double sonotouch_pm_exp(double);
double sonotouch_pm_exp2(double);
double sonotouch_pm_log(double);
double sonotouch_pm_log2(double);
double sonotouch_pm_pow(double, double);
double sonotouch_pm_hypot(double, double);
}

/// Float and double overloads, no integer ones: an int argument does not compile, so the
/// precision is always chosen on purpose.
namespace sonotouch::pmath {

namespace detail {

// musl's sinf (src/math/sinf.c, __rem_pio2f.c, __sindf.c, __cosdf.c), line for line, so that the
// tone streams' sine is inlined into their sample loop instead of costing a call and a
// reduction through memory. Same constants, same operations in the same order: the same bits
// as sonotouch_pm_sinf (PortableMathTest compares them), on every platform.

inline float SinKernel(double x) { // |x| <= pi/4
    constexpr double kS1 = -0x15555554cbac77.0p-55;
    constexpr double kS2 = 0x111110896efbb2.0p-59;
    constexpr double kS3 = -0x1a00f9e2cae774.0p-65;
    constexpr double kS4 = 0x16cd878c3b46a7.0p-71;
    const double z = x * x;
    const double w = z * z;
    const double r = kS3 + z * kS4;
    const double s = z * x;
    return static_cast<float>((x + s * (kS1 + z * kS2)) + s * w * r);
}

inline float CosKernel(double x) { // |x| <= pi/4
    constexpr double kC0 = -0x1ffffffd0c5e81.0p-54;
    constexpr double kC1 = 0x155553e1053a42.0p-57;
    constexpr double kC2 = -0x16c087e80f1e27.0p-62;
    constexpr double kC3 = 0x199342e0ee5069.0p-68;
    const double z = x * x;
    const double w = z * z;
    const double r = kC2 + z * kC3;
    return static_cast<float>(((1.0 + z * kC0) + w * kC1) + (w * z) * r);
}

inline std::uint32_t FloatBits(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

} // namespace detail

inline float Sin(float x) {
    constexpr double k1PiOver2 = 0x1.921fb54442d18p+0; // k·(pi/2) rounded to double
    constexpr double k2PiOver2 = 0x1.921fb54442d18p+1;
    constexpr double k3PiOver2 = 0x1.2d97c7f3321d2p+2;
    constexpr double k4PiOver2 = 0x1.921fb54442d18p+2;
    const std::uint32_t bits = detail::FloatBits(x);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t ix = bits & 0x7fffffffu;
    const double dx = x;
    if (ix <= 0x3f490fdau) { // |x| <= ~pi/4
        if (ix < 0x39800000u) return x; // |x| < 2^-12
        return detail::SinKernel(dx);
    }
    if (ix <= 0x407b53d1u) { // |x| <= ~5pi/4
        if (ix <= 0x4016cbe3u) return negative ? -detail::CosKernel(dx + k1PiOver2) : detail::CosKernel(dx - k1PiOver2);
        return detail::SinKernel(negative ? -(dx + k2PiOver2) : -(dx - k2PiOver2));
    }
    if (ix <= 0x40e231d5u) { // |x| <= ~9pi/4
        if (ix <= 0x40afeddfu) return negative ? detail::CosKernel(dx + k3PiOver2) : -detail::CosKernel(dx - k3PiOver2);
        return detail::SinKernel(negative ? dx + k4PiOver2 : dx - k4PiOver2);
    }
    // Beyond 2^28·(pi/2), infinities and NaN: the library's reduction with all the bits of pi.
    if (ix >= 0x4dc90fdbu) return sonotouch_pm_sinf(x);
    // 25 + 53 bits of pi/2 are enough below 2^28·(pi/2). fn is x·(2/pi) rounded to an integer.
    constexpr double kToInt = 0x1.8p+52;
    constexpr double kPiOver4 = 0x1.921fb6p-1;
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double kPiOver2Head = 0x1.921fb5p+0;
    constexpr double kPiOver2Tail = 0x1.110b4611a6263p-26;
    double fn = dx * kTwoOverPi + kToInt - kToInt;
    auto n = static_cast<std::int32_t>(fn);
    double y = dx - fn * kPiOver2Head - fn * kPiOver2Tail;
    // Only under another rounding mode than the default.
    if (y < -kPiOver4) {
        --n;
        fn -= 1.0;
        y = dx - fn * kPiOver2Head - fn * kPiOver2Tail;
    } else if (y > kPiOver4) {
        ++n;
        fn += 1.0;
        y = dx - fn * kPiOver2Head - fn * kPiOver2Tail;
    }
    switch (n & 3) {
    case 0: return detail::SinKernel(y);
    case 1: return detail::CosKernel(y);
    case 2: return detail::SinKernel(-y);
    default: return -detail::CosKernel(y);
    }
}
inline float Cos(float x) { return sonotouch_pm_cosf(x); }
inline float Tan(float x) { return sonotouch_pm_tanf(x); }
inline float Asin(float x) { return sonotouch_pm_asinf(x); }
inline float Acos(float x) { return sonotouch_pm_acosf(x); }
inline float Atan(float x) { return sonotouch_pm_atanf(x); }
inline float Atan2(float y, float x) { return sonotouch_pm_atan2f(y, x); }
inline float Exp(float x) { return sonotouch_pm_expf(x); }
inline float Exp2(float x) { return sonotouch_pm_exp2f(x); }
inline float Log(float x) { return sonotouch_pm_logf(x); }
inline float Log2(float x) { return sonotouch_pm_log2f(x); }
inline float Pow(float x, float y) { return sonotouch_pm_powf(x, y); }

inline double Sin(double x) { return sonotouch_pm_sin(x); }
inline double Cos(double x) { return sonotouch_pm_cos(x); }
inline double Tan(double x) { return sonotouch_pm_tan(x); }
inline double Asin(double x) { return sonotouch_pm_asin(x); }
inline double Acos(double x) { return sonotouch_pm_acos(x); }
inline double Atan(double x) { return sonotouch_pm_atan(x); }
inline double Atan2(double y, double x) { return sonotouch_pm_atan2(y, x); }
inline double Exp(double x) { return sonotouch_pm_exp(x); }
inline double Exp2(double x) { return sonotouch_pm_exp2(x); }
inline double Log(double x) { return sonotouch_pm_log(x); }
inline double Log2(double x) { return sonotouch_pm_log2(x); }
inline double Pow(double x, double y) { return sonotouch_pm_pow(x, y); }
inline double Hypot(double x, double y) { return sonotouch_pm_hypot(x, y); }

} // namespace sonotouch::pmath
