#include "geometry/SharpFeatures.h"

#include "platform/Errors.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Text.h"

#include <optional>
#include <string_view>

namespace sonotouch {
namespace {

constexpr std::size_t kCornerFields = 3;
constexpr std::size_t kEdgeFields = 6;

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
