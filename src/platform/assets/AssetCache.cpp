#include "platform/assets/AssetCache.h"

#include "platform/assets/DataDir.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/MeshImportModule.h"
#include "platform/assets/Sha256.h"
#include "platform/assets/Text.h"
#include "platform/assets/WholeFileWriter.h"
#include "platform/base/Errors.h"

#include <xxhash.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>

namespace sonotouch::asset_cache {
namespace {

namespace fs = std::filesystem;

// The last byte is the format's version: copies of another format are passed over. 2: the
// header holds a checksum of the payload.
constexpr char kMagic[8] = {'S', 'T', 'C', 'A', 'C', 'H', 'E', '2'};
constexpr std::uint32_t kByteOrder = 0x01020304;

enum class Kind : std::uint32_t { Grid = 1, Mesh = 2 };

// What made a copy. A copy made by anything else is passed over; bump the number when the
// grid parser or what LoadMeshFile does after the importer changes its result.
constexpr const char* kGridMaker = "grid text parser 1";
const std::string kMeshMaker =
    "assimp " SONOTOUCH_ASSIMP_VERSION ", module " + std::to_string(mesh_module::kAbi) + ", joined 1";

struct Header {
    char magic[8];
    std::uint32_t kind;
    std::uint32_t byteOrder;
    char source[64]; // content key of the source bytes, hex
    char maker[48];  // NUL-padded
    std::uint64_t count0; // grid values, or mesh vertices
    std::uint64_t count1; // mesh triangle indices; 0 for a grid
    std::uint64_t payloadHash; // XXH3_64bits of the payload bytes
};
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 152);

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File Open(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode), &std::fclose); }

Header MakeHeader(Kind kind, const std::string& sourceHash, const std::string& maker, std::uint64_t count0,
                  std::uint64_t count1) {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.kind = static_cast<std::uint32_t>(kind);
    h.byteOrder = kByteOrder;
    std::memcpy(h.source, sourceHash.data(), std::min(sourceHash.size(), sizeof h.source));
    std::memcpy(h.maker, maker.data(), std::min(maker.size(), sizeof h.maker - 1));
    h.count0 = count0;
    h.count1 = count1;
    return h;
}

/// A piece of payload to write, or (Slot) to read into.
struct Piece {
    const void* data;
    std::size_t bytes;
};
struct Slot {
    void* data;
    std::size_t bytes;
};

template <class T>
Piece PieceOf(const std::vector<T>& v) {
    return {v.data(), v.size() * sizeof(T)};
}

template <class T>
Slot SlotOf(std::vector<T>& v) {
    return {v.data(), v.size() * sizeof(T)};
}

using HashState = std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)>;

HashState NewHashState() {
    HashState state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) throw std::bad_alloc();
    return state;
}

std::uint64_t PayloadHash(std::initializer_list<Piece> pieces) {
    const HashState state = NewHashState();
    for (const Piece& p : pieces) XXH3_64bits_update(state.get(), p.data, p.bytes);
    return XXH3_64bits_digest(state.get());
}

// Read and hashed a slice at a time, so each slice is hashed while it is still in the cache.
constexpr std::size_t kReadSliceBytes = std::size_t{256} << 10;

/// Fills the slots in order from `f`; true when all were there and, under `check`, their
/// bytes hash to `want`.
bool ReadPayload(std::FILE* f, std::initializer_list<Slot> slots, std::uint64_t want, PayloadCheck check) {
    const HashState state = NewHashState();
    for (const Slot& p : slots) {
        auto* at = static_cast<unsigned char*>(p.data);
        for (std::size_t done = 0; done < p.bytes;) {
            const std::size_t n = std::min(kReadSliceBytes, p.bytes - done);
            if (std::fread(at + done, 1, n, f) != n) return false;
            if (check == PayloadCheck::On) XXH3_64bits_update(state.get(), at + done, n);
            done += n;
        }
    }
    return check == PayloadCheck::Off || XXH3_64bits_digest(state.get()) == want;
}

/// Reads the copy at `path` when its header is exactly `want`'s (counts and checksum aside)
/// and its size is exactly the header plus the counts' payload; `fill` then reads the payload.
template <class Fill>
bool ReadCopy(const std::string& path, const Header& want, std::size_t size0, std::size_t size1, Fill fill) {
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec || bytes < sizeof(Header)) return false;
    const File f = Open(path, "rb");
    if (!f) return false;
    Header h{};
    if (std::fread(&h, sizeof h, 1, f.get()) != 1) return false;
    if (std::memcmp(h.magic, want.magic, sizeof h.magic) != 0 || h.kind != want.kind || h.byteOrder != want.byteOrder ||
        std::memcmp(h.source, want.source, sizeof h.source) != 0 || std::memcmp(h.maker, want.maker, sizeof h.maker) != 0) {
        return false;
    }
    // Counts bounded by the file's size before they are multiplied.
    const std::uintmax_t payload = bytes - sizeof(Header);
    if (h.count0 > payload || h.count1 > payload || h.count0 * size0 + h.count1 * size1 != payload) return false;
    return fill(f.get(), h);
}

/// Writes header and payload pieces through a temporary file beside `path`, then renames it,
/// so a reader never sees half a copy; the temporary is named by the process, as builds may
/// cache the same asset at once. The header's checksum is filled in here.
void WriteCopy(const std::string& path, Header h, std::initializer_list<Piece> pieces) {
    h.payloadHash = PayloadHash(pieces);
    WholeFileWriter file(path, ".part" + std::to_string(::getpid()));
    file.Write({reinterpret_cast<const char*>(&h), sizeof h});
    for (const Piece& p : pieces) file.Write({static_cast<const char*>(p.data), p.bytes});
    file.Commit();
}

std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string GridCopyPath(const std::string& folder, const std::string& hash) { return (fs::path(folder) / (hash + ".grid")).string(); }

// The extension is part of the name: the importer picks its reader by it.
std::string MeshCopyPath(const std::string& folder, const std::string& hash, const std::string& path) {
    return (fs::path(folder) / (hash + "." + LowerExtension(path) + ".mesh")).string();
}

/// The whole file, or nullopt when it cannot be read or is over `limit` bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    try {
        return ReadFileText(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

// The key of a content: SHA-256 over its size and the SHA-256 of each 1 MiB piece. The pieces
// are hashed on several threads, so a grid text of tens of MB is keyed in a few milliseconds.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr unsigned kMaxKeyThreads = 4;

std::size_t PieceCount(std::uint64_t size) { return static_cast<std::size_t>((size + kPieceBytes - 1) / kPieceBytes); }

/// piece(k) for every k below `count`, on up to kMaxKeyThreads threads; false when one fails.
bool ForEachPiece(std::size_t count, const std::function<bool(std::size_t)>& piece) {
    const std::size_t workers = std::min<std::size_t>({count, kMaxKeyThreads, std::max(1u, std::thread::hardware_concurrency())});
    std::atomic<bool> ok{true};
    const auto work = [&](std::size_t first) {
        for (std::size_t k = first; k < count && ok.load(std::memory_order_relaxed); k += workers) {
            if (!piece(k)) ok = false;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work, w);
    work(0);
    for (std::thread& t : threads) t.join();
    return ok;
}

std::string JoinPieces(std::uint64_t size, const std::vector<std::string>& digests) {
    Sha256 key;
    key.Update("sonotouch content key 1: size, then the SHA-256 of each 1 MiB piece\n");
    key.Update(std::to_string(size) + "\n");
    for (const std::string& d : digests) key.Update(d);
    return key.HexDigest();
}

std::string ContentKey(std::string_view bytes) {
    std::vector<std::string> digests(PieceCount(bytes.size()));
    ForEachPiece(digests.size(), [&](std::size_t k) {
        digests[k] = Sha256Hex(bytes.substr(k * kPieceBytes, kPieceBytes));
        return true;
    });
    return JoinPieces(bytes.size(), digests);
}

/// ContentKey of the file's bytes, read piece by piece without holding the file; nullopt when
/// it cannot be read or changes size meanwhile.
std::optional<std::string> ContentKeyOfFile(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<std::string> digests(PieceCount(size));
    const bool read = ForEachPiece(digests.size(), [&](std::size_t k) {
        std::vector<char> buffer(std::size_t{256} << 10);
        Sha256 hash;
        const std::uint64_t begin = k * std::uint64_t{kPieceBytes};
        const std::uint64_t end = std::min<std::uint64_t>(size, begin + kPieceBytes);
        for (std::uint64_t at = begin; at < end;) {
            const ssize_t n = ::pread(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at)),
                                      static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            hash.Update(buffer.data(), static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
        }
        digests[k] = hash.HexDigest();
        return true;
    });
    struct stat after{};
    const bool same = ::fstat(fd, &after) == 0 && static_cast<std::uint64_t>(after.st_size) == size;
    ::close(fd);
    if (!read || !same) return std::nullopt;
    return JoinPieces(size, digests);
}

} // namespace

std::string Folder() {
    if (const char* env = std::getenv("SONOTOUCH_ASSET_CACHE"); env != nullptr) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_directory(exe.parent_path() / "asset-cache", ec)) return (exe.parent_path() / "asset-cache").string();
    const fs::path data = fs::path(DataDir()) / "asset-cache";
    if (fs::is_directory(data, ec)) return data.string();
    return {};
}

bool MeshFormatCached(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "obj" || ext == "stl" || ext == "ply";
}

std::optional<std::vector<float>> FindGrid(const TextAsset& file, PayloadCheck check) {
    // A text not yet read is keyed from its file, so a hit never reads it whole.
    std::uintmax_t size = 0;
    if (file.loaded()) {
        size = file.text().size();
    } else {
        std::error_code ec;
        size = fs::file_size(file.path(), ec);
        if (ec) return std::nullopt;
    }
    if (size < kMinGridBytes) return std::nullopt;
    const std::string folder = Folder();
    if (folder.empty()) return std::nullopt;
    const std::optional<std::string> key = file.loaded() ? ContentKey(file.text()) : ContentKeyOfFile(file.path(), size);
    if (!key) return std::nullopt;
    std::vector<float> grid;
    const Header want = MakeHeader(Kind::Grid, *key, kGridMaker, 0, 0);
    const auto fill = [&](std::FILE* f, const Header& h) {
        if (h.count1 != 0) return false;
        grid.resize(static_cast<std::size_t>(h.count0));
        return ReadPayload(f, {SlotOf(grid)}, h.payloadHash, check);
    };
    if (!ReadCopy(GridCopyPath(folder, *key), want, sizeof(float), 0, fill)) return std::nullopt;
    return grid;
}

std::optional<MeshLists> FindMesh(const std::string& path) {
    if (!MeshFormatCached(path)) return std::nullopt;
    const std::string folder = Folder();
    if (folder.empty()) return std::nullopt;
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxMeshBytes);
    if (!bytes) return std::nullopt;
    const std::string hash = ContentKey(*bytes);
    MeshLists lists;
    const Header want = MakeHeader(Kind::Mesh, hash, kMeshMaker, 0, 0);
    const auto fill = [&](std::FILE* f, const Header& h) {
        lists.vertices.resize(static_cast<std::size_t>(h.count0));
        lists.triangles.resize(static_cast<std::size_t>(h.count1));
        return ReadPayload(f, {SlotOf(lists.vertices), SlotOf(lists.triangles)}, h.payloadHash, PayloadCheck::On);
    };
    if (!ReadCopy(MeshCopyPath(folder, hash, path), want, sizeof(glm::vec3), sizeof(std::uint32_t), fill)) return std::nullopt;
    // What a sound import leaves: whole triangles naming listed vertices, at least one, and
    // finite vertices. Anything else is left to the import to report.
    if (lists.triangles.empty() || lists.triangles.size() % 3 != 0) return std::nullopt;
    for (const std::uint32_t index : lists.triangles) {
        if (index >= lists.vertices.size()) return std::nullopt;
    }
    if (NonFiniteVertex(lists.vertices)) return std::nullopt;
    return lists;
}

std::string StoreGrid(const std::string& folder, std::string_view text, const std::vector<float>& grid) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string hash = ContentKey(text);
    const std::string path = GridCopyPath(folder, hash);
    WriteCopy(path, MakeHeader(Kind::Grid, hash, kGridMaker, grid.size(), 0), {PieceOf(grid)});
    return path;
}

std::string StoreMesh(const std::string& folder, const std::string& path, const Mesh& mesh) {
    if (!MeshFormatCached(path)) throw InputError(path + ": only OBJ, STL and PLY meshes are cached");
    RequireFiniteVertices(path, mesh); // never a copy of what LoadMeshFile refuses
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxMeshBytes);
    if (!bytes) throw InputError(path + ": cannot read to cache (or over " + std::to_string(kMaxMeshBytes >> 20) + " MiB)");
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string hash = ContentKey(*bytes);
    const std::string copy = MeshCopyPath(folder, hash, path);
    WriteCopy(copy, MakeHeader(Kind::Mesh, hash, kMeshMaker, mesh.vertices.size(), mesh.triangles.size()),
              {PieceOf(mesh.vertices), PieceOf(mesh.triangles)});
    return copy;
}

} // namespace sonotouch::asset_cache
