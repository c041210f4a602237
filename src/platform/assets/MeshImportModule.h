#pragma once

// The interface between LoadMeshFile and the mesh importer module (libsonotouch_meshimport.so),
// which holds Assimp. Assimp is large and slow to load, so a run that names no mesh file
// never loads it; the module is opened on the first mesh file.

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sonotouch::mesh_module {

/// Bumped whenever the function below changes, so that a stale module is not used.
constexpr int kAbi = 1;
constexpr const char* kFileName = "libsonotouch_meshimport.so";
constexpr const char* kImportSymbol = "sonotouch_import_mesh";
constexpr const char* kAbiSymbol = "sonotouch_import_mesh_abi";

/// Reads every mesh of a model file into one vertex and triangle list in the file's model
/// frame (node transforms applied, polygons triangulated, winding as the file has it).
/// False with the reason in `error` when the file cannot be read; never throws.
using ImportFunction = bool (*)(const char* path, std::vector<glm::vec3>* vertices,
                                std::vector<std::uint32_t>* triangles, std::string* error);
using AbiFunction = int (*)();

} // namespace sonotouch::mesh_module
