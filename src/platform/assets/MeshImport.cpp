#include "platform/assets/MeshImport.h"

#include "platform/assets/AssetCache.h"
#include "platform/assets/MeshImportModule.h"
#include "platform/base/BitCast.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"

#if !SONOTOUCH_NO_MESH_IMPORT
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace sonotouch {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw InputError(path + ": cannot load mesh: " + reason);
}

#if !SONOTOUCH_NO_MESH_IMPORT
/// The importer module, opened once: beside the executable (the build folder), in the lib
/// folder of an installed program wherever it was installed, in the build tree, then where
/// it was to be installed. A module of another interface version is passed over.
mesh_module::ImportFunction Importer() {
    static std::once_flag once;
    static mesh_module::ImportFunction function = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::vector<std::string> candidates;
        std::error_code ec;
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
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                failure += std::string("; ") + dlerror();
                continue;
            }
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

#endif

struct PositionKey {
    std::array<std::uint32_t, 3> bits;
    bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
    std::size_t operator()(const PositionKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

PositionKey KeyOf(glm::vec3 p) {
    PositionKey k{};
    for (int i = 0; i < 3; ++i) {
        const float v = p[i] == 0.0f ? 0.0f : p[i]; // -0 joins +0
        k.bits[static_cast<std::size_t>(i)] = BitCast<std::uint32_t>(v);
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

namespace {

#if !SONOTOUCH_NO_MESH_IMPORT
constexpr std::size_t kPlyHeaderLimit = 1 << 16;
/// Longer than any real model takes to import; a file that takes longer is one it loops on.
constexpr int kImportSeconds = 60;

/// The importer's PLY reader never returns on a header without "end_header": look first.
bool PlyHeaderEnds(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return true; // the importer says why it cannot read it
    std::string head(kPlyHeaderLimit, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (head.rfind("ply", 0) != 0) return true; // not a PLY file, whatever its name
    // The reader stops at a NUL and then looks for the header's end for ever too.
    // It also needs the line to end.
    std::size_t end = head.find("end_header\n");
    if (end == std::string::npos) end = head.find("end_header\r\n");
    return end != std::string::npos && head.find('\0') > end;
}

/// Writes all of `size` bytes to `fd`; false when the pipe is gone.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/// The child's side: import, then send ok, the three sizes and the data through `fd`.
[[noreturn]] void ImportInChild(const std::string& path, int fd) {
    // A crash ends the child by its signal, for the parent to see, whatever handlers the
    // program (or a sanitizer) set.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> triangles;
    std::string reason;
    bool ok = false;
    try {
        ok = Importer()(path.c_str(), &vertices, &triangles, &reason);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    const std::uint64_t header[4] = {ok ? 1u : 0u, vertices.size(), triangles.size(), reason.size()};
    const bool sent = WriteAll(fd, header, sizeof header) && WriteAll(fd, vertices.data(), vertices.size() * sizeof(glm::vec3)) &&
                      WriteAll(fd, triangles.data(), triangles.size() * sizeof(std::uint32_t)) &&
                      WriteAll(fd, reason.data(), reason.size());
    ::_exit(sent ? 0 : 1);
}

/// Runs the importer in a child process: the library can crash or loop on a malformed file,
/// and that must be an input error of ours, never the end of the run. The parent never loads
/// the importer at all.
bool ImportIsolated(const std::string& path, std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& triangles,
                    std::string& reason) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("LoadMeshFile(): no pipe: " + std::string(std::strerror(errno)));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("LoadMeshFile(): cannot start the importer: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        ImportInChild(path, fds[1]);
    }
    ::close(fds[1]);
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kImportSeconds);
    bool timedOut = false;
    for (char buf[1 << 16];;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue; // the deadline is checked above
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        reason = "the importer did not finish within " + std::to_string(kImportSeconds) + " s";
        return false;
    }
    if (WIFSIGNALED(status)) {
        reason = "the importer crashed on this file (signal " + std::to_string(WTERMSIG(status)) + ")";
        return false;
    }
    std::uint64_t header[4] = {};
    if (data.size() < sizeof header) {
        reason = "the importer ended without an answer";
        return false;
    }
    std::memcpy(header, data.data(), sizeof header);
    const std::uint64_t want = sizeof header + header[1] * sizeof(glm::vec3) + header[2] * sizeof(std::uint32_t) + header[3];
    if (header[1] > data.size() || header[2] > data.size() || header[3] > data.size() || want != data.size()) {
        reason = "the importer's answer is cut short";
        return false;
    }
    const char* p = data.data() + sizeof header;
    // An empty list has no storage to copy into (memcpy wants a pointer even for 0 bytes).
    vertices.resize(header[1]);
    if (!vertices.empty()) std::memcpy(vertices.data(), p, vertices.size() * sizeof(glm::vec3));
    p += vertices.size() * sizeof(glm::vec3);
    triangles.resize(header[2]);
    if (!triangles.empty()) std::memcpy(triangles.data(), p, triangles.size() * sizeof(std::uint32_t));
    p += triangles.size() * sizeof(std::uint32_t);
    reason.assign(p, header[3]);
    return header[0] == 1;
}

#endif

} // namespace

void RequireFacesWithinVertices(const std::string& path, const Mesh& mesh) {
    for (std::uint32_t index : mesh.triangles) {
        // The index itself may be whatever the importer read past the file's face.
        if (index >= mesh.vertices.size()) Fail(path, "faces that name only the file's " + std::to_string(mesh.vertices.size()) + " vertices");
    }
}

void RequireFiniteVertices(const std::string& path, const Mesh& mesh) {
    const std::optional<std::size_t> v = NonFiniteVertex(mesh);
    if (!v) return;
    const auto number = [](float c) {
        if (std::isnan(c)) return std::string("nan"); // whatever its sign bit
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(c));
        return std::string(buf);
    };
    const glm::vec3 p = mesh.vertices[*v];
    throw InputError(path + ": vertex " + std::to_string(*v + 1) +
                     " is not finite: expected coordinates within the float range (about 3.4e38), got (" + number(p.x) +
                     ", " + number(p.y) + ", " + number(p.z) + ")");
}

std::shared_ptr<Mesh> ImportMeshFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) Fail(path, "no such file");
#if SONOTOUCH_NO_MESH_IMPORT
    Fail(path, "this build imports no mesh files, and the asset cache holds no copy of this one: make it with "
               "`sonotouch cache-assets " + path + " --into DIR` of the native build and give SONOTOUCH_ASSET_CACHE=DIR");
#else
    if (!PlyHeaderEnds(path)) {
        Fail(path, "a PLY header that ends with an \"end_header\" line, without a NUL byte, within its first " + std::to_string(kPlyHeaderLimit) +
                       " bytes");
    }
    auto mesh = std::make_shared<Mesh>();
    std::string reason;
    if (!ImportIsolated(path, mesh->vertices, mesh->triangles, reason)) Fail(path, reason);
    RequireFacesWithinVertices(path, *mesh);
    mesh->name = std::filesystem::path(path).stem().string();
    JoinIdenticalVertices(*mesh);
    if (mesh->triangles.empty()) Fail(path, "the file holds no triangles");
    RequireFiniteVertices(path, *mesh);
    return mesh;
#endif
}

std::shared_ptr<Mesh> LoadMeshFile(const std::string& path) {
    // A missing file has no copy; the import then says so.
    std::optional<asset_cache::MeshLists> cached = asset_cache::FindMesh(path);
    if (!cached) return ImportMeshFile(path);
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = std::move(cached->vertices);
    mesh->triangles = std::move(cached->triangles);
    mesh->name = std::filesystem::path(path).stem().string();
    ++mesh->version; // as joining the imported vertices leaves it
    if (!cached->tree.empty()) {
        mesh->tree = std::make_shared<const MeshTreeImage>(MeshTreeImage{mesh->version, std::move(cached->tree)});
    }
    return mesh;
}

} // namespace sonotouch
