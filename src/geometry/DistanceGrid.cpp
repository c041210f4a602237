#include "geometry/DistanceGrid.h"

#include "platform/Errors.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonotouch {
namespace {

// Grid units per model local unit.
constexpr float kGridUnitsPerLocal = 100.0f;

std::string AssetLabel(const TextAsset& file) { return file.name.empty() ? "distance grid" : file.name; }

// Negated test so NaN fails too.
bool HalfExtentOk(float value) { return value >= 0.0f && value <= static_cast<float>(kMaxHalfExtent); }

// The throwing paths stay out of line so the query itself keeps a small frame.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowBadHalfExtent(const DistanceGrid& grid) {
    const std::size_t n = grid.size();
    const char* axes[] = {"hx", "hy", "hz"};
    for (std::size_t a = 0; a < 3; ++a) {
        const float value = grid[n - 3 + a];
        if (!HalfExtentOk(value)) {
            throw FormatError(std::string("distance grid half-extent ") + axes[a] + " is " + FormatGeneral(value) +
                              ", expected a whole number from 0 to " + std::to_string(kMaxHalfExtent));
        }
    }
    throw std::logic_error("ThrowBadHalfExtent(): all half-extents are valid");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowTooFewValues(std::size_t n) {
    throw IndexError("distance grid holds " + std::to_string(n) + " values; it needs at least the three half-extents");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowMissingNode(const GridExtents& e, long long nodes, long long farthest) {
    throw IndexError("distance grid holds " + std::to_string(nodes) + " node values but its half-extents " +
                     std::to_string(e.hx) + ", " + std::to_string(e.hy) + ", " + std::to_string(e.hz) + " need " +
                     std::to_string(e.nodeCount()) + "; node " + std::to_string(farthest) + " is missing");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowUnknownFinish() {
    throw std::logic_error("GridDistanceAtPose(): unknown finish");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowIntRange(float aa) {
    throw std::logic_error("INT_(): coordinate " + FormatGeneral(aa) + " outside the int range");
}

} // namespace

DistanceGrid LoadSDF_asset(const TextAsset* file) {
    if (file == nullptr) throw NullReferenceError("LoadSDF_asset: no distance grid text asset assigned");
    const std::vector<std::string_view> lines = SplitLines(file->text);
    DistanceGrid grid;
    grid.reserve(lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        const std::optional<float> value = TryParseFloat(lines[n]);
        if (!value) {
            throw FormatError(AssetLabel(*file) + ":" + std::to_string(n + 1) + ": " + NotANumberMessage(lines[n]));
        }
        grid.push_back(*value);
    }
    return grid;
}

GridExtents ReadGridExtents(const DistanceGrid& grid) {
    const std::size_t n = grid.size();
    if (n < 3) ThrowTooFewValues(n);
    const float hx = grid[n - 3];
    const float hy = grid[n - 2];
    const float hz = grid[n - 1];
    if (!(HalfExtentOk(hx) && HalfExtentOk(hy) && HalfExtentOk(hz))) ThrowBadHalfExtent(grid);
    return {static_cast<int>(hx), static_cast<int>(hy), static_cast<int>(hz)};
}

int INT_(float aa) {
    // Bounds are powers of two, exact in float; inside them the truncation below is defined.
    if (!(aa > -2147483648.0f && aa < 2147483648.0f)) ThrowIntRange(aa);
    const int truncated = static_cast<int>(aa);
    return aa >= 0.0f ? truncated : truncated - 1;
}

float Get_Delta(float coordinate) { return coordinate - static_cast<float>(INT_(coordinate)); }

glm::vec3 Get_Delta(glm::vec3 point) { return {Get_Delta(point.x), Get_Delta(point.y), Get_Delta(point.z)}; }

float lerp(float x, float y, float delta) { return (1.0f - delta) * x + delta * y; }

float box_lerp(const std::array<float, 8>& bounding_p, glm::vec3 delta_p) {
    const float a0 = lerp(bounding_p[0], bounding_p[1], delta_p.x);
    const float a1 = lerp(bounding_p[2], bounding_p[3], delta_p.x);
    const float a2 = lerp(bounding_p[4], bounding_p[5], delta_p.x);
    const float a3 = lerp(bounding_p[6], bounding_p[7], delta_p.x);
    const float b0 = lerp(a0, a1, delta_p.y);
    const float b1 = lerp(a2, a3, delta_p.y);
    return lerp(b0, b1, delta_p.z);
}

namespace {

// Bit pattern of the largest half-extent. Read as unsigned, the bits of every float in
// [+0, kMaxHalfExtent] are no larger, while negative values, NaN and infinity are larger.
constexpr std::uint32_t kMaxHalfExtentBits = std::bit_cast<std::uint32_t>(static_cast<float>(kMaxHalfExtent));

// The rare lists the bit test turns away (-0, or a real fault) take the full check.
[[gnu::noinline, gnu::cold]] GridExtents CheckedGridExtents(const DistanceGrid& grid) { return ReadGridExtents(grid); }

// ReadGridExtents with one comparison per value on the path every query takes.
[[gnu::always_inline]] inline GridExtents FastGridExtents(const DistanceGrid& grid) {
    const std::size_t n = grid.size();
    if (n < 3) [[unlikely]] ThrowTooFewValues(n);
    const float* h = grid.data() + (n - 3);
    const std::uint32_t bx = std::bit_cast<std::uint32_t>(h[0]);
    const std::uint32_t by = std::bit_cast<std::uint32_t>(h[1]);
    const std::uint32_t bz = std::bit_cast<std::uint32_t>(h[2]);
    if ((bx > kMaxHalfExtentBits) | (by > kMaxHalfExtentBits) | (bz > kMaxHalfExtentBits)) [[unlikely]] {
        return CheckedGridExtents(grid);
    }
    return {static_cast<int>(h[0]), static_cast<int>(h[1]), static_cast<int>(h[2])};
}

// Four lanes of floats or ints. Every lane does exactly the scalar operation, so a result
// computed lane-wise has the same bits as the formula written out per axis.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Float4 Lanes(glm::vec3 v, float w) { return Float4{v.x, v.y, v.z, w}; }

// glm::cross lane-wise: (a.y b.z - b.y a.z, a.z b.x - b.z a.x, a.x b.y - b.x a.y).
[[gnu::always_inline]] inline Float4 Cross(Float4 a, Float4 b) {
    const Float4 aYzx = __builtin_shufflevector(a, a, 1, 2, 0, 3);
    const Float4 aZxy = __builtin_shufflevector(a, a, 2, 0, 1, 3);
    const Float4 bYzx = __builtin_shufflevector(b, b, 1, 2, 0, 3);
    const Float4 bZxy = __builtin_shufflevector(b, b, 2, 0, 1, 3);
    return aYzx * bZxy - bYzx * aZxy;
}

[[gnu::always_inline]] inline Float4 Splat(Float4 v, int lane) { return Float4{} + v[lane]; }

// InverseTrsPoint's arithmetic: glm's rotation by the conjugate (two cross products), then
// the reciprocal scale, 0 for a zero scale component; lane 3 stays 0.
[[gnu::always_inline]] inline Float4 ToLocal(glm::vec3 position, glm::quat rotation, glm::vec3 scale, glm::vec3 p) {
    const Float4 v = Lanes(p, 0.0f) - Lanes(position, 0.0f);
    const Float4 qv = {-rotation.x, -rotation.y, -rotation.z, 0.0f};
    const Float4 uv = Cross(qv, v);
    const Float4 uuv = Cross(qv, uv);
    const Float4 r = v + ((uv * rotation.w) + uuv) * 2.0f;
    const Float4 s = Lanes(scale, 1.0f);
    const Int4 inverse = reinterpret_cast<Int4>(1.0f / s) & (s != 0.0f);
    return r * reinterpret_cast<Float4>(inverse);
}

// Sample at a local point held in lanes 0 to 2 (lane 3 is 0); nullopt outside the box.
[[gnu::always_inline]] inline std::optional<float> SampleLanes(const DistanceGrid& grid, Float4 local) {
    const GridExtents e = FastGridExtents(grid);
    // The grid's z axis runs against the model's.
    const Float4 g = local * Float4{kGridUnitsPerLocal, kGridUnitsPerLocal, -kGridUnitsPerLocal, 0.0f};
    const Int4 half = {e.hx, e.hy, e.hz, 1};
    const Float4 absG = reinterpret_cast<Float4>(reinterpret_cast<Int4>(g) & 0x7fffffff);
    // Written as "not inside" so that a NaN coordinate is outside as well.
    const Int4 inside = absG < __builtin_convertvector(half, Float4);
    if (!(inside[0] & inside[1] & inside[2])) return std::nullopt;
    // INT_ without its range check: inside the box every coordinate fits an int. A true
    // comparison is -1, so negative coordinates (whole ones too) drop to the cell below.
    const Int4 cell = __builtin_convertvector(g, Int4) + (g < 0.0f);
    const Float4 delta = g - __builtin_convertvector(cell, Float4);
    const Int4 node = half + cell;
    const long long nz = e.nz();
    const long long nynz = e.ny() * nz;
    const long long i0 = node[0] * nynz + node[1] * nz + node[2];
    // Inside the box i0 >= 0 and this is the largest of the eight positions.
    const long long farthest = i0 + nynz + nz + 1;
    const long long nodes = static_cast<long long>(grid.size()) - 3;
    if (farthest >= nodes) [[unlikely]] ThrowMissingNode(e, nodes, farthest);
    const float* n = grid.data() + i0;
    // box_lerp with the four x blends side by side, then the two y blends, then z; each lane
    // is lerp((1 - delta) x + delta y) of the corners box_lerp pairs.
    const Float4 lower = {n[0], n[1], n[nz], n[nz + 1]};                         // C0 C4 C2 C6
    const Float4 upper = {n[nynz], n[nynz + 1], n[nynz + nz], n[nynz + nz + 1]}; // C1 C5 C3 C7
    const Float4 keep = 1.0f - delta;
    const Float4 a = Splat(keep, 0) * lower + Splat(delta, 0) * upper; // a0 a2 a1 a3
    const Float4 aUpper = __builtin_shufflevector(a, a, 2, 3, 2, 3);    // a1 a3
    const Float4 b = Splat(keep, 1) * a + Splat(delta, 1) * aUpper;     // b0 b1
    const float sample = keep[2] * b[0] + delta[2] * b[1];
    return sample / kGridUnitsPerLocal;
}

[[gnu::always_inline]] inline float DistanceAtPose(glm::vec3 position, glm::quat rotation, glm::vec3 scale,
                                                   const DistanceGrid& grid, glm::vec3 point, GridFinish finish) {
    const std::optional<float> r = SampleLanes(grid, ToLocal(position, rotation, scale, point));
    if (!r) return kOutsideGrid;
    switch (finish) {
    case GridFinish::Local:
        return *r;
    case GridFinish::ClampInside:
        return *r > 0.0f ? *r : 0.0f;
    case GridFinish::TimesLocalScaleX:
        return *r * scale.x;
    }
    ThrowUnknownFinish();
}

} // namespace

std::optional<float> SampleGridLocal(const DistanceGrid& grid, glm::vec3 local) {
    return SampleLanes(grid, Lanes(local, 0.0f));
}

float GridDistanceAtPose(glm::vec3 position, glm::quat rotation, glm::vec3 scale, const DistanceGrid& grid,
                         glm::vec3 point, GridFinish finish) {
    return DistanceAtPose(position, rotation, scale, grid, point, finish);
}

float SDF_distance_vertex(const Transform& shape, const DistanceGrid& grid, glm::vec3 point, GridFinish finish) {
    return DistanceAtPose(shape.position(), shape.rotation(), shape.localScale(), grid, point, finish);
}

} // namespace sonotouch
