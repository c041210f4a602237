/*
 * Measures and checks vertex lists and builds the four primitive meshes. The cube comes from a
 * corner table; sphere, cylinder and capsule each become a profile of (radius, y) points that
 * MakeRevolved turns about y and closes with a cap at both ends. Each call of Mesh::Primitive
 * builds a new mesh. Parsing a type goes through PrimitiveName, so names are spelled in one place
 * for both directions.
 */
#include "platform/assets/Mesh.h"
#include "platform/math/PortableMath.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <limits>

namespace sonotouch {

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    // Starts inside out, so the first vertex sets both corners; without the early return above, an
    // empty mesh would give this inverted box.
    Bounds b{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(std::numeric_limits<float>::lowest())};
    for (const glm::vec3& v : vertices) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return b;
}

std::optional<std::size_t> NonFiniteVertex(const std::vector<glm::vec3>& vertices) {
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const glm::vec3 v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return i;
    }
    return std::nullopt;
}

namespace {

constexpr int kSegments = 24;
constexpr int kRings = 16;

std::shared_ptr<Mesh> MakeCube() {
    auto m = std::make_shared<Mesh>();
    m->name = "cube";
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the side in x, y and z: corner 5 is (0.5, -0.5,
        // 0.5).
        m->vertices.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    }
    // Quads wound counter-clockwise seen from outside.
    const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& q : quads) {
        for (int t : {q[0], q[1], q[2], q[0], q[2], q[3]}) m->triangles.push_back(static_cast<std::uint32_t>(t));
    }
    return m;
}

// A surface of revolution about y: `profile` gives (radius, y) from bottom to top.
std::shared_ptr<Mesh> MakeRevolved(const char* name, const std::vector<glm::vec2>& profile, float bottomY, float topY) {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    const auto rows = static_cast<std::uint32_t>(profile.size());
    for (const glm::vec2& p : profile) {
        for (int s = 0; s < kSegments; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / kSegments;
            // With z negated, growing angles run counter-clockwise seen from above, which makes
            // the (a, b, d) and (a, d, c) triangles below face outward.
            m->vertices.emplace_back(p.x * pmath::Cos(a), p.y, -p.x * pmath::Sin(a));
        }
    }
    const auto seg = static_cast<std::uint32_t>(kSegments);
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        for (std::uint32_t s = 0; s < seg; ++s) {
            const std::uint32_t a = r * seg + s;
            // The last segment wraps to the row's first vertex (23 to 0), so the seam shares
            // vertices and the surface stays closed.
            const std::uint32_t b = r * seg + (s + 1) % seg;
            const std::uint32_t c = a + seg;
            const std::uint32_t d = b + seg;
            m->triangles.insert(m->triangles.end(), {a, b, d, a, d, c});
        }
    }
    // Caps: fans around a centre vertex (a pole for sphere and capsule).
    const auto bottom = static_cast<std::uint32_t>(m->vertices.size());
    m->vertices.emplace_back(0.0f, bottomY, 0.0f);
    const auto top = bottom + 1;
    m->vertices.emplace_back(0.0f, topY, 0.0f);
    for (std::uint32_t s = 0; s < seg; ++s) {
        const std::uint32_t n = (s + 1) % seg;
        // The rim is walked backwards here and forwards for the top, so that one cap faces down
        // and the other up.
        m->triangles.insert(m->triangles.end(), {bottom, n, s});
        const std::uint32_t base = (rows - 1) * seg;
        m->triangles.insert(m->triangles.end(), {top, base + s, base + n});
    }
    return m;
}

std::vector<glm::vec2> ArcProfile(float radius, float yCentre, float fromAngle, float toAngle, int steps) {
    std::vector<glm::vec2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = fromAngle + (toAngle - fromAngle) * static_cast<float>(i) / static_cast<float>(steps);
        out.emplace_back(radius * pmath::Cos(a), yCentre + radius * pmath::Sin(a));
    }
    return out;
}

} // namespace

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    const float h = glm::half_pi<float>();
    switch (type) {
    case PrimitiveType::Cube: return MakeCube();
    case PrimitiveType::Sphere: {
        // The arc's 17 points lose both ends, leaving 15 rows: a row at a pole would be 24
        // coincident vertices, and the caps add the poles as single ones.
        auto p = ArcProfile(0.5f, 0.0f, -h, h, kRings);
        return MakeRevolved("sphere", {p.begin() + 1, p.end() - 1}, -0.5f, 0.5f);
    }
    case PrimitiveType::Cylinder: return MakeRevolved("cylinder", {{0.5f, -1.0f}, {0.5f, 1.0f}}, -1.0f, 1.0f);
    case PrimitiveType::Capsule: {
        auto lower = ArcProfile(0.5f, -0.5f, -h, 0.0f, kRings / 2);
        auto upper = ArcProfile(0.5f, 0.5f, 0.0f, h, kRings / 2);
        std::vector<glm::vec2> p(lower.begin() + 1, lower.end());
        // Both arcs keep their point at radius 0.5 (y -0.5 and 0.5); the band between those two
        // rows is the straight wall.
        p.insert(p.end(), upper.begin(), upper.end() - 1);
        return MakeRevolved("capsule", p, -1.0f, 1.0f);
    }
    }
    return MakeCube();
}

// The match is exact, case included, and `out` is left as it was on failure. A new type has to
// join this list as well as PrimitiveName to be found.
bool ParsePrimitiveType(const std::string& name, PrimitiveType& out) {
    for (PrimitiveType t : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cube}) {
        if (name == PrimitiveName(t)) {
            out = t;
            return true;
        }
    }
    return false;
}

const char* PrimitiveName(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Sphere: return "sphere";
    case PrimitiveType::Capsule: return "capsule";
    case PrimitiveType::Cylinder: return "cylinder";
    case PrimitiveType::Cube: return "cube";
    }
    return "cube";
}

} // namespace sonotouch
