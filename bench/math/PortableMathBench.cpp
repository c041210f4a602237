// The portable maths (musl's libm built as portable_math) against the C library's (glibc here)
// and, where installed, SLEEF's scalar functions without FMA (purec, the ones that could give the
// same bits everywhere), one call per input over a buffer of inputs in the ranges our outputs
// use: tone phases up to 10^5 radians, directions, volume exponents and roots.
#include "platform/math/PortableMath.h"

#include <benchmark/benchmark.h>

#ifdef SONOTOUCH_BENCH_SLEEF
#include <sleef.h>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace pmath = sonotouch::pmath;

// Every buffer has this one length, which lets TwoArguments index b by a's size. At 4096 values a
// float buffer takes 16 KiB and a double buffer 32 KiB.
constexpr std::size_t kInputs = 4096;

template <class T>
std::vector<T> Uniform(T lo, T hi, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<T> d(lo, hi);
    std::vector<T> v(kInputs);
    for (T& x : v) x = d(random);
    return v;
}

// One iteration is a whole pass over the buffer, so the time shown is that of 4096 calls, not one.
// F is a template parameter, so each lambda gets its own loop and adds no indirect call of its own
// to what is timed.
template <class T, class F>
void OneArgument(benchmark::State& state, const std::vector<T>& in, F f) {
    std::vector<T> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = f(in[i]);
        // Nothing reads the results, so without these two calls the compiler could drop the loop.
        // The first lets the buffer's address escape, the second makes its contents count as read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Turns the pass time into a rate per call: 1000 iterations count as 4,096,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

// b must be at least as long as a, since only a's size bounds the loop.
template <class T, class F>
void TwoArguments(benchmark::State& state, const std::vector<T>& a, const std::vector<T>& b, F f) {
    std::vector<T> out(a.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = f(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(a.size()));
}

// 1e5 radians is about 15,900 turns, so nearly every input needs its argument reduced to a small
// angle first, and that cost is part of the timing.
const std::vector<float> kPhases = Uniform(0.0f, 1e5f, 1);
const std::vector<float> kUnit = Uniform(-1.0f, 1.0f, 2);
// Seeded apart from kUnit: with equal seeds both arguments of Atan2 would be the same number, and
// the result would only ever be pi/4 or -3pi/4 instead of covering all four quadrants.
const std::vector<float> kUnit2 = Uniform(-1.0f, 1.0f, 3);
// As exponents of 2 these give results from 0.5 to 2.
const std::vector<float> kSteps = Uniform(-1.0f, 1.0f, 4);
const std::vector<float> kTwos(kInputs, 2.0f);
const std::vector<double> kPhasesD = Uniform(0.0, 1e5, 5);
// exp of these runs from about 6e-6 up to 1, clear of overflow and of denormal results.
const std::vector<double> kExponents = Uniform(-12.0, 0.0, 6);
// Kept from going below zero, because a negative base with the exponent 0.25 gives NaN.
const std::vector<double> kBases = Uniform(0.0, 1.5, 7);
// A power of 0.25 is a fourth root: 0.0625 gives 0.5.
const std::vector<double> kQuarters(kInputs, 0.25);
const std::vector<double> kUnitD = Uniform(-1.0, 1.0, 8);
const std::vector<double> kUnitD2 = Uniform(-1.0, 1.0, 9);

// Each function as the three libraries give it; the C library's through a function pointer, so
// that the compiler cannot fold or vectorise what the portable path cannot either.
#define SONOTOUCH_BENCH_1(name, inputs, libc, portable)                                              \
    void name##Libc(benchmark::State& s) { OneArgument(s, inputs, [](auto x) { return libc(x); }); } \
    BENCHMARK(name##Libc);                                                                           \
    void name##Portable(benchmark::State& s) { OneArgument(s, inputs, [](auto x) { return portable(x); }); } \
    BENCHMARK(name##Portable);
// The order of a and b is the order of the call: base then exponent for Pow, y then x for Atan2.
// The lambdas are needed because pmath's names serve both float and double, and such a name cannot
// be passed as F by itself; the element type of the buffer settles which one is called.
#define SONOTOUCH_BENCH_2(name, a, b, libc, portable)                                                    \
    void name##Libc(benchmark::State& s) { TwoArguments(s, a, b, [](auto x, auto y) { return libc(x, y); }); } \
    BENCHMARK(name##Libc);                                                                               \
    void name##Portable(benchmark::State& s) { TwoArguments(s, a, b, [](auto x, auto y) { return portable(x, y); }); } \
    BENCHMARK(name##Portable);

// std::sin is a set of overloads, and the pointer's declared type picks the float one here and the
// double one for kSin.
float (*const kSinf)(float) = std::sin;
float (*const kCosf)(float) = std::cos;
float (*const kAsinf)(float) = std::asin;
float (*const kAtan2f)(float, float) = std::atan2;
float (*const kPowf)(float, float) = std::pow;
double (*const kSin)(double) = std::sin;
double (*const kExp)(double) = std::exp;
double (*const kPow)(double, double) = std::pow;
double (*const kAtan2)(double, double) = std::atan2;

// Both variants of a line read the same buffer, so their times compare directly.
SONOTOUCH_BENCH_1(Sinf, kPhases, kSinf, pmath::Sin)
SONOTOUCH_BENCH_1(Cosf, kPhases, kCosf, pmath::Cos)
SONOTOUCH_BENCH_1(Asinf, kUnit, kAsinf, pmath::Asin)
SONOTOUCH_BENCH_2(Atan2f, kUnit, kUnit2, kAtan2f, pmath::Atan2)
SONOTOUCH_BENCH_2(Powf, kTwos, kSteps, kPowf, pmath::Pow)
SONOTOUCH_BENCH_1(Sin, kPhasesD, kSin, pmath::Sin)
SONOTOUCH_BENCH_1(Exp, kExponents, kExp, pmath::Exp)
SONOTOUCH_BENCH_2(Pow, kBases, kQuarters, kPow, pmath::Pow)
SONOTOUCH_BENCH_2(Atan2, kUnitD, kUnitD2, kAtan2, pmath::Atan2)

#ifdef SONOTOUCH_BENCH_SLEEF
#define SONOTOUCH_BENCH_SLEEF_1(name, inputs, f)                                             \
    void name##Sleef(benchmark::State& s) { OneArgument(s, inputs, [](auto x) { return f(x); }); } \
    BENCHMARK(name##Sleef);
#define SONOTOUCH_BENCH_SLEEF_2(name, a, b, f)                                                        \
    void name##Sleef(benchmark::State& s) { TwoArguments(s, a, b, [](auto x, auto y) { return f(x, y); }); } \
    BENCHMARK(name##Sleef);
SONOTOUCH_BENCH_SLEEF_1(Sinf, kPhases, Sleef_sinf1_u10purec)
SONOTOUCH_BENCH_SLEEF_1(Cosf, kPhases, Sleef_cosf1_u10purec)
SONOTOUCH_BENCH_SLEEF_1(Asinf, kUnit, Sleef_asinf1_u10purec)
SONOTOUCH_BENCH_SLEEF_2(Atan2f, kUnit, kUnit2, Sleef_atan2f1_u10purec)
SONOTOUCH_BENCH_SLEEF_2(Powf, kTwos, kSteps, Sleef_powf1_u10purec)
SONOTOUCH_BENCH_SLEEF_1(Sin, kPhasesD, Sleef_sind1_u10purec)
SONOTOUCH_BENCH_SLEEF_1(Exp, kExponents, Sleef_expd1_u10purec)
SONOTOUCH_BENCH_SLEEF_2(Pow, kBases, kQuarters, Sleef_powd1_u10purec)
SONOTOUCH_BENCH_SLEEF_2(Atan2, kUnitD, kUnitD2, Sleef_atan2d1_u10purec)
#endif

} // namespace

BENCHMARK_MAIN();
