#include "platform/MeshImport.h"

#include "platform/Errors.h"
#include "platform/Math.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <array>
#include <bit>
#include <filesystem>
#include <unordered_map>

namespace sonotouch {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw InputError(path + ": cannot load mesh: " + reason);
}

glm::mat4 ToGlm(const aiMatrix4x4& m) {
    // Assimp matrices are row-major; glm is column-major.
    glm::mat4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c][r] = m[static_cast<unsigned>(r)][static_cast<unsigned>(c)];
    }
    return out;
}

void AppendNode(const aiScene& scene, const aiNode& node, const glm::mat4& parent, Mesh& out) {
    const glm::mat4 world = parent * ToGlm(node.mTransformation);
    // A mirroring transform turns the winding inside out; swap two corners to keep it outward.
    const bool mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    for (unsigned n = 0; n < node.mNumMeshes; ++n) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[n]];
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            out.vertices.push_back(TransformPoint(world, glm::vec3(p.x, p.y, p.z)));
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue; // points and lines carry no surface
            const std::uint32_t a = base + face.mIndices[0];
            const std::uint32_t b = base + face.mIndices[mirrored ? 2 : 1];
            const std::uint32_t c = base + face.mIndices[mirrored ? 1 : 2];
            out.triangles.insert(out.triangles.end(), {a, b, c});
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) AppendNode(scene, *node.mChildren[c], world, out);
}

struct PositionKey {
    std::array<std::uint32_t, 3> bits;
    bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
    std::size_t operator()(const PositionKey& k) const {
        std::size_t h = 1469598103934665603ull;
        for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

PositionKey KeyOf(glm::vec3 p) {
    PositionKey k{};
    for (int i = 0; i < 3; ++i) {
        const float v = p[i] == 0.0f ? 0.0f : p[i]; // -0 joins +0
        k.bits[static_cast<std::size_t>(i)] = std::bit_cast<std::uint32_t>(v);
    }
    return k;
}

} // namespace

void JoinIdenticalVertices(Mesh& mesh) {
    std::unordered_map<PositionKey, std::uint32_t, PositionHash> index;
    std::vector<glm::vec3> joined;
    std::vector<std::uint32_t> remap(mesh.vertices.size());
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const auto [it, added] = index.try_emplace(KeyOf(mesh.vertices[v]), static_cast<std::uint32_t>(joined.size()));
        if (added) joined.push_back(mesh.vertices[v]);
        remap[v] = it->second;
    }
    std::vector<std::uint32_t> triangles;
    triangles.reserve(mesh.triangles.size());
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const std::uint32_t a = At(remap, mesh.triangles[t], "JoinIdenticalVertices(): vertex");
        const std::uint32_t b = At(remap, mesh.triangles[t + 1], "JoinIdenticalVertices(): vertex");
        const std::uint32_t c = At(remap, mesh.triangles[t + 2], "JoinIdenticalVertices(): vertex");
        if (a == b || b == c || a == c) continue;
        triangles.insert(triangles.end(), {a, b, c});
    }
    mesh.vertices = std::move(joined);
    mesh.triangles = std::move(triangles);
    ++mesh.version;
}

std::shared_ptr<Mesh> LoadMeshFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) Fail(path, "no such file");
    Assimp::Importer importer;
    // Drop normals, colours and texture coordinates so joining looks at positions only.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                            aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                            aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                            aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                            aiComponent_CAMERAS | aiComponent_MATERIALS);
    const aiScene* scene = importer.ReadFile(path, aiProcess_RemoveComponent | aiProcess_Triangulate |
                                                       aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr) Fail(path, importer.GetErrorString());
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::filesystem::path(path).stem().string();
    AppendNode(*scene, *scene->mRootNode, glm::mat4(1.0f), *mesh);
    JoinIdenticalVertices(*mesh);
    if (mesh->triangles.empty()) Fail(path, "the file holds no triangles");
    return mesh;
}

} // namespace sonotouch
