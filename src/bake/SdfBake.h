#pragma once

#include "geometry/DistanceGrid.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <vector>

namespace sonotouch {

class Mesh;

/// Half-extents of a distance grid in grid units (1/100 of a model unit); the grid spans
/// 2·h + 1 nodes per axis, centred on the model origin.
struct GridHalfExtents {
    int x = 0, y = 0, z = 0;
    bool operator==(const GridHalfExtents&) const = default;
};

/// A baked signed distance grid: node values in grid units, negative inside, stored x slowest
/// and z fastest; node (i, j, k) lies at model ((i - hx)/100, (j - hy)/100, (hz - k)/100).
struct SdfGrid {
    GridHalfExtents half;
    std::vector<float> values;
};

/// Default margin around the mesh bounds, model units (5 nodes).
inline constexpr double kDefaultGridMargin = 0.05;

/// The largest grid the baker accepts (nodes); bigger ones would not fit a text asset anyway.
inline constexpr std::size_t kMaxGridNodes = std::size_t{1} << 28;

/// The largest half-extent the baker writes, grid units: the most the grid reader takes.
inline constexpr int kMaxBakeHalfExtent = kMaxHalfExtent;
/// How far a grid reaches from the model origin at most, model units.
inline constexpr double kMaxGridReach = kMaxBakeHalfExtent / 100.0;

/// The largest |coordinate| of the vertices along x, y and z, model units; 0 without vertices.
glm::dvec3 VertexReach(const Mesh& mesh);

/// Node count of a grid: (2 hx + 1)(2 hy + 1)(2 hz + 1), exact for any int half-extents >= 0.
unsigned long long GridNodeCount(GridHalfExtents half);

/// Smallest whole half-extents that hold the mesh bounds about the origin plus `margin` (model
/// units) on every side; at least 1 per axis. std::invalid_argument, saying how far the grid
/// would reach, for a margin or vertex that is not finite or a reach beyond kMaxGridReach.
GridHalfExtents HalfExtentsFor(const Mesh& mesh, double margin);

/// Model-frame position of node (i, j, k).
struct NodePosition {
    double x, y, z;
};
NodePosition GridNodePosition(GridHalfExtents half, int i, int j, int k);

struct BakeOptions {
    unsigned threads = 0; // 0: one per hardware thread
    /// Called on the calling thread now and then while the workers run, and once at the end.
    std::function<void(std::size_t done, std::size_t total)> progress;
    /// Distances to this surface instead of the mesh's own triangles (the sign still comes from
    /// the mesh): the outer surface of a union of overlapping parts, so inside nodes measure to
    /// the union and not to a buried face.
    const Mesh* surface = nullptr;
};

/// Signed distance from every node to the mesh surface, grid units: the distance to the
/// nearest triangle, negative where the winding number exceeds 1/2. std::invalid_argument for
/// a mesh without triangles or with a vertex that is not finite, half-extents outside
/// 1..kMaxBakeHalfExtent or more than kMaxGridNodes nodes.
SdfGrid BakeSdf(const Mesh& mesh, GridHalfExtents half, const BakeOptions& options = {});

/// Writes the grid as text: one value per line ('\n' ends, '.' decimals, 3 decimals at most,
/// 1e-5 model units), then hx, hy, hz as whole numbers.
void WriteGrid(std::ostream& out, const SdfGrid& grid);

} // namespace sonotouch
