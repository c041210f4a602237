// Writes the generated shape meshes of assets/ (metres, counter-clockwise outward winding).
//   make_shapes ASSETS_DIR             cube, pyramid (+ its ordered corner text), hammer, animal
//   make_shapes bunny RAW.obj OUT.obj  rescales the scanned bunny to metres, bounds centred
//   make_shapes x-mirror-features MESH CORNERS EDGES
//                                      sharp features (30 degrees) stored as (-x, y, z), for
//                                      the collider conditions, which load with the x mirror
#include "Shapes.h"

#include "bake/FeatureExtract.h"
#include "platform/assets/MeshImport.h"
#include "platform/base/Errors.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace sonotouch;

// The scanned bunny stands about 0.17 m tall once scaled (its raw height is about 9.66 units).
constexpr float kBunnyHeight = 0.17f;
constexpr float kPyramidSide = 0.3f, kPyramidHeight = 0.3f;

void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw InputError(path.string() + ": cannot write");
    std::cerr << "wrote " << path.string() << "\n";
}

void WriteMesh(const std::filesystem::path& path, const Mesh& m, const std::string& comment) {
    Write(path, shapes::ObjText(m, comment));
}

void MakeAll(const std::filesystem::path& dir) {
    WriteMesh(dir / "cube/cube.obj", shapes::Box(glm::vec3(-0.5f), glm::vec3(0.5f)), "unit cube, -0.5 .. 0.5");

    const Mesh pyramid = shapes::Pyramid(kPyramidSide, kPyramidHeight);
    WriteMesh(dir / "pyramid/pyramid.obj", pyramid, "square pyramid, base 0.3 x 0.3 at y = -0.15, apex at y = 0.15");
    // Apex first, then the base corners b0..b3 in the mesh's vertex order (see Shapes.h).
    std::ostringstream corners;
    WriteCorners(corners, pyramid.vertices);
    Write(dir / "pyramid/pyramid_corners.txt", corners.str());

    WriteMesh(dir / "hammer/hammer.obj", shapes::Hammer(), "hammer: 16 x 5 x 5 cm head on a 3 x 25 x 3 cm handle");
    WriteMesh(dir / "hammer/hammer_head.obj", shapes::HammerHead(), "hammer head hull");
    WriteMesh(dir / "hammer/hammer_handle.obj", shapes::HammerHandle(), "hammer handle hull");

    const shapes::Animal animal = shapes::MakeAnimal();
    WriteMesh(dir / "animal/animal.obj", animal.whole, "animal figure: union of overlapping closed parts");
    WriteMesh(dir / "animal/animal_feet.obj", animal.feet, "animal feet region");
    WriteMesh(dir / "animal/animal_tail.obj", animal.tail, "animal tail region");
    WriteMesh(dir / "animal/animal_ears.obj", animal.ears, "animal ears region");
}

void MakeBunny(const std::string& raw, const std::string& out) {
    auto mesh = LoadMeshFile(raw);
    const Bounds b = mesh->bounds();
    const float scale = kBunnyHeight / b.size().y;
    for (glm::vec3& v : mesh->vertices) v = (v - b.center()) * scale;
    WriteMesh(out, *mesh, "Stanford bunny (Stanford 3D Scanning Repository), metres, bounds centred");
}

void MakeXMirrorFeatures(const std::string& mesh, const std::string& corners, const std::string& edges) {
    const SharpFeatures f = ExtractSharpFeatures(*LoadMeshFile(mesh));
    std::ostringstream c, e;
    WriteCorners(c, f.corners, Mirror::X);
    WriteEdges(e, f.edges, Mirror::X);
    Write(corners, c.str());
    Write(edges, e.str());
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2) {
            MakeAll(argv[1]);
        } else if (argc == 4 && std::string(argv[1]) == "bunny") {
            MakeBunny(argv[2], argv[3]);
        } else if (argc == 5 && std::string(argv[1]) == "x-mirror-features") {
            MakeXMirrorFeatures(argv[2], argv[3], argv[4]);
        } else {
            std::cerr << "usage: make_shapes ASSETS_DIR | make_shapes bunny RAW.obj OUT.obj |"
                         " make_shapes x-mirror-features MESH CORNERS EDGES\n";
            return 2;
        }
    } catch (const InputError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
