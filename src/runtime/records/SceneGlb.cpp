/*
 * Walks a scene's object tree and packs what it draws into one GLB byte string: vertex and index
 * data in a binary buffer, and a JSON document that points into it. The recursive walk visits
 * children before their parent and asks GlbBuilder for geometry, materials and meshes, each
 * answered by an index that later entries refer to. Maps keyed by pointer reuse accessors and
 * materials already written. Convex colliders become extra child nodes, triangulated from their
 * hull's planes. Bytes() has to come last, since it pads the buffer and drops empty lists before
 * joining the chunks.
 */
#include "runtime/records/SceneGlb.h"

#include "platform/assets/Mesh.h"
#include "platform/math/PortableMath.h"
#include "platform/physics/ConvexHull.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "runtime/output/ObjectPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace sonotouch {

namespace {

using json = nlohmann::ordered_json;

static_assert(std::endian::native == std::endian::little, "GLB is little-endian; the writer copies floats as they lie");

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// A colour channel within 0 to 1: 1.7 becomes 1 and -0.2 becomes 0. NaN and both infinities give
// 0, so positive infinity does not count as full brightness.
float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Entries are appended and never moved, so an index once handed out stays right until Bytes() is
// called.
class GlbBuilder {
public:
    // An ordered_json keeps its keys in the order they were inserted, so the text follows the
    // order of the calls.
    json doc = json::object();
    std::string bin;

    GlbBuilder() {
        doc["asset"] = {{"version", "2.0"}, {"generator", "sonotouch"}};
        doc["scene"] = 0;
        doc["scenes"] = json::array({json::object({{"nodes", json::array()}})});
        doc["nodes"] = json::array();
        doc["meshes"] = json::array();
        doc["materials"] = json::array();
        doc["accessors"] = json::array();
        doc["bufferViews"] = json::array();
    }

    /// A triangle mesh's accessors (positions, then indices), once per mesh; nothing for a
    /// mesh without a whole triangle.
    std::optional<std::pair<int, int>> Geometry(const std::vector<glm::vec3>& vertices, const std::vector<std::uint32_t>& triangles) {
        if (vertices.empty() || triangles.size() < 3) return std::nullopt;
        // glTF requires each accessor's bounds, and finite positions; indices must name a vertex.
        glm::vec3 lo(INFINITY), hi(-INFINITY);
        // The bounds start inverted, so the first vertex sets both. One coordinate that is not
        // finite rejects the whole mesh, before anything has been added to bin.
        for (const glm::vec3& v : vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return std::nullopt;
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        // The division drops a trailing part of a triangle: 8 indices give 8 / 3 * 3 = 6, and the
        // last two are neither checked nor written.
        const std::size_t whole = triangles.size() / 3 * 3;
        for (std::size_t i = 0; i < whole; ++i) {
            if (triangles[i] >= vertices.size()) return std::nullopt;
        }
        // The view has no byteStride, so readers expect packed elements: each glm::vec3 must be
        // exactly three floats, 12 bytes.
        const int positions = Accessor(View(vertices.data(), vertices.size() * sizeof(glm::vec3), kArrayBuffer), kFloat,
                                       vertices.size(), "VEC3", json::array({lo.x, lo.y, lo.z}), json::array({hi.x, hi.y, hi.z}));
        const int indices = Accessor(View(triangles.data(), whole * sizeof(std::uint32_t), kElementArrayBuffer), kUnsignedInt, whole,
                                     "SCALAR", nullptr, nullptr);
        return std::make_pair(positions, indices);
    }

    // A glTF primitive ties its geometry to one material, so each call makes a new entry. Entries
    // for the same geometry name the same accessors, and the vertex data is not repeated. Mode 4
    // is a triangle list.
    int Mesh(const std::string& name, std::pair<int, int> geometry, int material) {
        json primitive = {{"attributes", {{"POSITION", geometry.first}}}, {"indices", geometry.second}, {"material", material}, {"mode", 4}};
        doc["meshes"].push_back({{"name", name}, {"primitives", json::array({primitive})}});
        return static_cast<int>(doc["meshes"].size() - 1);
    }

    // Metallic is set to 0 because glTF takes 1 when it is left out. Both sides are drawn, so a
    // face shows whichever way its corners wind.
    int Material(const std::string& name, glm::vec4 colour, bool hull) {
        json m = {{"name", name},
                  {"pbrMetallicRoughness",
                   {{"baseColorFactor", json::array({Unit(colour.x), Unit(colour.y), Unit(colour.z), Unit(colour.w)})},
                    {"metallicFactor", 0.0},
                    {"roughnessFactor", 1.0}}},
                  {"doubleSided", true}};
        // Without this, glTF's default opaque mode ignores alpha. The clamped value decides: an
        // alpha of 1.5 stays opaque, while NaN becomes 0 and blends.
        if (hull || Unit(colour.w) < 1.0f) m["alphaMode"] = "BLEND";
        doc["materials"].push_back(m);
        return static_cast<int>(doc["materials"].size() - 1);
    }

    // To be called once, after the last mesh and node, as it changes both doc and bin.
    std::string Bytes() {
        // The chunks keep 4-byte alignment: JSON padded with spaces, BIN with zeros.
        bin.append((4 - bin.size() % 4) % 4, '\0');
        const bool hasBin = !bin.empty();
        // Written after the padding, so byteLength equals the BIN chunk's length: 10 bytes gain (4
        // - 2) % 4 = 2, and 12 gain none thanks to the outer remainder.
        if (hasBin) doc["buffers"] = json::array({{{"byteLength", bin.size()}}});
        // glTF allows no empty list: a scene that draws nothing has a scene without nodes.
        for (const char* list : {"nodes", "meshes", "materials", "accessors", "bufferViews"}) {
            if (doc[list].empty()) doc.erase(list);
        }
        if (doc["scenes"][0]["nodes"].empty()) doc["scenes"][0].erase("nodes");
        std::string text = doc.dump();
        text.append((4 - text.size() % 4) % 4, ' ');
        std::string out;
        // The file header takes 12 bytes and each chunk's head 8: 100 bytes of JSON and 40 of BIN
        // make 12 + 8 + 100 + 8 + 40 = 168. The check must come before the casts to 32 bits, which
        // would cut a larger sum short.
        const std::size_t total = 12 + 8 + text.size() + (hasBin ? 8 + bin.size() : 0);
        if (total > UINT32_MAX) throw std::logic_error("SceneGlb(): the scene's meshes pass the 4 GiB a GLB can hold");
        Word(out, kGlbMagic);
        Word(out, 2);
        Word(out, static_cast<std::uint32_t>(total));
        Word(out, static_cast<std::uint32_t>(text.size()));
        Word(out, kJsonChunk);
        out += text;
        if (hasBin) {
            Word(out, static_cast<std::uint32_t>(bin.size()));
            Word(out, kBinChunk);
            out += bin;
        }
        return out;
    }

private:
    static void Word(std::string& out, std::uint32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }

    int View(const void* data, std::size_t bytes, int target) {
        // An accessor's data must start at a multiple of its component size, 4 bytes for both
        // types used here. The offset is taken after the padding, so it names the first byte of
        // data.
        bin.append((4 - bin.size() % 4) % 4, '\0');
        const std::size_t offset = bin.size();
        bin.append(static_cast<const char*>(data), bytes);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
        return static_cast<int>(doc["bufferViews"].size() - 1);
    }

    int Accessor(int view, int type, std::size_t count, const char* shape, json min, json max) {
        json a = {{"bufferView", view}, {"componentType", type}, {"count", count}, {"type", shape}};
        // A null bound leaves its key out, which is how the index accessor goes without bounds.
        if (!min.is_null()) a["min"] = std::move(min);
        if (!max.is_null()) a["max"] = std::move(max);
        doc["accessors"].push_back(std::move(a));
        return static_cast<int>(doc["accessors"].size() - 1);
    }
};

/// A convex hull's faces as triangles: each face plane's corners in turn around their middle.
void HullTriangles(const ConvexHull& hull, std::vector<std::uint32_t>& triangles) {
    for (const glm::vec4& plane : hull.planes) {
        const glm::vec3 n(plane);
        std::vector<std::uint32_t> corners;
        for (std::size_t i = 0; i < hull.vertices.size(); ++i) {
            // A point p lies on the plane when dot(n, p) equals plane.w. The tolerance is 1e-5 up
            // to a distance of 1 and grows with it beyond that: at 50 it is 5e-4, as float error
            // grows too.
            if (std::abs(glm::dot(n, hull.vertices[i]) - plane.w) <= 1e-5f * std::max(1.0f, std::abs(plane.w))) {
                corners.push_back(static_cast<std::uint32_t>(i));
            }
        }
        if (corners.size() < 3) continue;
        glm::vec3 middle(0.0f);
        for (std::uint32_t c : corners) middle += hull.vertices[c];
        middle /= static_cast<float>(corners.size());
        // u and v span the face's plane, u towards the first corner and v a quarter turn from it
        // around n. Rising angles therefore run counterclockwise as seen from the side n points
        // to.
        const glm::vec3 u = glm::normalize(hull.vertices[corners[0]] - middle);
        const glm::vec3 v = glm::cross(n, u);
        auto angle = [&](std::uint32_t c) {
            const glm::vec3 d = hull.vertices[c] - middle;
            return pmath::Atan2(glm::dot(d, v), glm::dot(d, u));
        };
        std::stable_sort(corners.begin(), corners.end(), [&](std::uint32_t x, std::uint32_t y) { return angle(x) < angle(y); });
        // A fan from the first sorted corner, which works because a hull's face is convex. Four
        // corners give (0, 1, 2) and (0, 2, 3); k corners give k - 2 triangles.
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            triangles.insert(triangles.end(), {corners[0], corners[i], corners[i + 1]});
        }
    }
}

} // namespace

std::string SceneGlb(const Scene& scene) {
    GlbBuilder b;
    std::map<const GameObject*, std::string> paths;
    for (const auto& [object, path] : UniqueObjectPaths(scene)) paths.emplace(object, path);
    // These maps are looked up and never walked, so the pointers' order has no effect on the
    // output.
    std::map<const Mesh*, std::optional<std::pair<int, int>>> geometries;
    std::map<const Material*, int> materials;
    int hullMaterial = -1;

    // Depth first in scene order; an object without anything drawn under it is left out.
    std::function<std::optional<int>(const GameObject&)> add = [&](const GameObject& o) -> std::optional<int> {
        json children = json::array();
        for (const auto& child : o.children()) {
            if (const std::optional<int> c = add(*child)) children.push_back(*c);
        }
        std::optional<int> mesh;
        const auto* renderer = o.GetComponent<Renderer>();
        const auto* filter = o.GetComponent<MeshFilter>();
        if (renderer != nullptr && filter != nullptr && filter->sharedMesh) {
            const Mesh* m = filter->sharedMesh.get();
            auto g = geometries.find(m);
            // A mesh that Geometry() refused is remembered as well, as an empty value, and is not
            // checked again for the next object.
            if (g == geometries.end()) g = geometries.emplace(m, b.Geometry(m->vertices, m->triangles)).first;
            if (g->second) {
                const Material* key = renderer->material.get();
                // Renderers without a material share the null key: one white material, named after
                // the path of the first such object the walk reaches.
                auto mat = materials.find(key);
                if (mat == materials.end()) {
                    const std::string name = key != nullptr && !key->name.empty() ? key->name : paths[&o];
                    mat = materials.emplace(key, b.Material(name, key != nullptr ? key->color : glm::vec4(1.0f), false)).first;
                }
                mesh = b.Mesh(m->name, *g->second, mat->second);
            }
        }
        for (const auto* collider : o.GetComponents<MeshCollider>()) {
            if (!collider->convex || !collider->sharedMesh) continue;
            // Built anew for each collider, even when several share a mesh.
            const ConvexHull hull = BuildConvexHull(collider->sharedMesh->vertices);
            std::vector<std::uint32_t> triangles;
            HullTriangles(hull, triangles);
            const auto g = b.Geometry(hull.vertices, triangles);
            if (!g) continue;
            if (hullMaterial < 0) hullMaterial = b.Material("hull", glm::vec4(0.6f, 0.8f, 1.0f, 0.25f), true);
            // The hull node has no transform of its own, so it takes the object's, which suits
            // vertices given in the mesh's space.
            json node = {{"name", o.name() + " hull"}, {"mesh", b.Mesh(collider->sharedMesh->name + " hull", *g, hullMaterial)},
                         {"extras", {{"path", paths[&o]}, {"hull", true}}}};
            b.doc["nodes"].push_back(std::move(node));
            children.push_back(static_cast<int>(b.doc["nodes"].size() - 1));
        }
        // Decided after the children and hulls: an empty object stays as a node when something
        // below it is drawn, so that its transform still applies.
        if (!mesh && children.empty()) return std::nullopt;
        const Transform& t = o.transform();
        const glm::vec3 p = t.localPosition();
        const glm::quat q = t.localRotation();
        const glm::vec3 s = t.localScale();
        json node = {{"name", o.name()},
                     {"translation", json::array({p.x, p.y, p.z})},
                     {"rotation", json::array({q.x, q.y, q.z, q.w})},
                     {"scale", json::array({s.x, s.y, s.z})}};
        if (mesh) node["mesh"] = *mesh;
        if (!children.empty()) node["children"] = std::move(children);
        json extras = {{"path", paths[&o]}};
        // Active state counts too: an enabled renderer under an inactive parent is written as
        // false, but its mesh is still there.
        if (renderer != nullptr) extras["enabled"] = renderer->enabled && o.activeInHierarchy();
        node["extras"] = std::move(extras);
        // The node goes in after its children, so a parent's index is higher than theirs.
        b.doc["nodes"].push_back(std::move(node));
        return static_cast<int>(b.doc["nodes"].size() - 1);
    };
    for (const auto& root : scene.roots()) {
        if (const std::optional<int> n = add(*root)) b.doc["scenes"][0]["nodes"].push_back(*n);
    }
    return b.Bytes();
}

} // namespace sonotouch
