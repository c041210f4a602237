#include "geometry/VertexDistance.h"

#include "platform/base/Errors.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SONOTOUCH_X86_KERNELS 1
#endif

namespace sonotouch {
namespace {

static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "vertex arrays are read as packed floats");

// |R(s∘v) + t − p| = |s∘v − q| with q = R⁻¹(p − t), so each vertex costs a scale, a subtract
// and a dot. Every path below evaluates ((dx·dx + dy·dy) + dz·dz) with dx = v.x·s.x − q.x in
// the same order and without fused multiply-add, so all give bit-identical results and a run
// does not depend on the machine's instruction set.
float MinSquaredScalar(const glm::vec3* v, std::size_t n, glm::vec3 s, glm::vec3 q, float best) {
    for (std::size_t i = 0; i < n; ++i) {
        const float dx = v[i].x * s.x - q.x;
        const float dy = v[i].y * s.y - q.y;
        const float dz = v[i].z * s.z - q.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        best = d2 < best ? d2 : best; // NaN never wins, as in the plain comparison
    }
    return best;
}

#ifdef SONOTOUCH_X86_KERNELS
// Four packed vertices x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 into x, y, z lanes. The same
// in-lane shuffles serve both halves of the 256-bit registers.
#define SONOTOUCH_DEINTERLEAVE(SHUF, a, b, c, x, y, z)                                   \
    do {                                                                                 \
        const auto u = SHUF(b, c, _MM_SHUFFLE(1, 0, 3, 2)); /* x2 y2 z2 x3 */            \
        x = SHUF(a, u, _MM_SHUFFLE(3, 0, 3, 0));                                         \
        y = SHUF(SHUF(a, b, _MM_SHUFFLE(0, 0, 1, 1)), SHUF(u, c, _MM_SHUFFLE(2, 2, 1, 1)), \
                 _MM_SHUFFLE(2, 0, 2, 0));                                               \
        z = SHUF(SHUF(a, b, _MM_SHUFFLE(1, 1, 2, 2)), SHUF(u, c, _MM_SHUFFLE(3, 3, 2, 2)), \
                 _MM_SHUFFLE(2, 0, 2, 0));                                               \
    } while (false)

float MinSquaredSse2(const glm::vec3* v, std::size_t n, glm::vec3 s, glm::vec3 q, float best) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m128 sx = _mm_set1_ps(s.x), sy = _mm_set1_ps(s.y), sz = _mm_set1_ps(s.z);
    const __m128 qx = _mm_set1_ps(q.x), qy = _mm_set1_ps(q.y), qz = _mm_set1_ps(q.z);
    __m128 acc = _mm_set1_ps(best);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, f += 12) {
        const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
        __m128 x, y, z;
        SONOTOUCH_DEINTERLEAVE(_mm_shuffle_ps, a, b, c, x, y, z);
        const __m128 dx = _mm_sub_ps(_mm_mul_ps(x, sx), qx);
        const __m128 dy = _mm_sub_ps(_mm_mul_ps(y, sy), qy);
        const __m128 dz = _mm_sub_ps(_mm_mul_ps(z, sz), qz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        acc = _mm_min_ps(d2, acc); // d2 < acc ? d2 : acc, so a NaN d2 keeps acc
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    for (float l : lanes) best = l < best ? l : best;
    return MinSquaredScalar(v + i, n - i, s, q, best);
}

// Deliberately avx2 without fma: see the note on bit-identical paths above.
__attribute__((target("avx2"))) float MinSquaredAvx2(const glm::vec3* v, std::size_t n, glm::vec3 s, glm::vec3 q,
                                                     float best) {
    const float* f = reinterpret_cast<const float*>(v);
    const __m256 sx = _mm256_set1_ps(s.x), sy = _mm256_set1_ps(s.y), sz = _mm256_set1_ps(s.z);
    const __m256 qx = _mm256_set1_ps(q.x), qy = _mm256_set1_ps(q.y), qz = _mm256_set1_ps(q.z);
    __m256 acc = _mm256_set1_ps(best);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8, f += 24) {
        // Vertices 0-3 in the low halves, 4-7 in the high halves.
        const __m256 m0 = _mm256_loadu_ps(f), m1 = _mm256_loadu_ps(f + 8), m2 = _mm256_loadu_ps(f + 16);
        const __m256 a = _mm256_blend_ps(m0, m1, 0xF0);
        const __m256 b = _mm256_permute2f128_ps(m0, m2, 0x21);
        const __m256 c = _mm256_blend_ps(m1, m2, 0xF0);
        __m256 x, y, z;
        SONOTOUCH_DEINTERLEAVE(_mm256_shuffle_ps, a, b, c, x, y, z);
        const __m256 dx = _mm256_sub_ps(_mm256_mul_ps(x, sx), qx);
        const __m256 dy = _mm256_sub_ps(_mm256_mul_ps(y, sy), qy);
        const __m256 dz = _mm256_sub_ps(_mm256_mul_ps(z, sz), qz);
        const __m256 d2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        acc = _mm256_min_ps(d2, acc);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, acc);
    for (float l : lanes) best = l < best ? l : best;
    return MinSquaredSse2(v + i, n - i, s, q, best);
}
#undef SONOTOUCH_DEINTERLEAVE

using Kernel = float (*)(const glm::vec3*, std::size_t, glm::vec3, glm::vec3, float);

Kernel PickKernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &MinSquaredAvx2 : &MinSquaredSse2;
}
#endif

float MinSquared(const glm::vec3* v, std::size_t n, glm::vec3 s, glm::vec3 q, float best) {
    if (n == 0) return best;
#ifdef SONOTOUCH_X86_KERNELS
    static const Kernel kernel = PickKernel();
    return kernel(v, n, s, q, best);
#else
    return MinSquaredScalar(v, n, s, q, best);
#endif
}

} // namespace

glm::vec3 UnscaledModelPoint(glm::vec3 position, glm::quat rotation, glm::vec3 point) {
    return glm::conjugate(glm::normalize(rotation)) * (point - position);
}

float MinScaledDistanceSquared(std::span<const glm::vec3> vertices, glm::vec3 scale, glm::vec3 q, float best) {
    return MinSquared(vertices.data(), vertices.size(), scale, q, best);
}

float NearestVertexDistance(std::span<const glm::vec3> vertices, glm::vec3 position, glm::quat rotation,
                            glm::vec3 scale, glm::vec3 point) {
    const glm::vec3 q = UnscaledModelPoint(position, rotation, point);
    return CappedVertexDistance(MinSquared(vertices.data(), vertices.size(), scale, q, kNoVertexDistanceSquared));
}

float CappedVertexDistance(float bestSquared) {
    if (!(bestSquared < kNoVertexDistanceSquared)) return kNoVertexDistance;
    return std::min(std::sqrt(bestSquared), kNoVertexDistance);
}

float Mesh_distance_vertices(const GameObject& shape, glm::vec3 point) {
    const auto* filter = shape.GetComponent<MeshFilter>();
    if (filter == nullptr) {
        throw NullReferenceError("Mesh_distance_vertices(): object '" + shape.name() + "' has no MeshFilter");
    }
    if (!filter->sharedMesh) {
        throw NullReferenceError("Mesh_distance_vertices(): the MeshFilter of '" + shape.name() + "' has no mesh");
    }
    // The pose is read on every call so the query follows a shape that moves, turns or rescales.
    const Transform& t = shape.transform();
    return NearestVertexDistance(filter->sharedMesh->vertices, t.position(), t.rotation(), t.localScale(), point);
}

} // namespace sonotouch
