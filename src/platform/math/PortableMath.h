#pragma once

// The one source of transcendental functions for everything that reaches an output (traces,
// logs, scene dumps, records, audio samples, baked files): musl's libm, built from source as
// portable_math (src/platform/math/portable/). The C library's sin, atan2f, pow ... differ in
// their last bit between glibc, musl, emscripten, Apple and ARM64; these give the same bits on
// every platform. sqrt, floor, ceil, round, fabs, fmin, fmax and fmod are exact in IEEE
// arithmetic and stay std::. A test (PortableMathRuleTest) keeps other calls out of src/.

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

inline float Sin(float x) { return sonotouch_pm_sinf(x); }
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
