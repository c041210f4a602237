// The mesh importer module: Assimp behind one C function (see MeshImportModule.h).
#include "platform/assets/MeshImportModule.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

// The importer's own consistency checks end the process by default (a malformed PLY face list
// fails one in its triangulation). Defined here, ahead of the importer's own in this module's
// lookup scope, a failed check throws instead, and the import below reports it as an error.
namespace Assimp {
__attribute__((visibility("default"))) void aiAssertViolation(const char* failedExpression, const char* file,
                                                              int line) {
    throw std::runtime_error(std::string("the importer's own check failed (") + failedExpression + " at " + file + ":" +
                             std::to_string(line) + ")");
}
} // namespace Assimp

namespace {

using sonotouch::mesh_module::kAbi;

glm::mat4 ToGlm(const aiMatrix4x4& m) {
    // Assimp matrices are row-major; glm is column-major.
    glm::mat4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c][r] = m[static_cast<unsigned>(r)][static_cast<unsigned>(c)];
    }
    return out;
}

void AppendNode(const aiScene& scene, const aiNode& node, const glm::mat4& parent, std::vector<glm::vec3>& vertices,
                std::vector<std::uint32_t>& triangles) {
    const glm::mat4 world = parent * ToGlm(node.mTransformation);
    // A mirroring transform turns the winding inside out; swap two corners to keep it outward.
    const bool mirrored = glm::determinant(glm::mat3(world)) < 0.0f;
    const bool identity = world == glm::mat4(1.0f);
    for (unsigned n = 0; n < node.mNumMeshes; ++n) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[n]];
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const glm::vec3 p(mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z);
            // The product would spread a NaN or infinity to all three coordinates: kept as the
            // file has it, the loader's refusal shows the file's values.
            const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            vertices.push_back(identity && !finite ? p : glm::vec3(world * glm::vec4(p, 1.0f)));
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) continue; // points and lines carry no surface
            const std::uint32_t a = base + face.mIndices[0];
            const std::uint32_t b = base + face.mIndices[mirrored ? 2 : 1];
            const std::uint32_t c = base + face.mIndices[mirrored ? 1 : 2];
            triangles.insert(triangles.end(), {a, b, c});
        }
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) AppendNode(scene, *node.mChildren[c], world, vertices, triangles);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int sonotouch_import_mesh_abi() { return kAbi; }

extern "C" __attribute__((visibility("default"))) bool sonotouch_import_mesh(const char* path,
                                                                             std::vector<glm::vec3>* vertices,
                                                                             std::vector<std::uint32_t>* triangles,
                                                                             std::string* error) {
    try {
        Assimp::Importer importer;
        // Drop normals, colours and texture coordinates so joining looks at positions only.
        importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS,
                                    aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
                                        aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                        aiComponent_TEXTURES | aiComponent_LIGHTS | aiComponent_CAMERAS |
                                        aiComponent_MATERIALS);
        const aiScene* scene = importer.ReadFile(path, aiProcess_RemoveComponent | aiProcess_Triangulate |
                                                           aiProcess_JoinIdenticalVertices | aiProcess_SortByPType);
        if (scene == nullptr || scene->mRootNode == nullptr) {
            *error = importer.GetErrorString();
            return false;
        }
        AppendNode(*scene, *scene->mRootNode, glm::mat4(1.0f), *vertices, *triangles);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "the importer failed";
    }
    return false;
}
