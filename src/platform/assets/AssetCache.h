#pragma once

#include "platform/assets/Mesh.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {
class TextAsset;
}

namespace sonotouch::asset_cache {

// Build-made binary copies of imported meshes (with their triangle trees) and parsed distance
// grids, named by the SHA-256 of the source file's bytes: the digest the run manifest records,
// taken once (platform/assets/FileDigests.h). A run of a shipped scene then skips the mesh importer (tens of
// milliseconds to load, even for a tiny file) and the parsing of grids of millions of lines.
// A copy holds exactly what the uncached path makes of the same bytes, so no output depends on
// whether one was found; a missing, foreign or damaged copy is passed over. A copy's header
// holds a checksum (XXH3) of its payload, so a copy damaged anywhere is found out.

/// Grid texts shorter than this are not looked up: parsing them costs less than the hash.
inline constexpr std::size_t kMinGridBytes = std::size_t{64} << 10;

/// Mesh files larger than this are not looked up (they would be read twice on a miss).
inline constexpr std::size_t kMaxMeshBytes = std::size_t{256} << 20;

/// The folder looked in: $SONOTOUCH_ASSET_CACHE when set (set but empty: no cache), else
/// "asset-cache" beside the executable (a build folder), else in the data folder (an
/// installed program). Empty when none of them exists.
std::string Folder();

/// True for the mesh formats whose geometry is all in the one file (OBJ, STL, PLY); a glTF's
/// buffers, for one, may lie in other files that the hash would not cover.
bool MeshFormatCached(const std::string& path);

/// Whether a copy's payload is checked against its checksum. Off only to time what the check
/// costs (bench/platform/AssetCacheBench.cpp): a run always checks.
enum class PayloadCheck { On, Off };

/// The parsed grid of the text from Folder(), if a sound copy of it is there. A text still to
/// be read stays unread: its file is hashed, not held.
std::optional<std::vector<float>> FindGrid(const TextAsset& file, PayloadCheck check = PayloadCheck::On);

/// The imported vertices and triangles of the mesh file at `path` from Folder(), if its format
/// is cached and a sound copy of its bytes is there (whole triangles, finite vertices), with the
/// triangle tree's image that was stored with them (TriangleBvh::Image(); empty when none).
struct MeshLists {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> tree;
};
std::optional<MeshLists> FindMesh(const std::string& path);

/// Writes the copy of `grid`, parsed from `text`, into `folder` (made when missing) through
/// a temporary file; returns the copy's path. OutputError when it cannot be written.
std::string StoreGrid(const std::string& folder, std::string_view text, const std::vector<float>& grid);

/// Writes the copy of `mesh`, imported from the file at `path`, with the image of its triangle
/// tree (TriangleBvh::Image() of a tree built over it), into `folder`; returns the copy's path.
/// InputError when the format is not cached or a vertex is not finite (the message of
/// RequireFiniteVertices); OutputError when the copy cannot be written.
std::string StoreMesh(const std::string& folder, const std::string& path, const Mesh& mesh,
                      const std::vector<std::uint32_t>& tree = {});

} // namespace sonotouch::asset_cache
