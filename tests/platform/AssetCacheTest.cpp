/*
 * Exercises a folder of imported mesh copies, and text assets that are read on first use.
 * StoreMesh writes a copy keyed by the file's bytes and format, FindMesh looks it up, and
 * LoadMeshFile takes it or falls back to the importer. The tests mostly store a mesh that differs
 * from the file, so the vertices that come back tell which of the two answered.
 */
#include "platform/AssetCache.h"

#include "platform/Errors.h"
#include "platform/MeshImport.h"
#include "platform/Text.h"

#include "CacheFolderTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

using AssetCacheTest = test::CacheFolderTest;

// One square face over 4 vertices. The marker mesh has 3, so the vertex count alone tells an
// import from a cached copy.
const std::string kQuadObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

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
    // The name follows the path being loaded, not the stored copy, as the renamed file below
    // shows.
    EXPECT_EQ(cached->name, "quad");
    EXPECT_EQ(cached->version, imported->version);

    // The same bytes under another name and folder find the same copy.
    asset_cache::StoreMesh(Cache(), obj, Marker());
    // Getting the marker also shows that the second StoreMesh for the same bytes replaced the
    // first copy.
    const auto renamed = LoadMeshFile(Write("elsewhere.obj", kQuadObj));
    EXPECT_EQ(renamed->vertices, Marker().vertices);
    EXPECT_EQ(renamed->name, "elsewhere");
    // Other bytes, or the same bytes read by another format's reader, do not.
    EXPECT_EQ(LoadMeshFile(Write("other.obj", kQuadObj + "\n"))->vertices, imported->vertices);
    // The extension is part of the lookup: these bytes have a copy as OBJ, yet none as STL.
    EXPECT_FALSE(asset_cache::FindMesh(Write("quad.stl", kQuadObj)));
}

TEST_F(AssetCacheTest, DamagedOrForeignMeshCopiesArePassedOver) {
    const std::string obj = Write("quad.obj", kQuadObj);
    const std::string copy = asset_cache::StoreMesh(Cache(), obj, Marker());
    std::string good;
    {
        std::ifstream in(copy, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Without this, a copy that was never found would let every damaged case pass.
    ASSERT_TRUE(asset_cache::FindMesh(obj));
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each case changes one thing in a good copy. The XOR and the a/b swap alter their byte
    // whatever it held. The fourth byte from the end is the low byte of the last triangle index: 2
    // becomes 9, while the marker only has vertices 0 to 2. The header alone is 144 bytes.
    const Case cases[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"a byte too many", [](std::string& b) { b += '\0'; }},
        {"another magic", [](std::string& b) { b[0] = 'X'; }},
        {"made by another importer", [](std::string& b) { b[80] ^= 1; }},
        {"keyed for other bytes", [](std::string& b) { b[16] = b[16] == 'a' ? 'b' : 'a'; }},
        {"a face past the vertices", [](std::string& b) { b[b.size() - 4] = 9; }},
        {"only the header", [](std::string& b) { b.resize(144); }},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so damage does not pile up from case to case.
        std::string bytes = good;
        c.damage(bytes);
        // The stream is a temporary, so it is flushed and closed by the end of this statement,
        // before FindMesh opens the file.
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_FALSE(asset_cache::FindMesh(obj)) << c.name;
        // The importer answers instead.
        EXPECT_EQ(LoadMeshFile(obj)->vertices.size(), 4u) << c.name;
    }
}

TEST_F(AssetCacheTest, NoFolderMeansNoCache) {
    const std::string obj = Write("quad.obj", kQuadObj);
    asset_cache::StoreMesh(Cache(), obj, Marker());
    ASSERT_TRUE(asset_cache::FindMesh(obj));
    // Empties the variable until the end of the test. The copy is still on disk, and since lookups
    // worked a line earlier, the change must be noticed while the process runs.
    const test::ScopedEnv none("SONOTOUCH_ASSET_CACHE", "");
    EXPECT_EQ(asset_cache::Folder(), "");
    EXPECT_FALSE(asset_cache::FindMesh(obj));
    EXPECT_EQ(LoadMeshFile(obj)->vertices.size(), 4u);
}

TEST_F(AssetCacheTest, OnlySelfContainedMeshFormatsAreCached) {
    // Upper or lower case makes no difference, and just the last extension counts, so "e.obj.txt"
    // is out.
    for (const char* path : {"a.obj", "b.OBJ", "c.stl", "d.ply"}) EXPECT_TRUE(asset_cache::MeshFormatCached(path)) << path;
    for (const char* path : {"a.gltf", "b.glb", "c.fbx", "d", "e.obj.txt"}) EXPECT_FALSE(asset_cache::MeshFormatCached(path)) << path;
    const std::string gltf = Write("a.gltf", "{}");
    // The refusal goes by the path's format: the mesh handed over is the same marker that is
    // stored for OBJ files elsewhere.
    EXPECT_EQ(test::MessageOf<InputError>([&] { asset_cache::StoreMesh(Cache(), gltf, Marker()); }),
              gltf + ": only OBJ, STL and PLY meshes are cached");
}

// text() reads the file once and keeps the result, even on a const asset. A failed read keeps
// nothing, so the next call tries again.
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
    // The file now holds "4", but the text from the first read stands.
    EXPECT_EQ(later.text(), "3\n");

    const std::string gone = Write("gone.txt", "5\n");
    const TextAsset missing("gone.txt", gone, TextAsset::ReadLater{});
    fs::remove(gone);
    EXPECT_EQ(test::MessageOf<FileError>([&] { (void)missing.text(); }),
              "file error: cannot open \"" + gone + "\": No such file or directory");
    EXPECT_FALSE(missing.loaded());
    Write("gone.txt", "6\n");
    // The file is back with other content, and the same asset that threw now reads it.
    EXPECT_EQ(missing.text(), "6\n");

    // Text given directly counts as loaded from the start and has no path to read from.
    const TextAsset held("held.txt", "7\n");
    EXPECT_TRUE(held.loaded());
    EXPECT_EQ(held.path(), "");
}

} // namespace
} // namespace sonotouch
