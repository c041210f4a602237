#pragma once

#include <glm/glm.hpp>

#include <span>
#include <string>
#include <vector>

namespace sonotouch {

class Transform;
class TextAsset;

/// Rows of numbers, one per line of a feature text, as long as the line has fields.
using FloatRows = std::vector<std::vector<float>>;

/// Which asset reader: Plain splits at ' '; Extended also at ',' and stops at a line "x".
enum class AssetForm { Plain, Extended };

/// How text points map into the model frame: X negates x; XZ negates x and z.
enum class Mirror { X, XZ };

/// Scale of the placement matrix: the shape's local scale, or none.
enum class FeatureScale { LocalScale, Unit };

/// Sharp edges (elements 0-2 start, 3-5 end; further elements kept, never read) and corner
/// points, in world metres once placed.
struct SharpFeatureSet {
    FloatRows sharp_edge;
    std::vector<glm::vec3> sharp_corner;
};

/// Cap of the edge distance form: the answer when no edge is nearer.
inline constexpr float kEdgeDistanceCap = 1000.0f;
/// Cap of the corner distance form: the answer when no corner is nearer.
inline constexpr float kCornerDistanceCap = 100.0f;

/// Every line of the file (a final break ends the last line) split at each ' ';
/// FileError naming the path, FormatError naming path, line and field (an empty line fails).
FloatRows LoadData(const std::string& path);

/// Rows of a text asset, empty lines skipped; nullptr gives NullReferenceError, a field
/// that is not a number FormatError naming asset, line and field.
FloatRows LoadData_asset(const TextAsset* file, AssetForm form);

/// Text point into the model frame.
glm::vec3 MirrorPoint(glm::vec3 p, Mirror mirror);

/// translation · rotation · scale from the shape's world position and rotation, and its
/// local scale or unit scale.
glm::mat4 PlacementMatrix(const Transform& shape, FeatureScale scale);

/// Appends each row's placed point (elements 0-2) to sharp_corner, in order; a row with
/// fewer than three numbers throws IndexError, leaving the corners placed before it.
void PlaceCorners(const FloatRows& rows, const glm::mat4& placement, Mirror mirror,
                  std::vector<glm::vec3>& sharp_corner);

/// Overwrites elements 0-5 of each row with the placed start and end point, in order; a row
/// with fewer than six numbers throws IndexError, leaving rows before it placed and the
/// rest as read.
void PlaceEdges(FloatRows& sharp_edge, const glm::mat4& placement, Mirror mirror);

/// Scene-start placement from two assets with one matrix taken now: corners are loaded
/// and placed first, then the edges are loaded into sharp_edge and placed. A failure
/// leaves whatever was done before it.
void PlaceFeatures(SharpFeatureSet& set, const Transform& shape, FeatureScale scale, Mirror mirror,
                   const TextAsset* corner_file, const TextAsset* sharpedge_file, AssetForm form);

/// As PlaceFeatures for two files read by path, the edge file read before the corner file.
void PlaceFeaturesFromFiles(SharpFeatureSet& set, const Transform& shape, FeatureScale scale, Mirror mirror,
                            const std::string& cornerPath, const std::string& edgePath);

/// Distance from p to segment [startp, endp]; a zero-length segment gives |p - startp|.
float SegmentDistance(glm::vec3 startp, glm::vec3 endp, glm::vec3 p);

/// True when p is within threshold of the segment (equal counts as near).
bool NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p, float threshold);
/// Segment distance capped at kEdgeDistanceCap.
float NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p);

/// True at the first edge within threshold; false for none or an empty list. IndexError
/// for a row with fewer than six numbers reached before a near edge.
bool NearSharpEdges(const FloatRows& sharp_edge, glm::vec3 p, float threshold);
/// Smallest capped edge distance, kEdgeDistanceCap for an empty list.
float NearSharpEdges(const FloatRows& sharp_edge, glm::vec3 p);

/// The IndexError the edge searches give at the first row with fewer than six numbers.
void CheckEdgeRows(const FloatRows& sharp_edge);

/// Smallest corner and edge distances over several points.
struct PointsToFeatures {
    float corner = kCornerDistanceCap;
    float edge = kEdgeDistanceCap;
};

/// The smallest of NearCorner (NearSharpEdges) over `points`, for a caller that only asks
/// whether each is under its limit: a feature whose box, widened by the limit and a slack far
/// above the sums' rounding, leaves a point out is not measured for it. An answer under its
/// limit has the bits of the full search; any other is at or above its limit (a limit that is
/// not a number, or infinite, leaves nothing out). std::logic_error for an edge row of fewer
/// than six numbers: check them first (CheckEdgeRows).
PointsToFeatures NearestFeaturesWithin(const SharpFeatureSet& set, std::span<const glm::vec3> points, float cornerLimit,
                                       float edgeLimit);

/// True at the first point within threshold; false for none or an empty list.
bool NearCorner(const std::vector<glm::vec3>& vertices, glm::vec3 p, float threshold);
/// Smallest point distance, at most kCornerDistanceCap (the answer for an empty list).
float NearCorner(const std::vector<glm::vec3>& vertices, glm::vec3 p);

} // namespace sonotouch
