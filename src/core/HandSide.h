#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace sonotouch {

/// One of the two tracked hands. Given names, files and traces number them 0 (left) and
/// 1 (right): `m_hands[0]`, `disToShape[1]`; Index() gives that number.
enum class HandSide : int { Left = 0, Right = 1 };
inline constexpr HandSide kLeft = HandSide::Left;
inline constexpr HandSide kRight = HandSide::Right;

/// The hand's number in given names and files: 0 left, 1 right.
constexpr std::size_t Index(HandSide h) { return static_cast<std::size_t>(h); }
/// The same number where a given name or a conversion's answer is an int.
constexpr int Number(HandSide h) { return static_cast<int>(h); }
constexpr HandSide Other(HandSide h) { return h == kLeft ? kRight : kLeft; }
/// The side a number names, as the collider-to-hand conversions answer: 0 left, 1 right;
/// std::logic_error for any other number.
inline HandSide HandSideOf(int number) {
    if (number != 0 && number != 1) throw std::logic_error("HandSideOf(): hand side " + std::to_string(number));
    return static_cast<HandSide>(number);
}

/// A value per hand, indexed by HandSide; the numbers 0 and 1 still index it where a given
/// name or a file column numbers the hands.
template <class T>
struct HandPair : std::array<T, 2> {
    using std::array<T, 2>::operator[];
    constexpr T& operator[](HandSide h) { return std::array<T, 2>::operator[](Index(h)); }
    constexpr const T& operator[](HandSide h) const { return std::array<T, 2>::operator[](Index(h)); }
};

} // namespace sonotouch
