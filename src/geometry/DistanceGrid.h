#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <optional>
#include <vector>

namespace sonotouch {

class Transform;
class TextAsset;

/// Node values in grid units (1/100 of the model's local unit, negative inside), x slowest
/// and z fastest, followed by the half-extents hx, hy, hz.
using DistanceGrid = std::vector<float>;

/// What the distance query does with a sample inside the grid box (outside it reads 0.51).
enum class GridFinish {
    Local,            ///< distance in model local units
    ClampInside,      ///< as Local, but every point inside the shape reads 0
    TimesLocalScaleX, ///< as Local, times the shape's local x scale (world metres if uniform)
};

/// Result of a query outside the grid box: above every guidance range, so it stays silent.
inline constexpr float kOutsideGrid = 0.51f;

/// Largest half-extent accepted; keeps every node index inside 64-bit arithmetic.
inline constexpr int kMaxHalfExtent = 1000000;

/// Half-extents truncated to whole grid units and the node counts they give.
struct GridExtents {
    int hx = 0;
    int hy = 0;
    int hz = 0;
    long long ny() const { return 2LL * hy + 1; }
    long long nz() const { return 2LL * hz + 1; }
    long long nodeCount() const { return (2LL * hx + 1) * ny() * nz(); }
};

/// One number per non-empty line; nullptr gives NullReferenceError, a line that is not a
/// number FormatError naming the asset and line. The count is not checked here. Takes the
/// build's cached copy of the same text when there is one (platform/assets/AssetCache.h).
DistanceGrid LoadSDF_asset(const TextAsset* file);

/// LoadSDF_asset without the cache: always parses the text.
DistanceGrid ParseDistanceGrid(const TextAsset& file);

/// Half-extents from the last three values; IndexError for fewer than three values,
/// FormatError for a negative, non-finite or over-large half-extent.
GridExtents ReadGridExtents(const DistanceGrid& grid);

/// Cell index of one grid coordinate: the floor, except that a negative whole number -n
/// falls in the cell below (-n - 1). std::logic_error for NaN or beyond the int range.
int INT_(float aa);

/// Offset of a coordinate within its INT_ cell, in [0, 1]; 1 for negative whole numbers.
float Get_Delta(float coordinate);
/// Get_Delta of each coordinate.
glm::vec3 Get_Delta(glm::vec3 point);

/// (1 - delta) * x + delta * y: x at the lower node, y at the upper.
float lerp(float x, float y, float delta);

/// Trilinear blend of the eight cell corners, corner number = x-bit + 2 y-bit + 4 z-bit.
float box_lerp(const std::array<float, 8>& bounding_p, glm::vec3 delta_p);

/// Distance in model local units at a point of the model's local frame; nullopt outside
/// the grid box (a NaN coordinate counts as outside). IndexError when the cell's nodes lie
/// beyond the list.
std::optional<float> SampleGridLocal(const DistanceGrid& grid, glm::vec3 local);

/// Signed distance at a world point for a shape at the given world pose (position, rotation,
/// local scale); kOutsideGrid, unchanged by the finish, outside the grid box.
float GridDistanceAtPose(glm::vec3 position, glm::quat rotation, glm::vec3 scale, const DistanceGrid& grid,
                         glm::vec3 point, GridFinish finish);

/// GridDistanceAtPose with the pose of `shape` (world position, world rotation, local scale)
/// read at this call.
float SDF_distance_vertex(const Transform& shape, const DistanceGrid& grid, glm::vec3 point, GridFinish finish);

} // namespace sonotouch
