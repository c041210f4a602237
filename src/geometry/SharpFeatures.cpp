#include "geometry/SharpFeatures.h"

#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace sonotouch {
namespace {

constexpr std::size_t kCornerFields = 3;
constexpr std::size_t kEdgeFields = 6;
// The distance sums round by a few float steps of the coordinates (the cross product of the
// line form cancels at most that much); this share of them, plus a fixed part, lies far above.
constexpr float kReachSlack = 1e-5f;
// An edge shorter than this, but not zero, is always measured: its sums go subnormal and
// lose the precision the slack counts on.
constexpr float kTinyEdge = 1e-10f;

float MaxAbs(glm::vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

// The limit and the slack; an infinite or NaN limit gives a reach that leaves nothing out.
float SurelyFartherReach(float limit, float size) { return limit + kReachSlack * (1.0f + size); }

// Whether p lies outside [lo - reach, hi + reach] on some axis. A NaN is never outside.
bool OutsideBox(glm::vec3 lo, glm::vec3 hi, glm::vec3 p, float reach) {
    return p.x < lo.x - reach || p.x > hi.x + reach || p.y < lo.y - reach || p.y > hi.y + reach ||
           p.z < lo.z - reach || p.z > hi.z + reach;
}

// Whether box [lo, hi] widened by reach and box [plo, phi] are apart on some axis.
bool Disjoint(glm::vec3 lo, glm::vec3 hi, glm::vec3 plo, glm::vec3 phi, float reach) {
    return phi.x < lo.x - reach || plo.x > hi.x + reach || phi.y < lo.y - reach || plo.y > hi.y + reach ||
           phi.z < lo.z - reach || plo.z > hi.z + reach;
}

// Splits at every separator character; adjacent separators give empty fields.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (separators.find(line[i]) == std::string_view::npos) continue;
        fields.push_back(line.substr(start, i - start));
        start = i + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<float> ParseRow(const std::vector<std::string_view>& fields, const std::string& source,
                            std::size_t lineNumber) {
    std::vector<float> row;
    row.reserve(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::optional<float> value = TryParseFloat(fields[f]);
        if (!value) {
            throw FormatError(source + ":" + std::to_string(lineNumber) + ": field " + std::to_string(f + 1) + ": " +
                              NotANumberMessage(fields[f]));
        }
        row.push_back(*value);
    }
    return row;
}

// Callers have checked the row's length.
glm::vec3 RowPoint(const std::vector<float>& row, std::size_t first) {
    return {row[first], row[first + 1], row[first + 2]};
}

glm::vec3 PlacePoint(const glm::mat4& placement, Mirror mirror, const std::vector<float>& row, std::size_t first) {
    return TransformPoint(placement, MirrorPoint(RowPoint(row, first), mirror));
}

void CheckRow(const std::vector<float>& row, std::size_t needed, const char* what, std::size_t index) {
    if (row.size() < needed) {
        throw IndexError(std::string(what) + " row " + std::to_string(index + 1) + " holds " +
                         std::to_string(row.size()) + " numbers; it needs " + std::to_string(needed));
    }
}

} // namespace

FloatRows LoadData(const std::string& path) {
    const std::vector<std::string> lines = ReadLines(path);
    FloatRows rows;
    rows.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) rows.push_back(ParseRow(SplitFields(lines[n], " "), path, n + 1));
    return rows;
}

FloatRows LoadData_asset(const TextAsset* file, AssetForm form) {
    if (file == nullptr) throw NullReferenceError("LoadData_asset: no feature text asset assigned");
    const std::string source = file->name().empty() ? "feature text" : file->name();
    const std::string_view separators = form == AssetForm::Extended ? " ," : " ";
    const std::vector<std::string_view> lines = SplitLines(file->text());
    FloatRows rows;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        const std::vector<std::string_view> fields = SplitFields(lines[n], separators);
        // The extended texts end their data with a line starting "x"; what follows is notes.
        if (form == AssetForm::Extended && fields.front() == "x") break;
        rows.push_back(ParseRow(fields, source, n + 1));
    }
    return rows;
}

glm::vec3 MirrorPoint(glm::vec3 p, Mirror mirror) {
    return mirror == Mirror::X ? glm::vec3(-p.x, p.y, p.z) : glm::vec3(-p.x, p.y, -p.z);
}

glm::mat4 PlacementMatrix(const Transform& shape, FeatureScale scale) {
    return Trs(shape.position(), shape.rotation(), scale == FeatureScale::Unit ? glm::vec3(1.0f) : shape.localScale());
}

void PlaceCorners(const FloatRows& rows, const glm::mat4& placement, Mirror mirror,
                  std::vector<glm::vec3>& sharp_corner) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        CheckRow(rows[r], kCornerFields, "corner", r);
        sharp_corner.push_back(PlacePoint(placement, mirror, rows[r], 0));
    }
}

void PlaceEdges(FloatRows& sharp_edge, const glm::mat4& placement, Mirror mirror) {
    for (std::size_t r = 0; r < sharp_edge.size(); ++r) {
        std::vector<float>& row = sharp_edge[r];
        CheckRow(row, kEdgeFields, "edge", r);
        const glm::vec3 start = PlacePoint(placement, mirror, row, 0);
        const glm::vec3 end = PlacePoint(placement, mirror, row, 3);
        for (int a = 0; a < 3; ++a) {
            row[static_cast<std::size_t>(a)] = start[a];
            row[static_cast<std::size_t>(a) + 3] = end[a];
        }
    }
}

void PlaceFeatures(SharpFeatureSet& set, const Transform& shape, FeatureScale scale, Mirror mirror,
                   const TextAsset* corner_file, const TextAsset* sharpedge_file, AssetForm form) {
    const glm::mat4 placement = PlacementMatrix(shape, scale);
    PlaceCorners(LoadData_asset(corner_file, form), placement, mirror, set.sharp_corner);
    set.sharp_edge = LoadData_asset(sharpedge_file, form);
    PlaceEdges(set.sharp_edge, placement, mirror);
}

void PlaceFeaturesFromFiles(SharpFeatureSet& set, const Transform& shape, FeatureScale scale, Mirror mirror,
                            const std::string& cornerPath, const std::string& edgePath) {
    const glm::mat4 placement = PlacementMatrix(shape, scale);
    FloatRows edges = LoadData(edgePath);
    const FloatRows corners = LoadData(cornerPath);
    PlaceCorners(corners, placement, mirror, set.sharp_corner);
    set.sharp_edge = std::move(edges);
    PlaceEdges(set.sharp_edge, placement, mirror);
}

float SegmentDistance(glm::vec3 startp, glm::vec3 endp, glm::vec3 p) {
    const glm::vec3 d = endp - startp;
    if (glm::dot(p - endp, d) > 0.0f) return glm::length(p - endp);
    if (glm::dot(p - startp, d) < 0.0f) return glm::length(p - startp);
    const float length = glm::length(d);
    // A zero-length edge is its one point; the line formula would give 0 / 0.
    if (length == 0.0f) return glm::length(p - startp);
    return glm::length(glm::cross(d, p - startp)) / length;
}

bool NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p, float threshold) {
    return SegmentDistance(startp, endp, p) <= threshold;
}

float NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p) {
    const float distance = SegmentDistance(startp, endp, p);
    return distance < kEdgeDistanceCap ? distance : kEdgeDistanceCap;
}

bool NearSharpEdges(const FloatRows& sharp_edge, glm::vec3 p, float threshold) {
    for (std::size_t r = 0; r < sharp_edge.size(); ++r) {
        CheckRow(sharp_edge[r], kEdgeFields, "edge", r);
        if (NearLineSegment(RowPoint(sharp_edge[r], 0), RowPoint(sharp_edge[r], 3), p, threshold)) return true;
    }
    return false;
}

float NearSharpEdges(const FloatRows& sharp_edge, glm::vec3 p) {
    float nearest = kEdgeDistanceCap;
    for (std::size_t r = 0; r < sharp_edge.size(); ++r) {
        CheckRow(sharp_edge[r], kEdgeFields, "edge", r);
        const float d = NearLineSegment(RowPoint(sharp_edge[r], 0), RowPoint(sharp_edge[r], 3), p);
        if (d < nearest) nearest = d;
    }
    return nearest;
}

void CheckEdgeRows(const FloatRows& sharp_edge) {
    for (std::size_t r = 0; r < sharp_edge.size(); ++r) {
        if (sharp_edge[r].size() < kEdgeFields) CheckRow(sharp_edge[r], kEdgeFields, "edge", r); // asked every frame
    }
}

PointsToFeatures NearestFeaturesWithin(const SharpFeatureSet& set, std::span<const glm::vec3> points, float cornerLimit,
                                       float edgeLimit) {
    PointsToFeatures nearest;
    if (points.empty()) return nearest;
    // One slack for all: the largest coordinate of the features and the points. The points'
    // box lets a feature far from every point go untested; a NaN point spreads the box over all.
    float size = 0.0f;
    glm::vec3 lo = points[0];
    glm::vec3 hi = points[0];
    for (const glm::vec3& p : points) {
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
            lo = glm::vec3(-std::numeric_limits<float>::infinity());
            hi = glm::vec3(std::numeric_limits<float>::infinity());
            break;
        }
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    for (const glm::vec3& p : points) size = std::max(size, MaxAbs(p));
    for (const glm::vec3& v : set.sharp_corner) size = std::max(size, MaxAbs(v));
    // One running largest per field instead of one for all: the same largest (std::max passes
    // over a NaN either way, and every one starts at 0), without one chain of 6 steps a row.
    std::array<float, kEdgeFields> fieldSize{};
    for (const std::vector<float>& row : set.sharp_edge) {
        if (row.size() < kEdgeFields) throw std::logic_error("NearestFeaturesWithin(): an edge row is short");
        for (std::size_t i = 0; i < kEdgeFields; ++i) fieldSize[i] = std::max(fieldSize[i], std::abs(row[i]));
    }
    for (const float f : fieldSize) size = std::max(size, f);
    const float cornerReach = SurelyFartherReach(cornerLimit, size);
    const float edgeReach = SurelyFartherReach(edgeLimit, size);

    // Each distance left out is above its limit, so the smallest, when under the limit, is among
    // those measured; a smallest of a set does not depend on the order it is taken in.
    for (const glm::vec3& v : set.sharp_corner) {
        if (Disjoint(v, v, lo, hi, cornerReach)) continue;
        for (const glm::vec3& p : points) {
            if (OutsideBox(v, v, p, cornerReach)) continue;
            const float d = glm::length(v - p);
            if (d < nearest.corner) nearest.corner = d;
        }
    }
    for (const std::vector<float>& row : set.sharp_edge) {
        const glm::vec3 a = RowPoint(row, 0);
        const glm::vec3 b = RowPoint(row, 3);
        const glm::vec3 edgeLo = glm::min(a, b);
        const glm::vec3 edgeHi = glm::max(a, b);
        const float extent = MaxAbs(b - a);
        const bool measureAll = extent > 0.0f && extent < kTinyEdge;
        if (!measureAll && Disjoint(edgeLo, edgeHi, lo, hi, edgeReach)) continue;
        for (const glm::vec3& p : points) {
            if (!measureAll && OutsideBox(edgeLo, edgeHi, p, edgeReach)) continue;
            const float d = NearLineSegment(a, b, p);
            if (d < nearest.edge) nearest.edge = d;
        }
    }
    return nearest;
}

bool NearCorner(const std::vector<glm::vec3>& vertices, glm::vec3 p, float threshold) {
    for (const glm::vec3& v : vertices) {
        if (glm::length(v - p) <= threshold) return true;
    }
    return false;
}

float NearCorner(const std::vector<glm::vec3>& vertices, glm::vec3 p) {
    float nearest = kCornerDistanceCap;
    for (const glm::vec3& v : vertices) {
        const float d = glm::length(v - p);
        if (d < nearest) nearest = d;
    }
    return nearest;
}

} // namespace sonotouch
