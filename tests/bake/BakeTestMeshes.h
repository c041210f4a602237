#pragma once

#include "platform/assets/Mesh.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sonotouch::testing {

/// Axis-aligned box of half size `h` about `centre`, wound outward.
inline Mesh Box(glm::vec3 h, glm::vec3 centre = glm::vec3(0.0f)) {
    Mesh m = *Mesh::Primitive(PrimitiveType::Cube);
    for (glm::vec3& v : m.vertices) v = centre + v * 2.0f * h;
    return m;
}

/// Square pyramid: base of side `side` at y = -height/2, apex at y = +height/2 on the y axis.
inline Mesh Pyramid(float side, float height) {
    Mesh m;
    const float s = side / 2, y0 = -height / 2;
    m.vertices = {{0, height / 2, 0}, {s, y0, s}, {s, y0, -s}, {-s, y0, -s}, {-s, y0, s}};
    m.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 4, 3, 1, 3, 2};
    return m;
}

/// Exact signed distance to a box of half size h about the origin.
inline double BoxDistance(glm::dvec3 p, glm::dvec3 h) {
    const glm::dvec3 q = glm::abs(p) - h;
    return glm::length(glm::max(q, 0.0)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
}

/// Exact signed distance to the pyramid of Pyramid(side, height) (after Inigo Quilez's
/// closed form for a unit base at y = 0, which measures only the slanted faces; the base is added here).
inline double PyramidDistance(glm::dvec3 p, double side, double height) {
    p = glm::dvec3(p.x, p.y + height / 2, p.z) / side;
    const double h = height / side;
    if (p.y <= 0.0) {
        // On or below the base plane the nearest point is on the base square.
        const double dx = std::max(std::abs(p.x) - 0.5, 0.0), dz = std::max(std::abs(p.z) - 0.5, 0.0);
        return std::sqrt(dx * dx + p.y * p.y + dz * dz) * side;
    }
    const double m2 = h * h + 0.25;
    p.x = std::abs(p.x);
    p.z = std::abs(p.z);
    if (p.z > p.x) std::swap(p.x, p.z);
    p.x -= 0.5;
    p.z -= 0.5;
    const glm::dvec3 q(p.z, h * p.y - 0.5 * p.x, h * p.x + 0.5 * p.y);
    const double s = std::max(-q.x, 0.0);
    const double t = std::clamp((q.y - 0.5 * p.z) / (m2 + 0.25), 0.0, 1.0);
    const double a = m2 * (q.x + s) * (q.x + s) + q.y * q.y;
    const double b = m2 * (q.x + 0.5 * t) * (q.x + 0.5 * t) + (q.y - m2 * t) * (q.y - m2 * t);
    const double d2 = std::min(q.y, -q.x * m2 - q.y * 0.5) > 0.0 ? 0.0 : std::min(a, b);
    const double sign = std::max(q.z, -p.y) >= 0.0 ? 1.0 : -1.0;
    const double lateral = std::sqrt((d2 + q.z * q.z) / m2) * sign;
    // Inside, the base face may be nearer than the slanted faces the closed form measures.
    return (sign < 0.0 ? std::max(lateral, -p.y) : lateral) * side;
}

} // namespace sonotouch::testing
