/*
 * Loads a triangle mesh from a file through an importer module that is opened at run time.
 * LoadMeshFile checks the path and the PLY header, lets the module fill the vertex and triangle
 * lists, then joins vertices by position and turns down a mesh with no triangles left. The module
 * lookup runs once and all later loads share its result. Trouble with the file is thrown as
 * InputError, a module that cannot be used as std::runtime_error.
 */
#include "platform/MeshImport.h"

#include "platform/Errors.h"
#include "platform/Math.h"
#include "platform/MeshImportModule.h"

#include <dlfcn.h>

#include <array>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace sonotouch {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw InputError(path + ": cannot load mesh: " + reason);
}

/// The importer module, opened once: beside the executable (the build folder), in the lib
/// folder of an installed program wherever it was installed, in the build tree, then where
/// it was to be installed. A module of another interface version is passed over.
mesh_module::ImportFunction Importer() {
    // The outcome is kept either way: when no candidate works, later calls throw the same message
    // without searching again.
    static std::once_flag once;
    static mesh_module::ImportFunction function = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::vector<std::string> candidates;
        std::error_code ec;
        // On Linux this link names the running executable; if it cannot be read, only the two
        // fixed paths below are tried.
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            candidates.push_back((exe.parent_path() / mesh_module::kFileName).string());
            candidates.push_back(
                (exe.parent_path().parent_path() / SONOTOUCH_MESH_MODULE_LIBDIR / "sonotouch" / mesh_module::kFileName).string());
        }
        candidates.push_back(SONOTOUCH_MESH_MODULE_BUILD);
        candidates.push_back(SONOTOUCH_MESH_MODULE_INSTALL);
        for (const std::string& path : candidates) {
            if (!std::filesystem::exists(path, ec)) continue;
            // RTLD_NOW resolves every symbol here, so a module with an unresolved one fails now
            // and the next candidate gets its turn, instead of failing in the middle of an import.
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                failure += std::string("; ") + dlerror();
                continue;
            }
            // Both symbols and the interface number are checked before the import function is ever
            // called, since a cast pointer carries no check of its signature.
            auto abi = reinterpret_cast<mesh_module::AbiFunction>(dlsym(handle, mesh_module::kAbiSymbol));
            auto import = reinterpret_cast<mesh_module::ImportFunction>(dlsym(handle, mesh_module::kImportSymbol));
            if (abi == nullptr || import == nullptr || abi() != mesh_module::kAbi) {
                failure += "; " + path + " is of another version";
                dlclose(handle);
                continue;
            }
            function = import; // stays loaded for the life of the program
            return;
        }
    });
    if (function == nullptr) {
        throw std::runtime_error(std::string("LoadMeshFile(): the mesh importer ") + mesh_module::kFileName +
                                 " is missing" + failure);
    }
    return function;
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

// Positions are compared by their bits, so only exactly equal ones join; there is no tolerance.
// Unlike a float comparison, this also lets a NaN match itself, which the map needs to find a key
// again.
PositionKey KeyOf(glm::vec3 p) {
    PositionKey k{};
    for (int i = 0; i < 3; ++i) {
        const float v = p[i] == 0.0f ? 0.0f : p[i]; // -0 joins +0
        k.bits[static_cast<std::size_t>(i)] = std::bit_cast<std::uint32_t>(v);
    }
    return k;
}

} // namespace

// Numbers positions in the order they are first seen and rewrites the triangles through remap.
// Vertices A B C C B D become A B C D with remap 0 1 2 2 1 3, so triangles 0 1 2 and 3 4 5 become
// 0 1 2 and 2 1 3.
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
    // The bound leaves out one or two indices at the end that do not make up a triangle.
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const std::uint32_t a = At(remap, mesh.triangles[t], "JoinIdenticalVertices(): vertex");
        const std::uint32_t b = At(remap, mesh.triangles[t + 1], "JoinIdenticalVertices(): vertex");
        const std::uint32_t c = At(remap, mesh.triangles[t + 2], "JoinIdenticalVertices(): vertex");
        // A triangle with two corners at one position has no area, so it is dropped; its vertices
        // stay in the list.
        if (a == b || b == c || a == c) continue;
        triangles.insert(triangles.end(), {a, b, c});
    }
    mesh.vertices = std::move(joined);
    mesh.triangles = std::move(triangles);
    ++mesh.version;
}

namespace {

constexpr std::size_t kPlyHeaderLimit = 1 << 16;

/// The importer's PLY reader never returns on a header without "end_header": look first.
bool PlyHeaderEnds(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return true; // the importer says why it cannot read it
    std::string head(kPlyHeaderLimit, '\0');
    // Cut to the bytes really read, or the zero padding of a short file would count as NUL bytes
    // in the test below.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (head.rfind("ply", 0) != 0) return true; // not a PLY file, whatever its name
    // The reader stops at a NUL and then looks for the header's end for ever too.
    const std::size_t end = head.find("end_header");
    // With no NUL, find gives npos, which is larger than any position, so the test passes. A NUL
    // after the header, as in binary data, does no harm.
    return end != std::string::npos && head.find('\0') > end;
}

} // namespace

std::shared_ptr<Mesh> LoadMeshFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) Fail(path, "no such file");
    if (!PlyHeaderEnds(path)) {
        Fail(path, "a PLY header that ends with \"end_header\", without a NUL byte, within its first " + std::to_string(kPlyHeaderLimit) +
                       " bytes");
    }
    auto mesh = std::make_shared<Mesh>();
    std::string reason;
    if (!Importer()(path.c_str(), &mesh->vertices, &mesh->triangles, &reason)) Fail(path, reason);
    mesh->name = std::filesystem::path(path).stem().string();
    JoinIdenticalVertices(*mesh);
    // This has to follow the join, which can itself remove the last triangles.
    if (mesh->triangles.empty()) Fail(path, "the file holds no triangles");
    return mesh;
}

} // namespace sonotouch
