#include "platform/assets/MeshImport.h"

#include "platform/base/Errors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sonotouch {
namespace {

class MeshImportTest : public ::testing::Test {
protected:
    std::filesystem::path m_dir;

    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("sonotouch_meshimport_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

glm::vec3 TriangleNormal(const Mesh& m, std::size_t t) {
    const glm::vec3 a = m.vertices[m.triangles[3 * t]];
    const glm::vec3 b = m.vertices[m.triangles[3 * t + 1]];
    const glm::vec3 c = m.vertices[m.triangles[3 * t + 2]];
    return glm::cross(b - a, c - a);
}

// Two objects: a quad facing +y and a triangle sharing one of its corners.
TEST_F(MeshImportTest, ObjMergesObjectsTriangulatesAndJoinsVertices) {
    const std::string path = Write("two.obj",
                                   "o quad\n"
                                   "v 0 0 0\nv 0 0 -1\nv 1 0 -1\nv 1 0 0\n"
                                   "f 1 4 3 2\n"
                                   "o tri\n"
                                   "v 1 0 0\nv 2 0 0\nv 1 1 0\n"
                                   "f 5 6 7\n");
    const auto mesh = LoadMeshFile(path);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->triangleCount(), 3u);
    EXPECT_EQ(mesh->vertices.size(), 6u); // (1, 0, 0) appears twice in the file
    EXPECT_EQ(mesh->name, "two");
    // Winding as written: the quad faces +y, the triangle +z.
    for (std::size_t t = 0; t < 2; ++t) EXPECT_GT(TriangleNormal(*mesh, t).y, 0.0f);
    EXPECT_GT(TriangleNormal(*mesh, 2).z, 0.0f);
    EXPECT_NEAR(mesh->bounds().max.x, 2.0f, 1e-6f);
    EXPECT_NEAR(mesh->bounds().min.z, -1.0f, 1e-6f);
}

// A node that moves and mirrors its mesh: positions follow the node, winding stays outward.
TEST_F(MeshImportTest, ColladaNodeTransformIsApplied) {
    const std::string path = Write("node.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri"><mesh>
      <source id="tri-pos">
        <float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common>
      </source>
      <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="moved" name="moved">
        <matrix>-1 0 0 5  0 1 0 0  0 0 1 0  0 0 0 1</matrix>
        <instance_geometry url="#tri"/>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
    const auto mesh = LoadMeshFile(path);
    ASSERT_EQ(mesh->triangleCount(), 1u);
    const Bounds b = mesh->bounds();
    EXPECT_NEAR(b.min.x, 4.0f, 1e-6f);
    EXPECT_NEAR(b.max.x, 5.0f, 1e-6f);
    EXPECT_NEAR(b.max.y, 1.0f, 1e-6f);
    // The file's triangle faces +z; mirrored in x it would face -z unless the winding is fixed.
    EXPECT_GT(TriangleNormal(*mesh, 0).z, 0.0f);
}

TEST_F(MeshImportTest, BadFilesNameThePathAndTheReason) {
    struct Case {
        const char* name;
        const char* file;
        const char* text; // nullptr: the file is not created
        const char* reason;
    };
    const Case cases[] = {
        {"Missing", "missing.obj", nullptr, "no such file"},
        {"LinesOnly", "lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", "the file holds no triangles"},
        {"NotAModel", "noise.stl", "this is not a model\n", ""},
        {"UnknownFormat", "model.xyz123", "v 0 0 0\n", ""},
        // The importer would never return on this one.
        {"PlyHeaderWithoutEnd", "open.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n0 0 0\n",
         "a PLY header that ends with an \"end_header\" line, without a NUL byte, within its first 65536 bytes"},
        // A face row that is not a number fails one of the importer's own checks, which would
        // end the process.
        {"PlyFaceListBreaksTheImporter", "faces.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
         "3 0 2 1\n3 0 1 3\nX3 0 3 2\n3 1 2 3\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text ? Write(c.file, c.text) : (m_dir / c.file).string();
        try {
            LoadMeshFile(path);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            const std::string what = e.what();
            const std::string prefix = path + ": cannot load mesh: ";
            EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
            EXPECT_GT(what.size(), prefix.size()) << "the reason is missing";
            if (*c.reason) {
                EXPECT_EQ(what.substr(prefix.size()), c.reason);
            }
        }
    }
}

// Refused at load, so that no run, bake or feature text carries a NaN; the values are the
// file's, and the number is the vertex's as loaded (in the order the faces first use them).
TEST_F(MeshImportTest, AVertexThatIsNotFiniteIsRefusedWithItsNumberAndValues) {
    struct Case {
        const char* name;
        std::string obj;
        const char* vertex;
        const char* got;
    };
    const auto withVertex4 = [](const std::string& v) {
        return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv " + v + "\nv 0 0 1\nf 1 2 3\nf 1 4 5\n";
    };
    const Case cases[] = {
        {"NotANumber", withVertex4("nan 0 1"), "4", "(nan, 0, 1)"},
        {"Infinity", withVertex4("0 inf 1"), "4", "(0, inf, 1)"},
        {"NegativeInfinity", withVertex4("0.25 0 -inf"), "4", "(0.25, 0, -inf)"},
        {"BeyondTheFloatRange", withVertex4("1e39 0.5 1"), "4", "(inf, 0.5, 1)"},
        {"FileVertex2FirstUsedFourth", "v 0 0 0\nv nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 3 4\nf 1 2 3\n", "4", "(nan, 0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("bad.obj", c.obj);
        EXPECT_EQ(test::MessageOf<InputError>([&] { LoadMeshFile(path); }),
                  path + ": vertex " + c.vertex +
                      " is not finite: expected coordinates within the float range (about 3.4e38), got " + c.got);
    }
    // A vertex no face uses is not part of the mesh.
    const auto unused = LoadMeshFile(Write("unused.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\nf 1 2 3\n"));
    EXPECT_EQ(unused->vertices.size(), 3u);
}

TEST(JoinIdenticalVertices, JoinsSignedZerosAndDropsCollapsedTriangles) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {1, 0, 0}};
    m.triangles = {0, 1, 2, 3, 4, 2, 0, 3, 1};
    JoinIdenticalVertices(m);
    EXPECT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));
}

/// The fuzzer's reproducers on which the importer's PLY reader never returned.
TEST(MeshImportFindings, PlyHeadersTheImporterWouldNeverFinishAreInputErrors) {
    for (const char* name : {"ply_header_without_end_header.ply", "ply_nul_before_end_header.ply", "ply_end_header_not_on_its_own_line.ply"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(SONOTOUCH_SOURCE_DIR) + "/fuzz/findings/mesh/" + name;
        try {
            LoadMeshFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("a PLY header that ends with"), std::string::npos) << e.what();
        }
    }
}

TEST(MeshImportFindings, AFileTheImporterCrashesOnIsAnInputError) {
    const std::string path = std::string(SONOTOUCH_SOURCE_DIR) + "/fuzz/findings/mesh/ply_binary_faces_crash_importer.ply";
    try {
        LoadMeshFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": cannot load mesh: the importer crashed on this file (signal 11)");
    }
}

// The importer may hand back a broken face with an index of its own making (the fuzzer's
// PLY inputs with broken face rows; what it makes of them differs from build to build).
TEST(MeshImportFindings, AFaceNamingAVertexPastTheListIsAnInputError) {
    Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.triangles = {0, 2, 1, 1, 32661, 3};
    try {
        RequireFacesWithinVertices("face.ply", mesh);
        ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "face.ply: cannot load mesh: faces that name only the file's 4 vertices");
    }
    mesh.triangles = {0, 2, 1, 1, 2, 3};
    EXPECT_NO_THROW(RequireFacesWithinVertices("face.ply", mesh));
}

TEST(MeshImportFindings, AFileFailingTheImportersOwnChecksIsAnInputError) {
    const std::string path = std::string(SONOTOUCH_SOURCE_DIR) + "/fuzz/findings/mesh/ply_unknown_header_line_aborts.ply";
    try {
        LoadMeshFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("the importer's own check failed"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace sonotouch
