#include "platform/math/PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <tuple>

namespace sonotouch {
namespace {

// The portable functions' results, bit for bit, on every platform: a change of the library's
// sources, of its build flags (a fused multiply-add) or of a platform's arithmetic shows here.
// Results that are NaN are only checked to be NaN: the sign and payload of a NaN the hardware
// makes differ between x86 and ARM, and no output of ours depends on them.
constexpr std::uint64_t kNaN = ~std::uint64_t{0};

struct Pin32 {
    const char* fn;
    std::uint32_t x;
    std::uint32_t y; // second argument of atan2f and powf
    std::uint64_t expected;
};

struct Pin64 {
    const char* fn;
    std::uint64_t x;
    std::uint64_t y;
    std::uint64_t expected;
};

float FromBits32(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double FromBits64(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

template <class T>
std::uint64_t Bits(T v) {
    if constexpr (sizeof(T) == 4) {
        std::uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    } else {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }
}

float Call32(std::string_view fn, float x, float y) {
    if (fn == "sinf") return pmath::Sin(x);
    if (fn == "cosf") return pmath::Cos(x);
    if (fn == "asinf") return pmath::Asin(x);
    if (fn == "atan2f") return pmath::Atan2(x, y);
    if (fn == "powf") return pmath::Pow(x, y);
    ADD_FAILURE() << "no function " << fn;
    return 0.0f;
}

double Call64(std::string_view fn, double x, double y) {
    if (fn == "sin") return pmath::Sin(x);
    if (fn == "cos") return pmath::Cos(x);
    if (fn == "exp") return pmath::Exp(x);
    if (fn == "pow") return pmath::Pow(x, y);
    if (fn == "atan2") return pmath::Atan2(x, y);
    if (fn == "hypot") return pmath::Hypot(x, y);
    ADD_FAILURE() << "no function " << fn;
    return 0.0;
}

// Inputs: zeros of both signs, tiny and subnormal, the multiples of pi/2 and the tone streams'
// large phases where the argument reduction works hardest (and where its fast path ends,
// 0x4dc90fdb), the largest finite, infinities and NaN; the exponents and roots the volume
// laws and the tone steps use.
constexpr Pin32 kPins32[] = {
        {"sinf", 0x00000000, 0x0, 0x00000000}, // sinf(0) = 0
        {"cosf", 0x00000000, 0x0, 0x3f800000}, // cosf(0) = 1
        {"sinf", 0x80000000, 0x0, 0x80000000}, // sinf(-0) = -0
        {"cosf", 0x80000000, 0x0, 0x3f800000}, // cosf(-0) = 1
        {"sinf", 0x0da24260, 0x0, 0x0da24260}, // sinf(1e-30) = 1e-30
        {"cosf", 0x0da24260, 0x0, 0x3f800000}, // cosf(1e-30) = 1
        {"sinf", 0x00000001, 0x0, 0x00000001}, // sinf(1.40129846e-45) = 1.40129846e-45
        {"cosf", 0x00000001, 0x0, 0x3f800000}, // cosf(1.40129846e-45) = 1
        {"sinf", 0x3f000000, 0x0, 0x3ef57744}, // sinf(0.5) = 0.47942555
        {"cosf", 0x3f000000, 0x0, 0x3f60a940}, // cosf(0.5) = 0.87758255
        {"sinf", 0x3f800000, 0x0, 0x3f576aa4}, // sinf(1) = 0.841470957
        {"cosf", 0x3f800000, 0x0, 0x3f0a5140}, // cosf(1) = 0.540302277
        {"sinf", 0xbf800000, 0x0, 0xbf576aa4}, // sinf(-1) = -0.841470957
        {"cosf", 0xbf800000, 0x0, 0x3f0a5140}, // cosf(-1) = 0.540302277
        {"sinf", 0x3fc90fdb, 0x0, 0x3f800000}, // sinf(1.57079637) = 1
        {"cosf", 0x3fc90fdb, 0x0, 0xb33bbd2e}, // cosf(1.57079637) = -4.37113883e-08
        {"sinf", 0x40490fdb, 0x0, 0xb3bbbd2e}, // sinf(3.14159274) = -8.74227766e-08
        {"cosf", 0x40490fdb, 0x0, 0xbf800000}, // cosf(3.14159274) = -1
        {"sinf", 0x40c90fdb, 0x0, 0x343bbd2e}, // sinf(6.28318548) = 1.74845553e-07
        {"cosf", 0x40c90fdb, 0x0, 0x3f800000}, // cosf(6.28318548) = 1
        {"sinf", 0x42c80000, 0x0, 0xbf01a12e}, // sinf(100) = -0.506365657
        {"cosf", 0x42c80000, 0x0, 0x3f5cc0ee}, // cosf(100) = 0.862318873
        {"sinf", 0x452d2000, 0x0, 0xbf4613b0}, // sinf(2770) = -0.773737907
        {"cosf", 0x452d2000, 0x0, 0x3f222d70}, // cosf(2770) = 0.633505821
        {"sinf", 0xc640e6b6, 0x0, 0x3f344b08}, // sinf(-12345.6777) = 0.704269886
        {"cosf", 0xc640e6b6, 0x0, 0x3f35be20}, // cosf(-12345.6777) = 0.709932327
        {"sinf", 0x481965e9, 0x0, 0x3c022d89}, // sinf(157079.641) = 0.00794542674
        {"cosf", 0x481965e9, 0x0, 0x3f7ffdee}, // cosf(157079.641) = 0.99996841
        {"sinf", 0x4dc84588, 0x0, 0x3f14a3e6}, // sinf(420000000) = 0.580625892
        {"cosf", 0x4dc84588, 0x0, 0x3f506d7a}, // cosf(420000000) = 0.81417048
        {"sinf", 0x4e6e6b28, 0x0, 0x3f0bbc65}, // sinf(1e+09) = 0.545843422
        {"cosf", 0x4e6e6b28, 0x0, 0x3f567fc6}, // cosf(1e+09) = 0.837887168
        {"sinf", 0x60ad78ec, 0x0, 0x3f281569}, // sinf(1.00000002e+20) = 0.656576693
        {"cosf", 0x60ad78ec, 0x0, 0x3f411723}, // cosf(1.00000002e+20) = 0.754259288
        {"sinf", 0x7f7fffff, 0x0, 0xbf0599b3}, // sinf(3.40282347e+38) = -0.521876514
        {"cosf", 0x7f7fffff, 0x0, 0x3f5a5f96}, // cosf(3.40282347e+38) = 0.853021026
        {"sinf", 0x4dc90fdb, 0x0, 0xbf3d5f98}, // sinf(421657440) = -0.739739895
        {"cosf", 0x4dc90fdb, 0x0, 0x3f2c42b6}, // cosf(421657440) = 0.672892928
        {"sinf", 0x4dc90fdc, 0x0, 0xbe7bf669}, // sinf(421657472) = -0.246057168
        {"cosf", 0x4dc90fdc, 0x0, 0x3f78211e}, // cosf(421657472) = 0.969255328
        {"sinf", 0x44490fdb, 0x0, 0x37bbbd2e}, // sinf(804.247742) = 2.23802308e-05
        {"cosf", 0x44490fdb, 0x0, 0x3f800000}, // cosf(804.247742) = 1
        {"sinf", 0x47cde32d, 0x0, 0x3f79e0cd}, // sinf(105414.352) = 0.976086438
        {"cosf", 0x47cde32d, 0x0, 0x3e5e999b}, // cosf(105414.352) = 0.217382833
        {"sinf", 0x7f800000, 0x0, kNaN}, // sinf(inf) = NaN
        {"cosf", 0x7f800000, 0x0, kNaN}, // cosf(inf) = NaN
        {"sinf", 0xff800000, 0x0, kNaN}, // sinf(-inf) = NaN
        {"cosf", 0xff800000, 0x0, kNaN}, // cosf(-inf) = NaN
        {"sinf", 0x7fc00000, 0x0, kNaN}, // sinf(NaN) = NaN
        {"cosf", 0x7fc00000, 0x0, kNaN}, // cosf(NaN) = NaN
        {"asinf", 0x00000000, 0x0, 0x00000000}, // asinf(0) = 0
        {"asinf", 0x80000000, 0x0, 0x80000000}, // asinf(-0) = -0
        {"asinf", 0x0da24260, 0x0, 0x0da24260}, // asinf(1e-30) = 1e-30
        {"asinf", 0x3f000000, 0x0, 0x3f060a92}, // asinf(0.5) = 0.52359879
        {"asinf", 0xbf000000, 0x0, 0xbf060a92}, // asinf(-0.5) = -0.52359879
        {"asinf", 0x3f3504f3, 0x0, 0x3f490fda}, // asinf(0.707106769) = 0.785398126
        {"asinf", 0x3f7ffffe, 0x0, 0x3fc8ffdb}, // asinf(0.999999881) = 1.57030809
        {"asinf", 0x3f800000, 0x0, 0x3fc90fdb}, // asinf(1) = 1.57079637
        {"asinf", 0xbf800000, 0x0, 0xbfc90fdb}, // asinf(-1) = -1.57079637
        {"asinf", 0x3dcccccd, 0x0, 0x3dcd2494}, // asinf(0.100000001) = 0.100167423
        {"asinf", 0x3f800001, 0x0, kNaN}, // asinf(1.00000012) = NaN
        {"asinf", 0xc0000000, 0x0, kNaN}, // asinf(-2) = NaN
        {"asinf", 0x7fc00000, 0x0, kNaN}, // asinf(NaN) = NaN
        {"atan2f", 0x00000000, 0x00000000, 0x00000000}, // atan2f(0, 0) = 0
        {"atan2f", 0x80000000, 0x00000000, 0x80000000}, // atan2f(-0, 0) = -0
        {"atan2f", 0x00000000, 0x80000000, 0x40490fdb}, // atan2f(0, -0) = 3.14159274
        {"atan2f", 0x80000000, 0x80000000, 0xc0490fdb}, // atan2f(-0, -0) = -3.14159274
        {"atan2f", 0x3f800000, 0x00000000, 0x3fc90fdb}, // atan2f(1, 0) = 1.57079637
        {"atan2f", 0x00000000, 0xbf800000, 0x40490fdb}, // atan2f(0, -1) = 3.14159274
        {"atan2f", 0x80000000, 0xbf800000, 0xc0490fdb}, // atan2f(-0, -1) = -3.14159274
        {"atan2f", 0x3f800000, 0x3f800000, 0x3f490fdb}, // atan2f(1, 1) = 0.785398185
        {"atan2f", 0x0da24260, 0x3f800000, 0x0da24260}, // atan2f(1e-30, 1) = 1e-30
        {"atan2f", 0x3f800000, 0x0da24260, 0x3fc90fdb}, // atan2f(1, 1e-30) = 1.57079637
        {"atan2f", 0x40400000, 0xc0800000, 0x401fe0bc}, // atan2f(3, -4) = 2.4980917
        {"atan2f", 0xbe800000, 0x3f400000, 0xbea4bc7d}, // atan2f(-0.25, 0.75) = -0.321750551
        {"atan2f", 0x3f19999a, 0xbf4ccccd, 0x401fe0bc}, // atan2f(0.600000024, -0.800000012) = 2.4980917
        {"atan2f", 0x7149f2ca, 0x0da24260, 0x3fc90fdb}, // atan2f(1.00000002e+30, 1e-30) = 1.57079637
        {"atan2f", 0x7f800000, 0x7f800000, 0x3f490fdb}, // atan2f(inf, inf) = 0.785398185
        {"atan2f", 0xff800000, 0x3f800000, 0xbfc90fda}, // atan2f(-inf, 1) = -1.57079625
        {"atan2f", 0x3f800000, 0xff800000, 0x40490fdb}, // atan2f(1, -inf) = 3.14159274
        {"atan2f", 0x7fc00000, 0x3f800000, kNaN}, // atan2f(NaN, 1) = NaN
        {"atan2f", 0x3f800000, 0x7fc00000, kNaN}, // atan2f(1, NaN) = NaN
        {"powf", 0x40000000, 0x00000000, 0x3f800000}, // powf(2, 0) = 1
        {"powf", 0x40000000, 0x3f800000, 0x40000000}, // powf(2, 1) = 2
        {"powf", 0x40000000, 0xbf800000, 0x3f000000}, // powf(2, -1) = 0.5
        {"powf", 0x40000000, 0xbf400000, 0x3f1837f0}, // powf(2, -0.75) = 0.594603539
        {"powf", 0x40000000, 0xbf400000, 0x3f1837f0}, // powf(2, -0.75) = 0.594603539
        {"powf", 0x40000000, 0xbf000000, 0x3f3504f3}, // powf(2, -0.5) = 0.707106769
        {"powf", 0x40000000, 0x3ed55555, 0x3faadc08}, // powf(2, 0.416666657) = 1.33483982
        {"powf", 0x40000000, 0x3e800000, 0x3f9837f0}, // powf(2, 0.25) = 1.18920708
        {"powf", 0x40000000, 0x43000000, 0x7f800000}, // powf(2, 128) = inf
        {"powf", 0x40000000, 0xc3160000, 0x00000000}, // powf(2, -150) = 0
        {"powf", 0x00000000, 0x00000000, 0x3f800000}, // powf(0, 0) = 1
        {"powf", 0x3f000000, 0x3e800000, 0x3f5744fd}, // powf(0.5, 0.25) = 0.840896428
        {"powf", 0x41200000, 0xc0400000, 0x3a83126f}, // powf(10, -3) = 0.00100000005
        {"powf", 0xc1000000, 0x3eaaaaab, kNaN}, // powf(-8, 0.333333343) = NaN
        {"powf", 0x7fc00000, 0x00000000, 0x3f800000}, // powf(NaN, 0) = 1
        {"powf", 0x3f800000, 0x7fc00000, 0x3f800000}, // powf(1, NaN) = 1
        {"powf", 0xc0000000, 0x40400000, 0xc1000000}, // powf(-2, 3) = -8
        {"powf", 0x7f800000, 0xbf800000, 0x00000000}, // powf(inf, -1) = 0
};

constexpr Pin64 kPins64[] = {
        {"sin", 0x0000000000000000, 0x0, 0x0000000000000000}, // sin(0) = 0
        {"cos", 0x0000000000000000, 0x0, 0x3ff0000000000000}, // cos(0) = 1
        {"sin", 0x8000000000000000, 0x0, 0x8000000000000000}, // sin(-0) = -0
        {"cos", 0x8000000000000000, 0x0, 0x3ff0000000000000}, // cos(-0) = 1
        {"sin", 0x01a56e1fc2f8f359, 0x0, 0x01a56e1fc2f8f359}, // sin(1e-300) = 1e-300
        {"cos", 0x01a56e1fc2f8f359, 0x0, 0x3ff0000000000000}, // cos(1e-300) = 1
        {"sin", 0x0000000000000001, 0x0, 0x0000000000000001}, // sin(4.94065646e-324) = 4.94065646e-324
        {"cos", 0x0000000000000001, 0x0, 0x3ff0000000000000}, // cos(4.94065646e-324) = 1
        {"sin", 0x3fe0000000000000, 0x0, 0x3fdeaee8744b05f0}, // sin(0.5) = 0.479425539
        {"cos", 0x3fe0000000000000, 0x0, 0x3fec1528065b7d50}, // cos(0.5) = 0.877582562
        {"sin", 0x3ff0000000000000, 0x0, 0x3feaed548f090cee}, // sin(1) = 0.841470985
        {"cos", 0x3ff0000000000000, 0x0, 0x3fe14a280fb5068c}, // cos(1) = 0.540302306
        {"sin", 0xbff0000000000000, 0x0, 0xbfeaed548f090cee}, // sin(-1) = -0.841470985
        {"cos", 0xbff0000000000000, 0x0, 0x3fe14a280fb5068c}, // cos(-1) = 0.540302306
        {"sin", 0x3ff921fb54442d18, 0x0, 0x3ff0000000000000}, // sin(1.57079633) = 1
        {"cos", 0x3ff921fb54442d18, 0x0, 0x3c91a62633145c07}, // cos(1.57079633) = 6.123234e-17
        {"sin", 0x400921fb54442d18, 0x0, 0x3ca1a62633145c07}, // sin(3.14159265) = 1.2246468e-16
        {"cos", 0x400921fb54442d18, 0x0, 0xbff0000000000000}, // cos(3.14159265) = -1
        {"sin", 0x401921fb54442d18, 0x0, 0xbcb1a62633145c07}, // sin(6.28318531) = -2.4492936e-16
        {"cos", 0x401921fb54442d18, 0x0, 0x3ff0000000000000}, // cos(6.28318531) = 1
        {"sin", 0x4137f7ec53a8d491, 0x0, 0xbddeacd7c60e9693}, // sin(1570796.33) = -1.11595609e-10
        {"cos", 0x4137f7ec53a8d491, 0x0, 0x3ff0000000000000}, // cos(1570796.33) = 1
        {"sin", 0x40882f33f0d77b2d, 0x0, 0x3fec0c63f9323680}, // sin(773.900362) = 0.876512515
        {"cos", 0x40882f33f0d77b2d, 0x0, 0x3fdeceea2b4f22e6}, // cos(773.900362) = 0.481379072
        {"sin", 0x4480f0cf064dd592, 0x0, 0xbfeb453ab76bf397}, // sin(1e+22) = -0.85220085
        {"cos", 0x4480f0cf064dd592, 0x0, 0x3fe0be2cef01c8f4}, // cos(1e+22) = 0.523214785
        {"sin", 0x7e37e43c8800759c, 0x0, 0xbfea2c16b010e385}, // sin(1e+300) = -0.817881912
        {"cos", 0x7e37e43c8800759c, 0x0, 0xbfe2699022adc4c1}, // cos(1e+300) = -0.575386112
        {"sin", 0xfe37e43c8800759c, 0x0, 0x3fea2c16b010e385}, // sin(-1e+300) = 0.817881912
        {"cos", 0xfe37e43c8800759c, 0x0, 0xbfe2699022adc4c1}, // cos(-1e+300) = -0.575386112
        {"sin", 0x7ff0000000000000, 0x0, kNaN}, // sin(inf) = NaN
        {"cos", 0x7ff0000000000000, 0x0, kNaN}, // cos(inf) = NaN
        {"sin", 0x7ff8000000000000, 0x0, kNaN}, // sin(NaN) = NaN
        {"cos", 0x7ff8000000000000, 0x0, kNaN}, // cos(NaN) = NaN
        {"sin", 0x413921fb54442d18, 0x0, 0xbdd1a62633145c07}, // sin(1647099.33) = -6.42067621e-11
        {"cos", 0x413921fb54442d18, 0x0, 0x3ff0000000000000}, // cos(1647099.33) = 1
        {"sin", 0x40f9bc659999999a, 0x0, 0x3fef394ec6602d96}, // sin(105414.35) = 0.975745571
        {"cos", 0x40f9bc659999999a, 0x0, 0x3fcc052ae3ad894f}, // cos(105414.35) = 0.218907701
        {"exp", 0x0000000000000000, 0x0, 0x3ff0000000000000}, // exp(0) = 1
        {"exp", 0x8000000000000000, 0x0, 0x3ff0000000000000}, // exp(-0) = 1
        {"exp", 0x3ff0000000000000, 0x0, 0x4005bf0a8b145769}, // exp(1) = 2.71828183
        {"exp", 0xbff0000000000000, 0x0, 0x3fd78b56362cef38}, // exp(-1) = 0.367879441
        {"exp", 0xc008000000000000, 0x0, 0x3fa97db0ccceb0af}, // exp(-3) = 0.0497870684
        {"exp", 0xbfc5555555555555, 0x0, 0x3feb1660d7a223b1}, // exp(-0.166666667) = 0.846481725
        {"exp", 0xc014000000000000, 0x0, 0x3f7b993fe00d5376}, // exp(-5) = 0.006737947
        {"exp", 0x40862e3d70a3d70a, 0x0, 0x7fefe9ce5c4c52b4}, // exp(709.78) = 1.79282279e+308
        {"exp", 0x4086300000000000, 0x0, 0x7ff0000000000000}, // exp(710) = inf
        {"exp", 0xc087490a3d70a3d7, 0x0, 0x0000000000000001}, // exp(-745.13) = 4.94065646e-324
        {"exp", 0xc087500000000000, 0x0, 0x0000000000000000}, // exp(-746) = 0
        {"exp", 0x01a56e1fc2f8f359, 0x0, 0x3ff0000000000000}, // exp(1e-300) = 1
        {"exp", 0xbfcf7ced916872b0, 0x0, 0x3fe90581c2024161}, // exp(-0.246) = 0.781922225
        {"exp", 0x7ff0000000000000, 0x0, 0x7ff0000000000000}, // exp(inf) = inf
        {"exp", 0xfff0000000000000, 0x0, 0x0000000000000000}, // exp(-inf) = 0
        {"exp", 0x7ff8000000000000, 0x0, kNaN}, // exp(NaN) = NaN
        {"pow", 0x0000000000000000, 0x3fd0000000000000, 0x0000000000000000}, // pow(0, 0.25) = 0
        {"pow", 0x3ff0000000000000, 0x3fd0000000000000, 0x3ff0000000000000}, // pow(1, 0.25) = 1
        {"pow", 0x4000000000000000, 0x3fd0000000000000, 0x3ff306fe0a31b715}, // pow(2, 0.25) = 1.18920712
        {"pow", 0x3f8930be0ded288d, 0x3fd0000000000000, 0x3fd550464a955c9f}, // pow(0.0123, 0.25) = 0.333024571
        {"pow", 0x01a56e1fc2f8f359, 0x3fd0000000000000, 0x305cf2b1970e7258}, // pow(1e-300, 0.25) = 1e-75
        {"pow", 0x7e37e43c8800759c, 0x3fd0000000000000, 0x4f81afd6ec0e1411}, // pow(1e+300, 0.25) = 1e+75
        {"pow", 0x0000000000000000, 0x0000000000000000, 0x3ff0000000000000}, // pow(0, 0) = 1
        {"pow", 0xc020000000000000, 0x3fd5555555555555, kNaN}, // pow(-8, 0.333333333) = NaN
        {"pow", 0x4000000000000000, 0x4090000000000000, 0x7ff0000000000000}, // pow(2, 1024) = inf
        {"pow", 0x4000000000000000, 0xc090cc0000000000, 0x0000000000000000}, // pow(2, -1075) = 0
        {"pow", 0x3ff790e020000000, 0x3fd0000000000000, 0x3ff1a05501c8733d}, // pow(1.47286999, 0.25) = 1.10164357
        {"pow", 0x4024000000000000, 0xc008000000000000, 0x3f50624dd2f1a9fc}, // pow(10, -3) = 0.001
        {"pow", 0x7ff8000000000000, 0x0000000000000000, 0x3ff0000000000000}, // pow(NaN, 0) = 1
        {"pow", 0x3ff0000000000000, 0x7ff8000000000000, 0x3ff0000000000000}, // pow(1, NaN) = 1
        {"pow", 0xbff0000000000000, 0x3fd0000000000000, kNaN}, // pow(-1, 0.25) = NaN
        {"pow", 0x7ff0000000000000, 0x3fd0000000000000, 0x7ff0000000000000}, // pow(inf, 0.25) = inf
        {"atan2", 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}, // atan2(0, 0) = 0
        {"atan2", 0x8000000000000000, 0x0000000000000000, 0x8000000000000000}, // atan2(-0, 0) = -0
        {"atan2", 0x0000000000000000, 0x8000000000000000, 0x400921fb54442d18}, // atan2(0, -0) = 3.14159265
        {"atan2", 0x8000000000000000, 0x8000000000000000, 0xc00921fb54442d18}, // atan2(-0, -0) = -3.14159265
        {"atan2", 0x3ff0000000000000, 0x0000000000000000, 0x3ff921fb54442d18}, // atan2(1, 0) = 1.57079633
        {"atan2", 0x0000000000000000, 0xbff0000000000000, 0x400921fb54442d18}, // atan2(0, -1) = 3.14159265
        {"atan2", 0x8000000000000000, 0xbff0000000000000, 0xc00921fb54442d18}, // atan2(-0, -1) = -3.14159265
        {"atan2", 0x3ff0000000000000, 0x3ff0000000000000, 0x3fe921fb54442d18}, // atan2(1, 1) = 0.785398163
        {"atan2", 0x01a56e1fc2f8f359, 0x3ff0000000000000, 0x01a56e1fc2f8f359}, // atan2(1e-300, 1) = 1e-300
        {"atan2", 0x4008000000000000, 0xc010000000000000, 0x4003fc176b7a8560}, // atan2(3, -4) = 2.49809154
        {"atan2", 0x3fe3333333333333, 0xbfe999999999999a, 0x4003fc176b7a8560}, // atan2(0.6, -0.8) = 2.49809154
        {"atan2", 0xbddb7cdfd9d7bdbb, 0xbff0000000000000, 0xc00921fb5440bd7c}, // atan2(-1e-10, -1) = -3.14159265
        {"atan2", 0x7ff0000000000000, 0x7ff0000000000000, 0x3fe921fb54442d18}, // atan2(inf, inf) = 0.785398163
        {"atan2", 0x7ff8000000000000, 0x3ff0000000000000, kNaN}, // atan2(NaN, 1) = NaN
        {"hypot", 0x4008000000000000, 0x4010000000000000, 0x4014000000000000}, // hypot(3, 4) = 5
        {"hypot", 0x0000000000000000, 0x0000000000000000, 0x0000000000000000}, // hypot(0, 0) = 0
        {"hypot", 0x8000000000000000, 0x0000000000000000, 0x0000000000000000}, // hypot(-0, 0) = 0
        {"hypot", 0x01a56e1fc2f8f359, 0x01a56e1fc2f8f359, 0x01ae4e8d12762225}, // hypot(1e-300, 1e-300) = 1.41421356e-300
        {"hypot", 0x7e37e43c8800759c, 0x7e37e43c8800759c, 0x7e40e4d50f99b211}, // hypot(1e+300, 1e+300) = 1.41421356e+300
        {"hypot", 0x3ff0000000000000, 0x3bc79ca10c924223, 0x3ff0000000000000}, // hypot(1, 1e-20) = 1
        {"hypot", 0x3fd3333333333333, 0x3fd999999999999a, 0x3fe0000000000000}, // hypot(0.3, 0.4) = 0.5
        {"hypot", 0x7ff0000000000000, 0x7ff8000000000000, 0x7ff0000000000000}, // hypot(inf, NaN) = inf
        {"hypot", 0x7ff8000000000000, 0x3ff0000000000000, kNaN}, // hypot(NaN, 1) = NaN
};

template <class T>
void ExpectPinned(const char* fn, T got, std::uint64_t expected) {
    SCOPED_TRACE(fn);
    if (expected == kNaN) {
        EXPECT_TRUE(std::isnan(got)) << got;
    } else {
        EXPECT_EQ(Bits(got), expected) << std::hexfloat << got;
    }
}

TEST(PortableMathTest, FloatFunctionsGiveThePinnedBits) {
    for (const Pin32& c : kPins32) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << ", " << c.y);
        ExpectPinned(c.fn, Call32(c.fn, FromBits32(c.x), FromBits32(c.y)), c.expected);
    }
}

TEST(PortableMathTest, DoubleFunctionsGiveThePinnedBits) {
    for (const Pin64& c : kPins64) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << ", " << c.y);
        ExpectPinned(c.fn, Call64(c.fn, FromBits64(c.x), FromBits64(c.y)), c.expected);
    }
}

// Sin(float) is musl's sinf inlined: every 97th float of either sign and every float near the
// ends of its ranges (pi/4, 3pi/4 ... 9pi/4, the end of the medium reduction) give the library's bits.
TEST(PortableMathTest, InlinedSineMatchesTheLibrarysBitForBit) {
    std::uint64_t mismatches = 0;
    auto check = [&](std::uint32_t u) {
        for (const float x : {FromBits32(u), -FromBits32(u)}) {
            const float got = pmath::Sin(x);
            const float expected = sonotouch_pm_sinf(x);
            if (!(Bits(got) == Bits(expected) || (std::isnan(got) && std::isnan(expected)))) {
                if (++mismatches <= 5) ADD_FAILURE() << std::hexfloat << x << ": " << got << " instead of " << expected;
            }
        }
    };
    for (std::uint64_t u = 0; u <= 0x7fffffffu; u += 97u) check(static_cast<std::uint32_t>(u));
    for (const std::uint32_t edge : {0x39800000u, 0x3f490fdau, 0x4016cbe3u, 0x407b53d1u, 0x40afeddfu, 0x40e231d5u, 0x4dc90fdbu, 0x7f800000u}) {
        for (std::uint32_t u = edge - 4096u; u <= edge + 4096u; ++u) check(u);
    }
    EXPECT_EQ(mismatches, 0u);
}

// Accuracy against the long-double functions (64-bit significands: a reference far finer than
// a float's or a double's last place) over sweeps of each function's domain: within one ulp,
// atan2 and atan2f (fdlibm's: the quotient y / x is rounded before its arc tangent) within two.
template <class T>
long double UlpError(T got, long double exact) {
    int e = 0;
    std::frexp(exact, &e);
    constexpr int kDigits = std::numeric_limits<T>::digits;
    const int minExp = std::numeric_limits<T>::min_exponent;
    const long double ulp = std::ldexp(1.0L, std::max(e, minExp) - kDigits);
    return std::fabs(static_cast<long double>(got) - exact) / ulp;
}

struct Sweep {
    long double worst = 0;
    long double worstAt = 0;
    template <class T>
    void Add(T got, long double exact, long double at) {
        if (std::isnan(exact) || std::isinf(exact) || std::fabs(exact) > std::numeric_limits<T>::max()) return;
        const long double err = UlpError(got, exact);
        if (err > worst) {
            worst = err;
            worstAt = at;
        }
    }
};

TEST(PortableMathTest, FloatFunctionsAreWithinTheirUlpBounds) {
    Sweep sinf, cosf, asinf, atan2f, powf;
    // Every 1021st float from 0 to the largest finite, of both signs: all the reduction's paths.
    for (std::uint32_t u = 0; u < 0x7f800000u; u += 1021u) {
        for (const float x : {FromBits32(u), -FromBits32(u)}) {
            const auto lx = static_cast<long double>(x);
            sinf.Add(pmath::Sin(x), std::sin(lx), lx);
            cosf.Add(pmath::Cos(x), std::cos(lx), lx);
            if (std::fabs(x) <= 1.0f) asinf.Add(pmath::Asin(x), std::asin(lx), lx);
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> base(0.0f, 100.0f);
    std::uniform_real_distribution<float> power(-8.0f, 8.0f);
    for (int i = 0; i < 200000; ++i) {
        const float y = unit(random) * std::exp2(power(random));
        const float x = unit(random) * std::exp2(power(random));
        atan2f.Add(pmath::Atan2(y, x), std::atan2(static_cast<long double>(y), static_cast<long double>(x)), y);
        const float b = base(random);
        const float p = power(random);
        powf.Add(pmath::Pow(b, p), std::pow(static_cast<long double>(b), static_cast<long double>(p)), b);
    }
    for (const auto& [name, sweep, bound] : {std::tuple{"sinf", sinf, 1.0L}, {"cosf", cosf, 1.0L}, {"asinf", asinf, 1.0L},
                                             {"atan2f", atan2f, 2.0L}, {"powf", powf, 1.0L}}) {
        SCOPED_TRACE(name);
        EXPECT_LT(sweep.worst, bound) << "at " << static_cast<double>(sweep.worstAt);
        RecordProperty(std::string(name) + "_max_ulp", std::to_string(static_cast<double>(sweep.worst)));
    }
}

TEST(PortableMathTest, DoubleFunctionsAreWithinTheirUlpBounds) {
    Sweep sin, cos, exp, pow, atan2, hypot;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> power(-20.0, 20.0);
    for (int i = 0; i < 200000; ++i) {
        // Phases up to a million radians (a tone's ten minutes), and some far beyond.
        const double x = i % 10 == 0 ? unit(random) * 1e300 : unit(random) * std::exp2(power(random));
        const auto lx = static_cast<long double>(x);
        sin.Add(pmath::Sin(x), std::sin(lx), lx);
        cos.Add(pmath::Cos(x), std::cos(lx), lx);
        const double e = unit(random) * 700.0;
        exp.Add(pmath::Exp(e), std::exp(static_cast<long double>(e)), e);
        const double b = std::fabs(unit(random)) * std::exp2(power(random));
        const double p = unit(random) * 4.0;
        pow.Add(pmath::Pow(b, p), std::pow(static_cast<long double>(b), static_cast<long double>(p)), b);
        const double y = unit(random) * std::exp2(power(random));
        const double z = unit(random) * std::exp2(power(random));
        atan2.Add(pmath::Atan2(y, z), std::atan2(static_cast<long double>(y), static_cast<long double>(z)), y);
        hypot.Add(pmath::Hypot(y, z), std::hypot(static_cast<long double>(y), static_cast<long double>(z)), y);
    }
    for (const auto& [name, sweep, bound] : {std::tuple{"sin", sin, 1.0L}, {"cos", cos, 1.0L}, {"exp", exp, 1.0L},
                                             {"pow", pow, 1.0L}, {"atan2", atan2, 2.0L}, {"hypot", hypot, 1.0L}}) {
        SCOPED_TRACE(name);
        EXPECT_LT(sweep.worst, bound) << "at " << static_cast<double>(sweep.worstAt);
        RecordProperty(std::string(name) + "_max_ulp", std::to_string(static_cast<double>(sweep.worst)));
    }
}

} // namespace
} // namespace sonotouch
