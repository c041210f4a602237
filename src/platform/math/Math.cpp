/*
 * Builds and converts rotations, and composes or undoes translation-rotation-scale transforms.
 * Sines, cosines and arc functions go through pmath, so that they give the same bits on every
 * platform. AngleAxis is the base for EulerDegrees and for the half turn in RotationBetween.
 */
#include "platform/math/Math.h"

#include "platform/math/PortableMath.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace sonotouch {

glm::quat AngleAxis(float angle, glm::vec3 axis) {
    const float half = angle * 0.5f;
    return {pmath::Cos(half), axis * pmath::Sin(half)};
}

glm::quat RotationBetween(glm::vec3 from, glm::vec3 to) {
    const float cosTheta = glm::dot(from, to);
    if (cosTheta >= 1.0f - glm::epsilon<float>()) return {1.0f, 0.0f, 0.0f, 0.0f};
    if (cosTheta < -1.0f + glm::epsilon<float>()) {
        // Opposite: any axis normal to from will do; about +z x from unless from is along z.
        glm::vec3 axis = glm::cross(glm::vec3(0, 0, 1), from);
        if (glm::dot(axis, axis) < glm::epsilon<float>()) axis = glm::cross(glm::vec3(1, 0, 0), from);
        return AngleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    // The cross product has length sin(angle) and s is 2·cos(angle/2), so dividing leaves the
    // sin(angle/2) a unit quaternion needs. For a 90 degree turn s is about 1.414, w 0.707.
    const glm::vec3 axis = glm::cross(from, to);
    const float s = std::sqrt((1.0f + cosTheta) * 2.0f);
    const float invs = 1.0f / s;
    return {s * 0.5f, axis.x * invs, axis.y * invs, axis.z * invs};
}

glm::quat EulerDegrees(glm::vec3 d) {
    const glm::vec3 r = glm::radians(d);
    const glm::quat qx = AngleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = AngleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = AngleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

glm::vec3 ToEulerDegrees(glm::quat q) {
    // Rotation matrix of qy*qx*qz; m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = -m[2][1];
    const float x = pmath::Asin(glm::clamp(sx, -1.0f, 1.0f));
    float y = 0.0f;
    float z = 0.0f;
    if (std::abs(sx) < 0.9999999f) {
        y = pmath::Atan2(m[2][0], m[2][2]);
        z = pmath::Atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold all of the remaining turn into y.
        y = pmath::Atan2(-m[0][2], m[0][0]);
    }
    return glm::degrees(glm::vec3(x, y, z));
}

glm::mat4 Trs(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
    // Scaling the columns, not the rows, makes scale act before rotation.
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::vec3 InverseTrsPoint(glm::vec3 position, glm::quat rotation, glm::vec3 scale, glm::vec3 p) {
    // The conjugate is the inverse only for a unit quaternion.
    const glm::vec3 r = glm::conjugate(rotation) * (p - position);
    auto inv = [](float s) { return s != 0.0f ? 1.0f / s : 0.0f; };
    return {r.x * inv(scale.x), r.y * inv(scale.y), r.z * inv(scale.z)};
}

} // namespace sonotouch
