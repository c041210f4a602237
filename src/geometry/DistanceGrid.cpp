#include "geometry/DistanceGrid.h"

#include "platform/assets/AssetCache.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonotouch {
namespace {

// Grid units per model local unit.
constexpr float kGridUnitsPerLocal = 100.0f;

std::string AssetLabel(const TextAsset& file) { return file.name().empty() ? "distance grid" : file.name(); }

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

[[noreturn, gnu::noinline, gnu::cold]] void ThrowMissingNode(GridExtents e, long long nodes, long long farthest) {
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

namespace {

// Exact in float: 10^k = 2^k 5^k with 5^10 < 2^24.
constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

/// A whole line of the form [-]digits[.digits] with at most seven digits, read from `p` up to
/// its line break: mantissa / 10^decimals, both exact in float, so the one rounding of the
/// division gives the nearest float, as the general parser does. False for anything else
/// (the caller then parses the line the general way).
bool PlainDecimalLine(const char* p, const char* end, const char*& lineEnd, float& out) {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint32_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point && digits > 0) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || digits > 7 || (point && decimals == 0)) return false;
    if (p < end && *p != '\n' && *p != '\r') return false;
    const float value = static_cast<float>(mantissa) / kPowersOfTen[decimals];
    out = negative ? -value : value;
    lineEnd = p;
    return true;
}

} // namespace

namespace {

/// Appends the values of the lines of text[from, to) to `out`; `from` starts a line and `to`
/// is a line start or the end. Lines split as SplitLines does (CR LF counts once), empty ones
/// skipped. Returns the offset of the first line that is no number, or npos.
std::size_t ParseGridLines(std::string_view text, std::size_t from, std::size_t to, DistanceGrid& out) {
    const char* const base = text.data();
    std::size_t start = from;
    while (start < to) {
        std::size_t end = 0;
        const char* plainEnd = nullptr;
        float plain = 0.0f;
        if (PlainDecimalLine(base + start, base + text.size(), plainEnd, plain)) {
            out.push_back(plain);
            end = static_cast<std::size_t>(plainEnd - base);
        } else {
            end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            if (end > start) {
                const std::optional<float> value = TryParseFloat(text.substr(start, end - start));
                if (!value) return start;
                out.push_back(*value);
            }
        }
        if (end == text.size()) break;
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return std::string_view::npos;
}

/// Line number (from 1) of the line starting at `offset`; CR LF, LF and CR each end a line.
std::size_t LineNumberAt(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t k = 0; k < offset; ++k) {
        const bool crlf = text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n';
        if (text[k] == '\n' || (text[k] == '\r' && !crlf)) ++line;
    }
    return line;
}

// Texts above this are parsed in pieces on several threads (a grid of the guidance range has
// millions of lines); the values are joined in text order, so the list is the same.
constexpr std::size_t kParallelParseBytes = std::size_t{1} << 20;
constexpr unsigned kMaxParseThreads = 4;

} // namespace

DistanceGrid LoadSDF_asset(const TextAsset* file) {
    if (file == nullptr) throw NullReferenceError("LoadSDF_asset: no distance grid text asset assigned");
    if (std::optional<DistanceGrid> cached = asset_cache::FindGrid(*file)) return std::move(*cached);
    return ParseDistanceGrid(*file);
}

DistanceGrid ParseDistanceGrid(const TextAsset& file) {
    const std::string_view text = file.text();
    const auto fail = [&](std::size_t offset) {
        std::size_t end = text.find_first_of("\r\n", offset);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(offset, end - offset);
        throw FormatError(AssetLabel(file) + ":" + std::to_string(LineNumberAt(text, offset)) + ": " +
                          NotANumberMessage(line));
    };

    unsigned pieces = 1;
    if (text.size() >= kParallelParseBytes) {
        pieces = std::max(1u, std::min(kMaxParseThreads, std::thread::hardware_concurrency()));
    }
    // Piece boundaries just after a line feed, so no line (nor a CR LF pair) is cut.
    std::vector<std::size_t> bounds = {0};
    for (unsigned k = 1; k < pieces; ++k) {
        const std::size_t at = text.find('\n', std::max(bounds.back(), text.size() / pieces * k));
        if (at == std::string_view::npos) break;
        bounds.push_back(at + 1);
    }
    bounds.push_back(text.size());

    std::vector<DistanceGrid> parts(bounds.size() - 1);
    std::vector<std::size_t> failures(parts.size(), std::string_view::npos);
    {
        std::vector<std::thread> workers;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            workers.emplace_back([&, k] {
                parts[k].reserve((bounds[k + 1] - bounds[k]) / 6);
                failures[k] = ParseGridLines(text, bounds[k], bounds[k + 1], parts[k]);
            });
        }
        parts[0].reserve((bounds[1] - bounds[0]) / 6);
        failures[0] = ParseGridLines(text, bounds[0], bounds[1], parts[0]);
        for (std::thread& w : workers) w.join();
    }
    for (const std::size_t f : failures) {
        if (f != std::string_view::npos) fail(f);
    }
    if (parts.size() == 1) return std::move(parts[0]);
    DistanceGrid grid;
    std::size_t total = 0;
    for (const DistanceGrid& p : parts) total += p.size();
    grid.reserve(total);
    for (const DistanceGrid& p : parts) grid.insert(grid.end(), p.begin(), p.end());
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

// Four lanes of floats or ints. Every lane does exactly the scalar operation, so a result
// computed lane-wise has the same bits as the formula written out per axis.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

[[gnu::always_inline]] inline Float4 Lanes(glm::vec3 v, float w) { return Float4{v.x, v.y, v.z, w}; }
[[gnu::always_inline]] inline Float4 Lanes(glm::quat q) { return Float4{q.x, q.y, q.z, q.w}; }

// Two neighbouring floats in one load.
[[gnu::always_inline]] inline Float2 Pair(const float* at) {
    Float2 pair;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

// glm::cross lane-wise: (a.y b.z - b.y a.z, a.z b.x - b.z a.x, a.x b.y - b.x a.y).
[[gnu::always_inline]] inline Float4 Cross(Float4 a, Float4 b) {
    const Float4 aYzx = __builtin_shufflevector(a, a, 1, 2, 0, 3);
    const Float4 aZxy = __builtin_shufflevector(a, a, 2, 0, 1, 3);
    const Float4 bYzx = __builtin_shufflevector(b, b, 1, 2, 0, 3);
    const Float4 bZxy = __builtin_shufflevector(b, b, 2, 0, 1, 3);
    return aYzx * bZxy - bYzx * aZxy;
}

// True when lanes 0 to 2 of a comparison result are all true.
[[gnu::always_inline]] inline bool AllOfXyz(Int4 mask) {
#if defined(__SSE2__)
    return (_mm_movemask_ps(reinterpret_cast<__m128>(mask)) & 7) == 7;
#else
    return (mask[0] & mask[1] & mask[2]) != 0;
#endif
}

// The half-extents hx, hy, hz truncated, in lanes 0 to 2, checked as ReadGridExtents does.
[[gnu::always_inline]] inline Int4 HalfExtentLanes(const DistanceGrid& grid) {
    const std::size_t n = grid.size();
    if (n < 3) [[unlikely]] ThrowTooFewValues(n);
    const float* h = grid.data() + (n - 3);
    const Float4 values = __builtin_shufflevector(Pair(h), Float2{h[2], 0.0f}, 0, 1, 2, 3);
    // HalfExtentOk lane-wise; NaN fails both comparisons.
    if (!AllOfXyz((values >= 0.0f) & (values <= static_cast<float>(kMaxHalfExtent)))) [[unlikely]] {
        ThrowBadHalfExtent(grid);
    }
    return __builtin_convertvector(values, Int4);
}

template <int Lane>
[[gnu::always_inline]] inline Float4 Splat(Float4 v) {
    return __builtin_shufflevector(v, v, Lane, Lane, Lane, Lane);
}

// InverseTrsPoint's arithmetic: glm's rotation by the conjugate (two cross products), then
// the reciprocal scale, 0 for a zero scale component. Lanes 0 to 2 of each argument hold
// x, y, z (rotation: x, y, z, w); lane 3 of the result is of no use.
[[gnu::always_inline]] inline Float4 ToLocal(Float4 position, Float4 rotation, Float4 scale, Float4 p) {
    const Float4 v = p - position;
    const Float4 qv = -__builtin_shufflevector(rotation, Float4{}, 0, 1, 2, 4);
    const Float4 uv = Cross(qv, v);
    const Float4 uuv = Cross(qv, uv);
    const Float4 r = v + ((uv * Splat<3>(rotation)) + uuv) * 2.0f;
    const Int4 inverse = reinterpret_cast<Int4>(1.0f / scale) & (scale != 0.0f);
    return r * reinterpret_cast<Float4>(inverse);
}

// Sample at a local point held in lanes 0 to 2; nullopt outside the box.
[[gnu::always_inline]] inline std::optional<float> SampleLanes(const DistanceGrid& grid, Float4 local) {
    const Int4 half = HalfExtentLanes(grid);
    // The grid's z axis runs against the model's. Lane 3 is set to 0 so that it converts to
    // an int whatever the caller left there.
    const Float4 g = __builtin_shufflevector(local, Float4{}, 0, 1, 2, 4) *
                     Float4{kGridUnitsPerLocal, kGridUnitsPerLocal, -kGridUnitsPerLocal, 0.0f};
    const Float4 absG = reinterpret_cast<Float4>(reinterpret_cast<Int4>(g) & 0x7fffffff);
    // Written as "not inside" so that a NaN coordinate is outside as well.
    if (!AllOfXyz(absG < __builtin_convertvector(half, Float4))) return std::nullopt;
    // INT_ without its range check: inside the box every coordinate fits an int. A true
    // comparison is -1, so negative coordinates (whole ones too) drop to the cell below.
    const Int4 cell = __builtin_convertvector(g, Int4) + (g < 0.0f);
    const Float4 delta = g - __builtin_convertvector(cell, Float4);
    const Int4 node = half + cell;
    const long long nz = 2LL * half[2] + 1;
    const long long nynz = (2LL * half[1] + 1) * nz;
    const long long i0 = node[0] * nynz + node[1] * nz + node[2];
    // Inside the box i0 >= 0 and this is the largest of the eight positions.
    const long long farthest = i0 + nynz + nz + 1;
    const long long nodes = static_cast<long long>(grid.size()) - 3;
    if (farthest >= nodes) [[unlikely]] ThrowMissingNode({half[0], half[1], half[2]}, nodes, farthest);
    const float* n = grid.data() + i0;
    // box_lerp with the four x blends side by side, then the two y blends, then z; each lane
    // is lerp's (1 - delta) x + delta y on the corners box_lerp pairs.
    const Float4 lower = __builtin_shufflevector(Pair(n), Pair(n + nz), 0, 1, 2, 3);                // C0 C4 C2 C6
    const Float4 upper = __builtin_shufflevector(Pair(n + nynz), Pair(n + nynz + nz), 0, 1, 2, 3); // C1 C5 C3 C7
    const Float4 keep = 1.0f - delta;
    const Float4 a = Splat<0>(keep) * lower + Splat<0>(delta) * upper; // a0 a2 a1 a3
    const Float4 aUpper = __builtin_shufflevector(a, a, 2, 3, 2, 3);    // a1 a3
    const Float4 b = Splat<1>(keep) * a + Splat<1>(delta) * aUpper;     // b0 b1
    const float sample = keep[2] * b[0] + delta[2] * b[1];
    return sample / kGridUnitsPerLocal;
}

[[gnu::always_inline]] inline float DistanceAtPose(Float4 position, Float4 rotation, glm::vec3 scale,
                                                   const DistanceGrid& grid, glm::vec3 point, GridFinish finish) {
    const std::optional<float> r =
        SampleLanes(grid, ToLocal(position, rotation, Lanes(scale, 1.0f), Lanes(point, 0.0f)));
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
    return DistanceAtPose(Lanes(position, 1.0f), Lanes(rotation), scale, grid, point, finish);
}

float SDF_distance_vertex(const Transform& shape, const DistanceGrid& grid, glm::vec3 point, GridFinish finish) {
    // The world position as the matrix column holds it, (x, y, z, 1): one aligned load.
    const glm::vec4 position = shape.localToWorldMatrix()[3];
    return DistanceAtPose(Float4{position.x, position.y, position.z, position.w}, Lanes(shape.rotation()),
                          shape.localScale(), grid, point, finish);
}

} // namespace sonotouch
