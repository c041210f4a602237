/*
 * Builds triangle meshes from vertex and index lists and turns them into OBJ text. The builders
 * add vertices in a fixed order and then compute face indices from that order, so the two halves
 * of a builder must change together. Faces run counter-clockwise seen from outside. Simple solids
 * are either used alone or joined by Append, which leaves overlaps in place, while the hammer is
 * stitched as a single surface. The animal is assembled from such solids and shifted into a common
 * centred frame at the end.
 */
#include "Shapes.h"

#include "platform/math/PortableMath.h"
#include "runtime/output/DecimalText.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace sonotouch::shapes {
namespace {

constexpr int kObjDecimals = 6;

// Splits along the a-c diagonal. The corners must go round the face counter-clockwise seen from
// outside, or both triangles face inward.
void Quad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
}

std::uint32_t Add(Mesh& m, glm::vec3 p) {
    m.vertices.push_back(p);
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// Hammer dimensions, metres: a 16 x 5 x 5 cm head on a 3 x 25 x 3 cm handle, 30 cm tall.
constexpr float kHeadHalfX = 0.08f, kHeadHalfZ = 0.025f, kHeadBottom = 0.10f, kTop = 0.15f;
constexpr float kHandleHalf = 0.015f, kBottom = -0.15f;

} // namespace

// The base is read before the vertices go in, so part indices shift past the old ones: with 8
// vertices present, 0 1 2 becomes 8 9 10. The two meshes must be different objects.
void Append(Mesh& into, const Mesh& part) {
    const auto base = static_cast<std::uint32_t>(into.vertices.size());
    into.vertices.insert(into.vertices.end(), part.vertices.begin(), part.vertices.end());
    for (std::uint32_t t : part.triangles) into.triangles.push_back(base + t);
}

void Translate(Mesh& m, glm::vec3 offset) {
    for (glm::vec3& v : m.vertices) v += offset;
}

Mesh Box(glm::vec3 lo, glm::vec3 hi) {
    Mesh m = *Mesh::Primitive(PrimitiveType::Cube);
    // The primitive spans -0.5 to 0.5, so v + 0.5 runs from 0 to 1 between the corners. lo must be
    // below hi on each axis, or the winding can flip.
    for (glm::vec3& v : m.vertices) v = lo + (v + 0.5f) * (hi - lo);
    return m;
}

Mesh Ellipsoid(glm::vec3 centre, glm::vec3 r, int segments, int rings) {
    Mesh m;
    const auto seg = static_cast<std::uint32_t>(segments);
    // Layout: bottom pole at 0, ring row r from 1 + r * segments, top pole last. With 32 segments
    // and 16 rings the top is 481. Needs at least 2 rings and 3 segments.
    const std::uint32_t bottom = Add(m, centre + glm::vec3(0, -r.y, 0));
    for (int ring = 1; ring < rings; ++ring) {
        const float phi = -glm::half_pi<float>() + glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        for (int s = 0; s < segments; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            // The minus on z makes s run counter-clockwise seen from above, which the face orders
            // below rely on.
            Add(m, centre + r * glm::vec3(pmath::Cos(phi) * pmath::Cos(a), pmath::Sin(phi), -pmath::Cos(phi) * pmath::Sin(a)));
        }
    }
    const std::uint32_t top = Add(m, centre + glm::vec3(0, r.y, 0));
    const auto rows = static_cast<std::uint32_t>(rings - 1);
    for (std::uint32_t s = 0; s < seg; ++s) {
        // The last column joins back to column 0, so no seam vertices are duplicated.
        const std::uint32_t n = (s + 1) % seg;
        m.triangles.insert(m.triangles.end(), {bottom, 1 + n, 1 + s});
        for (std::uint32_t row = 0; row + 1 < rows; ++row) {
            const std::uint32_t a = 1 + row * seg + s, b = 1 + row * seg + n;
            Quad(m, a, b, b + seg, a + seg);
        }
        const std::uint32_t last = 1 + (rows - 1) * seg;
        m.triangles.insert(m.triangles.end(), {top, last + s, last + n});
    }
    return m;
}

Mesh Frustum(glm::vec3 p0, float r0, glm::vec3 p1, float r1, int segments) {
    Mesh m;
    const glm::vec3 axis = glm::normalize(p1 - p0);
    // The cross product shrinks to zero when helper and axis are parallel, so a nearly vertical
    // axis, such as a leg's, takes x instead of y.
    const glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(helper, axis));
    const glm::vec3 w = glm::cross(axis, u); // (u, w, axis) right-handed
    const auto seg = static_cast<std::uint32_t>(segments);
    for (float r : {r0, r1}) {
        if (r <= 0.0f) continue;
        const glm::vec3 c = r == r0 ? p0 : p1;
        for (int s = 0; s < segments; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            Add(m, c + r * (pmath::Cos(a) * u + pmath::Sin(a) * w));
        }
    }
    // The centres follow the rings. A 16-segment frustum has rings at 0 and 16 and centres at 32
    // and 33; a 4-segment cone has one ring at 0, its base centre at 4 and its apex at 5.
    const std::uint32_t c0 = Add(m, p0);
    const bool cone = r1 <= 0.0f;
    const std::uint32_t c1 = cone ? c0 : Add(m, p1);
    const std::uint32_t apex = cone ? Add(m, p1) : 0;
    for (std::uint32_t s = 0; s < seg; ++s) {
        const std::uint32_t n = (s + 1) % seg;
        m.triangles.insert(m.triangles.end(), {c0, n, s}); // base cap faces -axis
        if (cone) {
            m.triangles.insert(m.triangles.end(), {s, n, apex});
        } else {
            Quad(m, s, n, seg + n, seg + s);
            m.triangles.insert(m.triangles.end(), {c1, seg + s, seg + n});
        }
    }
    return m;
}

Mesh Pyramid(float side, float height) {
    Mesh m;
    const float s = side / 2, y0 = -height / 2;
    m.vertices = {{0, height / 2, 0}, {s, y0, s}, {s, y0, -s}, {-s, y0, -s}, {-s, y0, s}};
    // Four sides, then two base triangles. The corner file is written straight from the vertex
    // list, so reordering the vertices changes that file too.
    m.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 4, 3, 1, 3, 2};
    return m;
}

Mesh HammerHead() { return Box({-kHeadHalfX, kHeadBottom, -kHeadHalfZ}, {kHeadHalfX, kTop, kHeadHalfZ}); }

// Its top meets the head's bottom at kHeadBottom, so the two boxes touch without overlapping.
Mesh HammerHandle() { return Box({-kHandleHalf, kBottom, -kHandleHalf}, {kHandleHalf, kHeadBottom, kHandleHalf}); }

Mesh Hammer() {
    // One closed surface: the head's bottom face is a ring around the handle's top.
    Mesh m;
    const float hx = kHeadHalfX, hz = kHeadHalfZ, h = kHandleHalf;
    // Rings counter-clockwise seen from above: (-x,+z), (+x,+z), (+x,-z), (-x,-z).
    const glm::vec2 outer[4] = {{-hx, hz}, {hx, hz}, {hx, -hz}, {-hx, -hz}};
    const glm::vec2 inner[4] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    std::uint32_t top[4], low[4], neck[4], foot[4];
    // Each pass adds one corner of all four rings, so side i can join corner i to corner n on any
    // two of them.
    for (int i = 0; i < 4; ++i) {
        top[i] = Add(m, {outer[i].x, kTop, outer[i].y});
        low[i] = Add(m, {outer[i].x, kHeadBottom, outer[i].y});
        neck[i] = Add(m, {inner[i].x, kHeadBottom, inner[i].y});
        foot[i] = Add(m, {inner[i].x, kBottom, inner[i].y});
    }
    Quad(m, top[0], top[1], top[2], top[3]);
    for (int i = 0; i < 4; ++i) {
        const int n = (i + 1) % 4;
        Quad(m, low[i], low[n], top[n], top[i]);       // head sides
        Quad(m, low[n], low[i], neck[i], neck[n]);     // head bottom ring, facing -y
        Quad(m, foot[i], foot[n], neck[n], neck[i]);   // handle sides
    }
    // Taken in reverse so that the underside faces down.
    Quad(m, foot[3], foot[2], foot[1], foot[0]);
    return m;
}

Animal MakeAnimal() {
    // A dog standing along +x, metres.
    constexpr int kRound = 16;
    Animal a;
    Append(a.whole, Ellipsoid({0.0f, 0.03f, 0.0f}, {0.10f, 0.05f, 0.045f}, 2 * kRound, 16)); // body
    Append(a.whole, Ellipsoid({0.11f, 0.085f, 0.0f}, {0.045f, 0.04f, 0.035f}, 2 * kRound, 16)); // head
    for (float x : {-0.06f, 0.06f}) {
        for (float z : {-0.018f, 0.018f}) {
            // Legs run from well inside the body down into the feet, so their rims stay buried.
            Append(a.whole, Frustum({x, 0.03f, z}, 0.014f, {x, -0.10f, z}, 0.012f, kRound));
            // The box spans the leg's end at y = -0.10 and reaches further towards +x, the way the
            // animal faces.
            Append(a.feet, Box({x - 0.015f, -0.11f, z - 0.016f}, {x + 0.03f, -0.09f, z + 0.016f}));
        }
    }
    Append(a.tail, Frustum({-0.08f, 0.05f, 0.0f}, 0.014f, {-0.17f, 0.11f, 0.0f}, 0.006f, kRound));
    for (float z : {-0.02f, 0.02f}) {
        // Square pyramids, so the tips read as corners.
        Append(a.ears, Frustum({0.105f, 0.105f, z}, 0.016f, {0.10f, 0.16f, z * 1.5f}, 0.0f, 4));
    }
    // The parts are copied in before centring, so the whole and the separate regions still share
    // coordinates here.
    Append(a.whole, a.feet);
    Append(a.whole, a.tail);
    Append(a.whole, a.ears);
    // Measured once on the whole and applied to all four meshes; centring each by its own bounds
    // would pull the regions off the figure. In y, -0.11 to 0.16 gives 0.025.
    const glm::vec3 centre = a.whole.bounds().center();
    for (Mesh* m : {&a.whole, &a.feet, &a.tail, &a.ears}) Translate(*m, -centre);
    return a;
}

std::string ObjText(const Mesh& m, const std::string& comment) {
    std::string s = "# " + comment + "\n";
    for (glm::vec3 v : m.vertices) {
        s += "v " + FormatDecimal(v.x, kObjDecimals) + " " + FormatDecimal(v.y, kObjDecimals) + " " +
             FormatDecimal(v.z, kObjDecimals) + "\n";
    }
    // Stops before an incomplete last triple. OBJ counts vertices from 1, hence the + 1 on each
    // index.
    for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
        s += "f " + std::to_string(m.triangles[t] + 1) + " " + std::to_string(m.triangles[t + 1] + 1) + " " +
             std::to_string(m.triangles[t + 2] + 1) + "\n";
    }
    return s;
}

} // namespace sonotouch::shapes
