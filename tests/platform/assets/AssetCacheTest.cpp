/*
 * Checks the cache that keeps imported meshes and parsed number grids as binary copies on disk,
 * and the text asset that can put off reading its file. A mesh test writes a source file, stores a
 * copy for it and loads the file again; storing a mesh unlike the source shows whether the cache
 * or the importer answered. The damage tests overwrite a stored copy at fixed offsets and expect
 * the lookup to find nothing, so the offsets below have to follow the layout the cache writes.
 * Lookups take their folder from the environment, while StoreMesh and StoreGrid are handed theirs.
 */
#include "platform/assets/AssetCache.h"

#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"

#include "CacheFolderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

using AssetCacheTest = test::CacheFolderTest;

// One face with four corners, so the import has four vertices and cannot be mistaken for the
// marker with its three.
const std::string kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// A copy's layout: a 160-byte header whose last 8 bytes are the XXH3 checksum of the payload
// that follows, after the counts of its pieces (the last one the mesh tree's words).
constexpr std::size_t kHeaderBytes = 160;
constexpr std::size_t kChecksumAt = 152;
// The tree count fills the 8 bytes right before the checksum: 144 + 8 = 152. Erasing 16 bytes from
// here removes both, erasing 8 removes the count alone.
constexpr std::size_t kTreeCountAt = 144;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncating matters when the damaged copy is shorter than the good one: a tail left from the old
// file would hide the cut.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The checksum made to match the payload again, as a copy made from damaged data would have.
void Reseal(std::string& b) {
    // The hash covers the payload and not the header. `b` must hold at least the header, or the
    // length would wrap around.
    const std::uint64_t hash = XXH3_64bits(b.data() + kHeaderBytes, b.size() - kHeaderBytes);
    std::memcpy(b.data() + kChecksumAt, &hash, sizeof hash);
}

void PutFloat(std::string& b, std::size_t at, float v) { std::memcpy(b.data() + at, &v, sizeof v); }

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A mesh unlike what the file holds: when LoadMeshFile returns it, it came from the cache.
Mesh Marker() {
    Mesh m;
    m.vertices = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    m.triangles = {0, 1, 2};
    return m;
}

TEST_F(AssetCacheTest, MeshCopyIsFoundByTheFileBytesAndLoadsLikeAnImport) {
    const std::string obj = Write("quad.obj", kQuadObj);
    const auto imported = ImportMeshFile(obj);
    asset_cache::StoreMesh(Cache(), obj, *imported);
    const auto cached = LoadMeshFile(obj);
    EXPECT_EQ(cached->vertices, imported->vertices);
    EXPECT_EQ(cached->triangles, imported->triangles);
    EXPECT_EQ(cached->name, "quad");
    EXPECT_EQ(cached->version, imported->version);

    // The same bytes under another name and folder find the same copy.
    asset_cache::StoreMesh(Cache(), obj, Marker());
    const auto renamed = LoadMeshFile(Write("elsewhere.obj", kQuadObj));
    EXPECT_EQ(renamed->vertices, Marker().vertices);
    // The name comes from the file that was asked for, not from the one the copy was made from.
    EXPECT_EQ(renamed->name, "elsewhere");
    // Other bytes, or the same bytes read by another format's reader, do not.
    EXPECT_EQ(LoadMeshFile(Write("other.obj", kQuadObj + "\n"))->vertices, imported->vertices);
    // The bytes are the same as the OBJ's, so the format has to be part of what a copy is found
    // by.
    EXPECT_FALSE(asset_cache::FindMesh(Write("quad.stl", kQuadObj)));
}

TEST_F(AssetCacheTest, AMeshCopyKeepsItsTreeForTheMeshAsLoaded) {
    const std::string obj = Write("quad.obj", kQuadObj);
    // The words need not form a usable tree: the test asks only that they come back unchanged.
    const std::vector<std::uint32_t> tree = {1, 2, 3, 4, 5};
    asset_cache::StoreMesh(Cache(), obj, Marker(), tree);
    const auto loaded = LoadMeshFile(obj);
    ASSERT_TRUE(loaded->tree);
    EXPECT_EQ(loaded->tree->words, tree);
    // The tree names the version of the mesh it was built for, so it has to carry the version of
    // the mesh just loaded.
    EXPECT_EQ(loaded->tree->meshVersion, loaded->version);
    // Without a tree (or from the importer) the mesh has none: the collider builds it.
    asset_cache::StoreMesh(Cache(), obj, Marker());
    EXPECT_FALSE(LoadMeshFile(obj)->tree);
    EXPECT_FALSE(ImportMeshFile(obj)->tree);
}

TEST_F(AssetCacheTest, DamagedOrForeignMeshCopiesArePassedOver) {
    const std::string obj = Write("quad.obj", kQuadObj);
    const std::string copy = asset_cache::StoreMesh(Cache(), obj, Marker(), {7, 8, 9});
    const std::string good = ReadBytes(copy);
    // 160 + 36 + 12 + 12 = 220 bytes: vertices from 160, face indices from 196 and tree words from
    // 208. The damage cases below count on these places.
    ASSERT_EQ(good.size(), kHeaderBytes + 3 * 12 + 3 * 4 + 3 * 4);
    // Without this check, a copy that could not be found for some other reason would let all the
    // cases below pass.
    ASSERT_TRUE(asset_cache::FindMesh(obj));
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        // Where this is false, the checksum may be what turns the copy down. Resealing gets the
        // damage past it, so that the checks on the values themselves have to catch it.
        bool resealed = false; // the checksum matches the damaged payload
    };
    // The face case writes at 220 - 16 = 204, the last index, turning 2 into 9 where there are
    // three vertices. The infinity goes to 160 + 20, the z of the second vertex.
    const Case cases[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"a byte too many", [](std::string& b) { b += '\0'; }},
        {"another magic", [](std::string& b) { b[0] = 'X'; }},
        {"the previous format, without a checksum",
         [](std::string& b) {
             // Byte 7 holds the format's digit. The erased bytes shorten the header as well, so
             // the copy has the older layout and not just an older number.
             b[7] = '1';
             b.erase(kTreeCountAt, 16);
         }},
        {"the previous format, without a tree",
         [](std::string& b) {
             b[7] = '2';
             b.erase(kTreeCountAt, 8);
         }},
        {"made by another importer", [](std::string& b) { b[80] ^= 1; }},
        {"keyed for other bytes", [](std::string& b) { b[16] = b[16] == 'a' ? 'b' : 'a'; }},
        {"only the header", [](std::string& b) { b.resize(kHeaderBytes); }},
        {"one payload byte flipped", [](std::string& b) { b[kHeaderBytes + 5] ^= 0x10; }},
        {"a vertex made NaN", [](std::string& b) { PutFloat(b, kHeaderBytes + 4, kNaN); }},
        {"another checksum", [](std::string& b) { b[kChecksumAt] ^= 1; }},
        {"a face past the vertices", [](std::string& b) { b[b.size() - 3 * 4 - 4] = 9; }, true},
        {"a tree word flipped", [](std::string& b) { b[b.size() - 2] ^= 0x04; }},
        {"the tree cut short", [](std::string& b) { b.resize(b.size() - 4); }},
        {"the tree's count one more", [](std::string& b) { b[kTreeCountAt] += 1; }},
        {"a vertex made NaN, checksum to match", [](std::string& b) { PutFloat(b, kHeaderBytes + 4, kNaN); }, true},
        {"a vertex made infinite, checksum to match",
         [](std::string& b) { PutFloat(b, kHeaderBytes + 20, std::numeric_limits<float>::infinity()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        if (c.resealed) Reseal(bytes);
        WriteBytes(copy, bytes);
        EXPECT_FALSE(asset_cache::FindMesh(obj));
        // The importer answers instead.
        EXPECT_EQ(LoadMeshFile(obj)->vertices, ImportMeshFile(obj)->vertices);
    }
    // The undamaged copy is still found: nothing above was passed over for another reason.
    WriteBytes(copy, good);
    EXPECT_EQ(LoadMeshFile(obj)->vertices, Marker().vertices);
}

TEST_F(AssetCacheTest, DamagedGridCopiesArePassedOver) {
    std::string text;
    // Makes the text long enough to be cached. These 20000 lines and the three zeros below give
    // 20003 numbers, none of them 0.25, so a grid full of 0.25 must have come from the copy.
    for (int i = 0; i < 20000; ++i) text += std::to_string(i % 200 - 100) + ".5\n";
    text += "0\n0\n0\n";
    ASSERT_GE(text.size(), asset_cache::kMinGridBytes);
    const std::vector<float> values(20003, 0.25f);
    const std::string copy = asset_cache::StoreGrid(Cache(), text, values);
    const std::string good = ReadBytes(copy);
    ASSERT_EQ(good.size(), kHeaderBytes + values.size() * sizeof(float));
    const TextAsset held("grid.txt", text);
    ASSERT_EQ(asset_cache::FindGrid(held), values);
    // The offset of value 20003 / 2 = 10001, that is 160 + 10001 * 4 = 40164.
    const std::size_t middle = kHeaderBytes + values.size() / 2 * sizeof(float);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"the previous format, without a checksum",
         [](std::string& b) {
             b[7] = '1';
             b.erase(kTreeCountAt, 16);
         }},
        {"the previous format, without a tree",
         [](std::string& b) {
             b[7] = '2';
             b.erase(kTreeCountAt, 8);
         }},
        {"one payload byte flipped", [&](std::string& b) { b[middle + 3] ^= 0x01; }},
        {"the last payload byte flipped", [](std::string& b) { b.back() = static_cast<char>(b.back() ^ 0x80); }},
        {"a value made NaN", [&](std::string& b) { PutFloat(b, middle, kNaN); }},
        {"a value made 1000", [&](std::string& b) { PutFloat(b, middle, 1000.0f); }},
        {"two values changed, their sum kept",
         [&](std::string& b) {
             // 0.25 + 0.25 becomes 0.5 + 0, so a check that merely adds up the values would not
             // notice.
             PutFloat(b, middle, 0.5f);
             PutFloat(b, middle + 4, 0.0f);
         }},
        {"another checksum", [](std::string& b) { b[kChecksumAt + 7] ^= 0x40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        WriteBytes(copy, bytes);
        EXPECT_FALSE(asset_cache::FindGrid(held));
    }
    // Left unchecked, a payload change would have been loaded as it stands.
    std::string damaged = good;
    PutFloat(damaged, middle, kNaN);
    WriteBytes(copy, damaged);
    const std::optional<std::vector<float>> unchecked = asset_cache::FindGrid(held, asset_cache::PayloadCheck::Off);
    ASSERT_TRUE(unchecked);
    // The same index that `middle` was worked out from, so this is the very value that was
    // overwritten.
    EXPECT_TRUE(std::isnan((*unchecked)[values.size() / 2]));
    WriteBytes(copy, good);
    EXPECT_EQ(asset_cache::FindGrid(held), values);
}

// The message counts vertices from 1, so index 1 is reported as vertex 2. The mesh is refused
// before anything is left in the folder.
TEST_F(AssetCacheTest, AMeshWithAVertexThatIsNotFiniteHasNoCopy) {
    const std::string obj = Write("quad.obj", kQuadObj);
    Mesh bad = Marker();
    bad.vertices[1].y = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(test::MessageOf<InputError>([&] { asset_cache::StoreMesh(Cache(), obj, bad); }),
              obj + ": vertex 2 is not finite: expected coordinates within the float range (about 3.4e38), got (6, -inf, 5)");
    EXPECT_TRUE(fs::is_empty(Cache()));
}

TEST_F(AssetCacheTest, NoFolderMeansNoCache) {
    const std::string obj = Write("quad.obj", kQuadObj);
    asset_cache::StoreMesh(Cache(), obj, Marker());
    ASSERT_TRUE(asset_cache::FindMesh(obj));
    // The copy is still on disk, but with the variable empty it is not looked for. The four
    // vertices at the end show that the importer answered and not the marker.
    const test::ScopedEnv none("SONOTOUCH_ASSET_CACHE", "");
    EXPECT_EQ(asset_cache::Folder(), "");
    EXPECT_FALSE(asset_cache::FindMesh(obj));
    EXPECT_EQ(LoadMeshFile(obj)->vertices.size(), 4u);
}

// The extension is compared without regard to case, and the last one decides, so e.obj.txt is not
// an OBJ. A glTF file can refer to other files, whose changes would not show in its own bytes.
TEST_F(AssetCacheTest, OnlySelfContainedMeshFormatsAreCached) {
    for (const char* path : {"a.obj", "b.OBJ", "c.stl", "d.ply"}) EXPECT_TRUE(asset_cache::MeshFormatCached(path)) << path;
    for (const char* path : {"a.gltf", "b.glb", "c.fbx", "d", "e.obj.txt"}) EXPECT_FALSE(asset_cache::MeshFormatCached(path)) << path;
    const std::string gltf = Write("a.gltf", "{}");
    EXPECT_EQ(test::MessageOf<InputError>([&] { asset_cache::StoreMesh(Cache(), gltf, Marker()); }),
              gltf + ": only OBJ, STL and PLY meshes are cached");
}

TEST_F(AssetCacheTest, ATextReadLaterIsReadOnFirstUseAndAgainAfterAFailure) {
    const std::string path = Write("later.txt", "1\n2\n");
    const TextAsset later("later.txt", path, TextAsset::ReadLater{});
    EXPECT_FALSE(later.loaded());
    EXPECT_EQ(later.path(), path);
    // Changed before its first use: what is read is what the file holds then.
    Write("later.txt", "3\n");
    EXPECT_EQ(later.text(), "3\n");
    EXPECT_TRUE(later.loaded());
    Write("later.txt", "4\n");
    // Once read, the text is held, so a later change to the file is not seen.
    EXPECT_EQ(later.text(), "3\n");

    const std::string gone = Write("gone.txt", "5\n");
    const TextAsset missing("gone.txt", gone, TextAsset::ReadLater{});
    fs::remove(gone);
    EXPECT_EQ(test::MessageOf<FileError>([&] { (void)missing.text(); }),
              "file error: cannot open \"" + gone + "\": No such file or directory");
    // A failed read leaves the asset unloaded, so the next call to text() tries the file again and
    // succeeds once it is back.
    EXPECT_FALSE(missing.loaded());
    Write("gone.txt", "6\n");
    EXPECT_EQ(missing.text(), "6\n");

    // Text handed over directly counts as loaded from the start and has no file behind it, hence
    // the empty path.
    const TextAsset held("held.txt", "7\n");
    EXPECT_TRUE(held.loaded());
    EXPECT_EQ(held.path(), "");
}

} // namespace
} // namespace sonotouch
