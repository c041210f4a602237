#pragma once

#include "platform/assets/Mesh.h"

#include <memory>
#include <string>

namespace sonotouch {

/// Loads every mesh of a model file (OBJ, STL, PLY, glTF, FBX, Collada, ...) into one Mesh in
/// the file's model frame: node transforms applied, polygons triangulated, vertices at the same
/// position joined, winding kept as the file has it (counter-clockwise from outside).
/// InputError "<path>: cannot load mesh: <reason>" when the file cannot be read or holds no
/// triangle; RequireFiniteVertices' InputError for a vertex that is not finite. Takes the
/// build's cached copy of the same bytes when there is one (platform/assets/AssetCache.h).
std::shared_ptr<Mesh> LoadMeshFile(const std::string& path);

/// LoadMeshFile without the cache: always runs the importer.
std::shared_ptr<Mesh> ImportMeshFile(const std::string& path);

/// Joins vertices at exactly the same position (0 and -0 count as equal) and drops triangles
/// that lose an area doing so; keeps the first occurrence's order.
void JoinIdenticalVertices(Mesh& mesh);

/// Throws InputError "<path>: cannot load mesh: ..." when a face names a vertex past the
/// mesh's list: the importer passes some broken faces through with indices of its own making.
void RequireFacesWithinVertices(const std::string& path, const Mesh& mesh);

/// Throws InputError "<path>: vertex <n> is not finite: expected coordinates within the float
/// range (about 3.4e38), got (<x>, <y>, <z>)" for the first vertex (from 1, as loaded) with a
/// NaN or infinite coordinate: every distance, collider and baked value would carry it.
void RequireFiniteVertices(const std::string& path, const Mesh& mesh);

} // namespace sonotouch
