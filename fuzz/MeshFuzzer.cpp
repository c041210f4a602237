// Mesh files (OBJ, STL, PLY; the first byte picks the format): the import, then what the
// engine and the bake commands do with a mesh: concave and convex mesh colliders (ray casts,
// closest points, triggers against a bone capsule), the sharp features and a small grid.
// Documented errors: InputError from the import, the ScriptError kinds a collider names, and
// std::invalid_argument from the baker for meshes the bake commands refuse. Anything else is
// a finding.
#include "FuzzSupport.h"

#include "bake/FeatureExtract.h"
#include "bake/SdfBake.h"
#include "platform/assets/MeshImport.h"
#include "platform/base/Errors.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace sonotouch;

namespace {

void Colliders(const std::shared_ptr<Mesh>& mesh) {
    Scene scene;
    MeshCollider* colliders[2];
    for (int convex = 0; convex < 2; ++convex) {
        GameObject& o = scene.CreateObject(convex ? "convex" : "concave");
        o.transform().SetLocal({0.0f, 1.1f, 0.4f}, glm::quat(0.9f, 0.1f, 0.3f, 0.3f), glm::vec3(0.2f));
        o.AddComponent<MeshFilter>().sharedMesh = mesh;
        auto& c = o.AddComponent<MeshCollider>();
        c.convex = convex == 1;
        c.isTrigger = true;
        colliders[convex] = &c;
    }
    auto& bone = scene.CreateObject("bone").AddComponent<CapsuleCollider>();
    bone.radius = 0.01f;
    bone.height = 0.04f;
    bone.rigidbody = true;
    const glm::vec3 probes[] = {{0.0f, 1.1f, 0.4f}, {0.05f, 1.12f, 0.38f}, {0.0f, 3.0f, 0.0f}};
    for (glm::vec3 p : probes) {
        bone.transform().SetLocalPosition(p);
        scene.physics().StepTriggers();
        scene.physics().RaycastAll(p + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, -1.0f, 0.05f}, 5.0f);
        for (MeshCollider* c : colliders) {
            try {
                c->ClosestPoint(p);
                c->Raycast({p + glm::vec3(0.3f, 0.0f, 0.0f), {-1.0f, 0.0f, 0.0f}}, 1.0f);
            } catch (const ScriptError&) {
            }
        }
    }
}

void Bake(const Mesh& mesh) {
    // The bake commands refuse meshes with vertices beyond the float range first.
    if (NonFiniteVertex(mesh)) return;
    ExtractSharpFeatures(mesh, kDefaultSharpAngleDegrees);
    try {
        HalfExtentsFor(mesh, kDefaultGridMargin);
    } catch (const std::invalid_argument&) {
    }
    try {
        BakeSdf(mesh, {1, 1, 1}, {.threads = 1, .progress = {}});
    } catch (const std::invalid_argument&) {
        // no triangle with an area left
    }
}

// Inputs that hang the importer itself (a finding of its own, reported with its reproducer
// under fuzz/findings/mesh/): skipped, so that the fuzzer can go on past them.
bool KnownImporterHang(int format, std::string_view text) {
    // Assimp's PLY reader never returns from a header that ends (at the end of the file or at
    // a NUL byte) before a line "end_header".
    if (format != 2) return false;
    for (std::size_t at = text.find("\nend_header"); at != std::string_view::npos;
         at = text.find("\nend_header", at + 1)) {
        const std::size_t after = at + 11;
        if (after < text.size() && (text[after] == '\n' || text[after] == '\r')) {
            return text.substr(0, at).find('\0') != std::string_view::npos;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int format = data[0] % 3;
    if (KnownImporterHang(format, fuzz::Text(data + 1, size - 1))) return 0;
    static const char* const kExtensions[] = {".obj", ".stl", ".ply"};
    const std::filesystem::path path = fuzz::TempDir("mesh") / (std::string("mesh") + kExtensions[format]);
    fuzz::WriteBytes(path, data + 1, size - 1);
    std::shared_ptr<Mesh> mesh;
    try {
        mesh = LoadMeshFile(path.string());
    } catch (const InputError&) {
        return 0;
    }
    Colliders(mesh);
    Bake(*mesh);
    return 0;
}
