#include "bake/FeatureExtract.h"

#include "bake/WindingTree.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/MeshImport.h"
#include "runtime/output/DecimalText.h"
#include "platform/math/PortableMath.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace sonotouch {
namespace {

// Six decimals: a micrometre for a model in metres, far below any threshold the readers use.
constexpr int kFeatureDecimals = 6;
// On the outer surface the winding number is the solid angle of material around the point
// over 4π: below 1 even in a deep concave crease. Under another part's surface it is 1 more.
constexpr double kBuriedWinding = 1.0;

std::string Point(glm::vec3 p, Mirror mirror) {
    const glm::vec3 m = MirrorPoint(p, mirror);
    return FormatDecimal(m.x, kFeatureDecimals) + " " + FormatDecimal(m.y, kFeatureDecimals) + " " +
           FormatDecimal(m.z, kFeatureDecimals);
}

} // namespace

SharpFeatures ExtractSharpFeatures(const Mesh& source, float angleDegrees) {
    Mesh mesh = source;
    JoinIdenticalVertices(mesh);
    const WindingTree bvh(mesh);

    // Unit normals; a degenerate triangle has none and takes no part.
    const std::size_t triangles = mesh.triangles.size() / 3;
    std::vector<glm::dvec3> normals(triangles);
    // Edge (low, high) -> faces on it, in triangle order.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::size_t>> faces;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* v = &mesh.triangles[3 * t];
        const glm::dvec3 a(mesh.vertices.at(v[0])), b(mesh.vertices.at(v[1])), c(mesh.vertices.at(v[2]));
        const glm::dvec3 n = glm::cross(b - a, c - a);
        const double len = glm::length(n);
        if (!(len > 0.0)) continue;
        normals[t] = n / len;
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t p = v[e], q = v[(e + 1) % 3];
            faces[{std::min(p, q), std::max(p, q)}].push_back(t);
        }
    }

    const double cosLimit = pmath::Cos(static_cast<double>(angleDegrees) * glm::pi<double>() / 180.0);
    auto buried = [&](glm::dvec3 p) { return bvh.WindingNumber(p) > kBuriedWinding; };

    SharpFeatures out;
    std::vector<int> sharpCount(mesh.vertices.size(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sharp;
    for (const auto& [edge, on] : faces) {
        const bool isSharp = on.size() != 2 || glm::dot(normals[on[0]], normals[on[1]]) < cosLimit;
        if (!isSharp) continue;
        const glm::dvec3 mid = 0.5 * (glm::dvec3(mesh.vertices[edge.first]) + glm::dvec3(mesh.vertices[edge.second]));
        if (buried(mid)) continue;
        sharp.push_back(edge);
        ++sharpCount[edge.first];
        ++sharpCount[edge.second];
    }
    // Edges in the order of their first triangle, so the text follows the mesh.
    std::stable_sort(sharp.begin(), sharp.end(), [&](const auto& l, const auto& r) {
        return faces.at(l).front() < faces.at(r).front();
    });
    for (const auto& [p, q] : sharp) out.edges.push_back({mesh.vertices[p], mesh.vertices[q]});
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        if (sharpCount[v] >= 3 && !buried(glm::dvec3(mesh.vertices[v]))) out.corners.push_back(mesh.vertices[v]);
    }
    return out;
}

void WriteCorners(std::ostream& out, const std::vector<glm::vec3>& corners, Mirror mirror) {
    for (glm::vec3 c : corners) out << Point(c, mirror) << '\n';
}

void WriteEdges(std::ostream& out, const std::vector<SharpEdge>& edges, Mirror mirror) {
    for (const SharpEdge& e : edges) out << Point(e.a, mirror) << ' ' << Point(e.b, mirror) << '\n';
}

} // namespace sonotouch
