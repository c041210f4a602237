#pragma once

// Floating std::to_chars and std::from_chars where the standard library has them (libstdc++),
// and the same results from {fmt} and fast_float where it lacks them (the libc++ of the wasm
// toolchain): every number in the outputs and every parsed asset value goes through these.

#include <charconv>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define SONOTOUCH_STD_FLOAT_CHARS 1
#else
#define SONOTOUCH_STD_FLOAT_CHARS 0
#endif

namespace sonotouch {

/// The {fmt} and fast_float forms, built in every build so that the native tests hold them
/// to the standard library's results. Same contracts as the std functions they stand in for.
namespace float_chars {
std::to_chars_result ToChars(char* first, char* last, float value);
std::to_chars_result ToChars(char* first, char* last, double value);
std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format);
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format);
std::to_chars_result ToChars(char* first, char* last, float value, std::chars_format format, int precision);
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format format, int precision);
std::from_chars_result FromChars(const char* first, const char* last, float& value,
                                 std::chars_format format = std::chars_format::general);
std::from_chars_result FromChars(const char* first, const char* last, double& value,
                                 std::chars_format format = std::chars_format::general);
/// Parsed as a double: the wasm toolchain's long double is wider, but nothing here needs more.
std::from_chars_result FromChars(const char* first, const char* last, long double& value,
                                 std::chars_format format = std::chars_format::general);
} // namespace float_chars

/// std::to_chars of a float or double (any of its forms).
template <class T, class... Format>
std::to_chars_result FloatToChars(char* first, char* last, T value, Format... format) {
    static_assert(std::is_floating_point_v<T>, "FloatToChars(): integers go to std::to_chars");
#if SONOTOUCH_STD_FLOAT_CHARS
    return std::to_chars(first, last, value, format...);
#else
    return float_chars::ToChars(first, last, value, format...);
#endif
}

/// std::from_chars of a float, double or long double.
template <class T>
std::from_chars_result FloatFromChars(const char* first, const char* last, T& value,
                                      std::chars_format format = std::chars_format::general) {
    static_assert(std::is_floating_point_v<T>, "FloatFromChars(): integers go to std::from_chars");
#if SONOTOUCH_STD_FLOAT_CHARS
    return std::from_chars(first, last, value, format);
#else
    return float_chars::FromChars(first, last, value, format);
#endif
}

} // namespace sonotouch
