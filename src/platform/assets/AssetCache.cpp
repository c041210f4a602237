#include "platform/assets/AssetCache.h"

#include "platform/assets/DataDir.h"
#include "platform/assets/FileDigests.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/MeshImportModule.h"
#include "platform/assets/Sha256.h"
#include "platform/assets/Text.h"
#include "platform/assets/WholeFileWriter.h"
#include "platform/base/Errors.h"

#include <xxhash.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>
#include <vector>

namespace sonotouch::asset_cache {
namespace {

namespace fs = std::filesystem;

// The last byte is the format's version: copies of another format are passed over. 2: the
// header holds a checksum of the payload. 3: keyed by the plain SHA-256 of the source, and a
// mesh's copy holds its triangle tree.
constexpr char kMagic[8] = {'S', 'T', 'C', 'A', 'C', 'H', 'E', '3'};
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
    char source[64]; // SHA-256 of the source bytes, hex
    char maker[48];  // NUL-padded
    std::uint64_t count0; // grid values, or mesh vertices
    std::uint64_t count1; // mesh triangle indices; 0 for a grid
    std::uint64_t count2; // words of the mesh's triangle tree; 0 for a grid
    std::uint64_t payloadHash; // XXH3_64bits of the payload bytes
};
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 160);

Header MakeHeader(Kind kind, const std::string& sourceHash, const std::string& maker) {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.kind = static_cast<std::uint32_t>(kind);
    h.byteOrder = kByteOrder;
    std::memcpy(h.source, sourceHash.data(), std::min(sourceHash.size(), sizeof h.source));
    std::memcpy(h.maker, maker.data(), std::min(maker.size(), sizeof h.maker - 1));
    return h;
}

/// A piece of payload to write.
struct Piece {
    const void* data;
    std::size_t bytes;
};

template <class T>
Piece PieceOf(const std::vector<T>& v) {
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

#if defined(__EMSCRIPTEN__)
/// The wasm build reads a copy whole: emscripten's mmap reads the file into memory all the
/// same, and its munmap of part of a mapping hangs.
class Mapping {
public:
    explicit Mapping(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat s{};
        if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size > 0) {
            m_bytes.resize(static_cast<std::size_t>(s.st_size));
            std::size_t got = 0;
            while (got < m_bytes.size()) {
                const ssize_t n = ::read(fd, m_bytes.data() + got, m_bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got != m_bytes.size()) m_bytes.clear();
        }
        ::close(fd);
    }
    const unsigned char* data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    void Release(const unsigned char*) {}

private:
    std::vector<unsigned char> m_bytes;
};
#else
/// A copy mapped read-only and private: a hit costs no read into zeroed memory. What has been
/// taken is unmapped as the reading goes, so the copy and its values are never both resident.
class Mapping {
public:
    explicit Mapping(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat s{};
        if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(s.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(at);
                m_size = static_cast<std::size_t>(s.st_size);
                ::madvise(at, m_size, MADV_SEQUENTIAL);
            }
        }
        ::close(fd);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (m_data != nullptr && m_released < m_size) ::munmap(const_cast<unsigned char*>(m_data) + m_released, m_size - m_released);
    }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    /// Unmaps the whole pages before `end`: they are not read again.
    void Release(const unsigned char* end) {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t upto = static_cast<std::size_t>(end - m_data) / page * page;
        if (upto <= m_released) return;
        ::munmap(const_cast<unsigned char*>(m_data) + m_released, upto - m_released);
        m_released = upto;
    }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
};
#endif

// Copied and hashed a slice at a time, so each slice is hashed while it is still in the cache.
constexpr std::size_t kReadSliceBytes = std::size_t{256} << 10;

/// Reads a copy's payload in order into vectors, checking it against the header's checksum.
class PayloadReader {
public:
    PayloadReader(Mapping& map, const unsigned char* at, PayloadCheck check)
        : m_map(map), m_at(at), m_check(check), m_state(NewHashState()) {}

    /// The next `count` values into `out`; the counts were checked against the file's size.
    template <class T>
    void Take(std::uint64_t count, std::vector<T>& out) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.clear();
        out.reserve(static_cast<std::size_t>(count));
        const std::size_t perSlice = std::max<std::size_t>(1, kReadSliceBytes / sizeof(T));
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min<std::size_t>(perSlice, static_cast<std::size_t>(count) - done);
            const std::size_t bytes = n * sizeof(T);
            if (m_check == PayloadCheck::On) XXH3_64bits_update(m_state.get(), m_at, bytes);
            out.resize(done + n); // a slice at a time: zeroed while in the cache, then filled
            std::memcpy(out.data() + done, m_at, bytes);
            m_at += bytes;
            done += n;
            m_map.Release(m_at);
        }
    }
    bool Sound(std::uint64_t want) const { return m_check == PayloadCheck::Off || XXH3_64bits_digest(m_state.get()) == want; }

private:
    Mapping& m_map;
    const unsigned char* m_at;
    PayloadCheck m_check;
    HashState m_state;
};

/// Reads the copy at `path` when its header is exactly `want`'s (counts and checksum aside)
/// and its size is exactly the header plus the counts' payload; `fill` then reads the payload.
template <class Fill>
bool ReadCopy(const std::string& path, const Header& want, std::size_t size0, std::size_t size1, std::size_t size2,
              PayloadCheck check, Fill fill) {
    Mapping map(path);
    if (map.data() == nullptr || map.size() < sizeof(Header)) return false;
    Header h{};
    std::memcpy(&h, map.data(), sizeof h);
    if (std::memcmp(h.magic, want.magic, sizeof h.magic) != 0 || h.kind != want.kind || h.byteOrder != want.byteOrder ||
        std::memcmp(h.source, want.source, sizeof h.source) != 0 || std::memcmp(h.maker, want.maker, sizeof h.maker) != 0) {
        return false;
    }
    // Counts bounded by the file's size before they are multiplied.
    const std::uint64_t payload = map.size() - sizeof(Header);
    if (h.count0 > payload || h.count1 > payload || h.count2 > payload ||
        h.count0 * size0 + h.count1 * size1 + h.count2 * size2 != payload) {
        return false;
    }
    PayloadReader reader(map, map.data() + sizeof(Header), check);
    if (!fill(reader, h)) return false;
    return reader.Sound(h.payloadHash);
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
    // A text not yet read is keyed from its file, so a hit never reads it whole; the digest is
    // the one the run manifest records.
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
    const std::optional<std::string> key = file.loaded() ? Sha256Hex(file.text()) : file_digests::HashFile(file.path());
    if (!key) return std::nullopt;
    std::vector<float> grid;
    const auto fill = [&](PayloadReader& r, const Header& h) {
        if (h.count1 != 0 || h.count2 != 0) return false;
        r.Take(h.count0, grid);
        return true;
    };
    if (!ReadCopy(GridCopyPath(folder, *key), MakeHeader(Kind::Grid, *key, kGridMaker), sizeof(float), 0, 0, check, fill)) {
        return std::nullopt;
    }
    return grid;
}

std::optional<MeshLists> FindMesh(const std::string& path) {
    if (!MeshFormatCached(path)) return std::nullopt;
    const std::string folder = Folder();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    if (const std::uintmax_t size = fs::file_size(path, ec); ec || size > kMaxMeshBytes) return std::nullopt;
    const std::optional<std::string> hash = file_digests::HashFile(path);
    if (!hash) return std::nullopt;
    MeshLists lists;
    const auto fill = [&](PayloadReader& r, const Header& h) {
        r.Take(h.count0, lists.vertices);
        r.Take(h.count1, lists.triangles);
        r.Take(h.count2, lists.tree);
        return true;
    };
    if (!ReadCopy(MeshCopyPath(folder, *hash, path), MakeHeader(Kind::Mesh, *hash, kMeshMaker), sizeof(glm::vec3),
                  sizeof(std::uint32_t), sizeof(std::uint32_t), PayloadCheck::On, fill)) {
        return std::nullopt;
    }
    // What a sound import leaves: whole triangles naming listed vertices, at least one, and
    // finite vertices. Anything else is left to the import to report. The tree is checked by
    // whoever takes it.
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
    const std::string hash = Sha256Hex(text);
    const std::string path = GridCopyPath(folder, hash);
    Header h = MakeHeader(Kind::Grid, hash, kGridMaker);
    h.count0 = grid.size();
    WriteCopy(path, h, {PieceOf(grid)});
    return path;
}

std::string StoreMesh(const std::string& folder, const std::string& path, const Mesh& mesh,
                      const std::vector<std::uint32_t>& tree) {
    if (!MeshFormatCached(path)) throw InputError(path + ": only OBJ, STL and PLY meshes are cached");
    RequireFiniteVertices(path, mesh); // never a copy of what LoadMeshFile refuses
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxMeshBytes);
    if (!bytes) throw InputError(path + ": cannot read to cache (or over " + std::to_string(kMaxMeshBytes >> 20) + " MiB)");
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string hash = Sha256Hex(*bytes);
    const std::string copy = MeshCopyPath(folder, hash, path);
    Header h = MakeHeader(Kind::Mesh, hash, kMeshMaker);
    h.count0 = mesh.vertices.size();
    h.count1 = mesh.triangles.size();
    h.count2 = tree.size();
    WriteCopy(copy, h, {PieceOf(mesh.vertices), PieceOf(mesh.triangles), PieceOf(tree)});
    return copy;
}

} // namespace sonotouch::asset_cache
