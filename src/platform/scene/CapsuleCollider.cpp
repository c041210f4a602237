/*
 * Treats a capsule as a world-space segment a..b with a radius r and answers closest point,
 * distance, raycast, bounds and support queries from those three values. WorldSegment derives them
 * from the settings and the transform, or hands back the kept copy while KeptSegment still finds
 * it matching. Remember writes that copy along with its bounds, so a collider at rest pays for the
 * derivation once. The axis is checked before anything is kept, which is why a kept segment can be
 * used without another check.
 */
#include "platform/scene/CapsuleCollider.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/math/ShapeMath.h"
#include "platform/scene/ColliderQueries.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/SphereCollider.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace sonotouch {

using namespace collider_queries;

namespace {

// Must run before `direction` is used as an index into the placement's scale and columns.
void CheckAxis(const CapsuleCollider& c) {
    if (c.direction < 0 || c.direction > 2) {
        throw IndexError("CapsuleCollider.direction: axis " + std::to_string(c.direction) + " outside 0..2");
    }
}

} // namespace

void CapsuleCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("radius", radius, 0.0f, kMaxColliderSize);
    v.Field("height", height, 0.0f, kMaxColliderSize);
    static constexpr std::string_view kAxes[] = {"x", "y", "z"};
    v.Field("direction", direction, kAxes);
}

// Null means the caller has to derive the segment. The pointer aims into m_segment, so the next
// Remember overwrites what it shows.
const CapsuleCollider::SegmentCache* CapsuleCollider::KeptSegment() const {
    const SegmentCache& cache = m_segment;
    // Bit for bit: the same settings and an unchanged transform give the same segment. A kept
    // axis passed CheckAxis when it was kept.
    if (cache.Fresh() && cache.direction == direction && SameBits(cache.center, center) && SameBits(cache.radius, radius) &&
        SameBits(cache.height, height)) {
        return &cache;
    }
    return nullptr;
}

void CapsuleCollider::WorldSegment(glm::vec3& a, glm::vec3& b, float& r) const {
    if (const SegmentCache* kept = KeptSegment()) {
        a = kept->a;
        b = kept->b;
        r = kept->r;
        return;
    }
    CheckAxis(*this);
    Placement p = PlacementOf(*this);
    int k = direction, i = (k + 1) % 3, j = (k + 2) % 3;
    // A capsule stays round under uneven scale by taking the larger cross scale. With direction 1,
    // radius 0.5, height 2 and scale (1, 3, 2): r = 0.5 * 2 = 1, half = 3, core = 2, so the
    // segment is 4 long and the capsule 6 from tip to tip.
    r = std::abs(radius) * std::max(p.scale[i], p.scale[j]);
    float half = std::abs(height) * 0.5f * p.scale[k];
    // The height includes both caps. When they use it all up, core is 0, a equals b and the shape
    // is a ball.
    float core = std::max(0.0f, half - r);
    glm::vec3 c = Apply(p, center);
    glm::vec3 axis = p.scale[k] > 0.0f ? p.linear[k] / p.scale[k] : glm::vec3(0.0f);
    a = c - axis * core;
    b = c + axis * core;
    Remember(a, b, r);
}

// The caller must pass what WorldSegment would derive for the present settings and transform: the
// values are not compared, and later queries answer from them.
void CapsuleCollider::KeepWorldSegment(const glm::vec3& a, const glm::vec3& b, float r) {
    CheckAxis(*this);
    Remember(a, b, r);
}

void CapsuleCollider::Remember(const glm::vec3& a, const glm::vec3& b, float r) const {
    SegmentCache& cache = m_segment;
    const Transform& t = transform();
    cache.Stamp(t);
    cache.center = center;
    cache.radius = radius;
    cache.height = height;
    cache.direction = direction;
    cache.a = a;
    cache.b = b;
    cache.r = r;
    // The box around the two end balls also holds the cylinder between them.
    cache.bounds = {glm::min(a, b) - r, glm::max(a, b) + r};
}

glm::vec3 CapsuleCollider::ClosestPoint(glm::vec3 worldPoint) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return SphereCollider::ClosestInBall(worldPoint, ClosestOnSegmentWeighted(worldPoint, a, b).point, r);
}

float CapsuleCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    // Negative inside, down to -r on the segment itself.
    return glm::length(worldPoint - ClosestOnSegmentWeighted(worldPoint, a, b).point) - r;
}

std::optional<RaycastHit> CapsuleCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    auto ray = Usable(rayIn, maxDistance);
    if (!ray) return std::nullopt;
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    glm::vec3 o = ray->origin, d = ray->direction;
    glm::vec3 nearest = ClosestOnSegmentWeighted(o, a, b).point;
    if (glm::length(o - nearest) < r) return std::nullopt; // starts inside
    // The capsule is the union of two balls and a cylinder; from outside, the first entry
    // into the union is the first entry into any of them.
    float best = kInf;
    glm::vec3 normal(0.0f);
    for (glm::vec3 c : {a, b}) {
        if (auto t = EnterSphere(o, d, c, r); t && *t < best) {
            best = *t;
            normal = o + d * *t - c;
        }
    }
    glm::vec3 ab = b - a;
    float len = glm::length(ab);
    if (len > 0.0f) {
        glm::vec3 u = ab / len;
        glm::vec3 oc = o - a;
        // Without the parts along the axis, the cylinder becomes a circle: solve |ocPerp + t *
        // dPerp| = r. qb is half the usual linear coefficient, so the factors 2 and 4 drop out.
        glm::vec3 dPerp = d - u * glm::dot(d, u);
        glm::vec3 ocPerp = oc - u * glm::dot(oc, u);
        float qa = glm::dot(dPerp, dPerp), qb = glm::dot(ocPerp, dPerp), qc = glm::dot(ocPerp, ocPerp) - r * r;
        float disc = qb * qb - qa * qc;
        // qa is 0 for a ray parallel to the axis, which can enter only through an end ball.
        if (qa > 0.0f && disc >= 0.0f) {
            float t = (-qb - std::sqrt(disc)) / qa;
            // Position along the axis: outside 0..len the hit is on the endless cylinder, not on
            // the capsule.
            float s = glm::dot(oc + d * t, u);
            if (t >= 0.0f && s >= 0.0f && s <= len && t < best) {
                best = t;
                normal = ocPerp + dPerp * t;
            }
        }
    }
    if (!(best <= maxDistance)) return std::nullopt;
    return MakeHit(this, *ray, best, normal);
}

Bounds CapsuleCollider::WorldBounds() const {
    if (const SegmentCache* kept = KeptSegment()) return kept->bounds;
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    // Filled by the WorldSegment call just above, which had no kept segment to return and so ran
    // Remember.
    return m_segment.bounds;
}

// Supports the bare segment only; Margin supplies the radius around it.
glm::vec3 CapsuleCollider::Support(glm::vec3 dir) const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return glm::dot(dir, b - a) >= 0.0f ? b : a;
}

float CapsuleCollider::Margin() const {
    glm::vec3 a, b;
    float r;
    WorldSegment(a, b, r);
    return r;
}

} // namespace sonotouch
