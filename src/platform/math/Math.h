#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>

namespace sonotouch {

/// Rotation by angle radians about a unit axis: glm::angleAxis's formula over the portable sine
/// and cosine (PortableMath.h).
glm::quat AngleAxis(float angle, glm::vec3 axis);

/// Shortest rotation taking unit vector from onto unit vector to: glm::rotation's formula (the
/// identity within an epsilon of equal, a half turn about an axis normal to from within one of
/// opposite) over the portable sine and cosine.
glm::quat RotationBetween(glm::vec3 from, glm::vec3 to);

/// Rotation from Euler angles in degrees, applied about z, then x, then y (world axes).
glm::quat EulerDegrees(glm::vec3 degrees);

/// Euler angles in degrees (z, then x, then y order) of a rotation; inverse of EulerDegrees.
glm::vec3 ToEulerDegrees(glm::quat q);

/// Affine matrix translation · rotation · scale.
glm::mat4 Trs(glm::vec3 position, glm::quat rotation, glm::vec3 scale);

/// Applies an affine matrix to a point.
inline glm::vec3 TransformPoint(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

/// Inverse of Trs(position, rotation, scale) without a general 4x4 inversion;
/// a zero scale component maps that axis to 0 instead of dividing by zero.
glm::vec3 InverseTrsPoint(glm::vec3 position, glm::quat rotation, glm::vec3 scale, glm::vec3 p);

/// Bit for bit the same, so that -0 and 0 or two NaNs with other payloads still differ: a kept
/// answer holds only for the very same inputs.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace sonotouch
