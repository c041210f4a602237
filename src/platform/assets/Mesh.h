#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube };

/// Axis-aligned box given by its minimum and maximum corner.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
};

/// A mesh's triangle tree as a cached copy held it (TriangleBvh::Image()), built over the mesh
/// at `meshVersion`: once the mesh is changed it no longer holds.
struct MeshTreeImage {
    unsigned meshVersion = 0;
    std::vector<std::uint32_t> words;
};

/// A triangle mesh in model coordinates. Shared between renderers, filters and colliders.
class Mesh {
public:
    std::string name;
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> triangles; // three indices per triangle, counter-clockwise seen from outside

    Bounds bounds() const;
    std::size_t triangleCount() const { return triangles.size() / 3; }
    /// Bumped whenever vertices or triangles are replaced, so colliders can rebuild.
    unsigned version = 0;
    /// The tree built over this mesh when it came from a cached copy; none otherwise.
    std::shared_ptr<const MeshTreeImage> tree;

    /// Built-in meshes, sized as their colliders: cube and sphere span [-0.5, 0.5];
    /// cylinder and capsule have radius 0.5 and height 2 along y.
    static std::shared_ptr<Mesh> Primitive(PrimitiveType type);
};

/// Index of the first vertex with a coordinate that is not finite (NaN, or beyond the float
/// range); nothing when all are. Messages number vertices from 1, as mesh files do.
std::optional<std::size_t> NonFiniteVertex(const std::vector<glm::vec3>& vertices);
inline std::optional<std::size_t> NonFiniteVertex(const Mesh& mesh) { return NonFiniteVertex(mesh.vertices); }

/// Name of a built-in mesh ("cube", "sphere", "cylinder", "capsule"); false when unknown.
bool ParsePrimitiveType(const std::string& name, PrimitiveType& out);
const char* PrimitiveName(PrimitiveType type);

} // namespace sonotouch
