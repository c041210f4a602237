/*
 * Answers distance, ray, bounds and support queries for a sphere in world space. Each query first
 * calls WorldSphere, which returns a cached world centre and radius and recomputes them only when
 * the transform or the sphere's settings have changed.
 */
#include "platform/scene/SphereCollider.h"

#include "platform/math/Math.h"
#include "platform/scene/ColliderQueries.h"
#include "platform/scene/FieldVisitor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sonotouch {

using namespace collider_queries;

void SphereCollider::Reflect(FieldVisitor& v) {
    ReflectBase(v);
    v.Field("center", center);
    v.Field("radius", radius, 0.0f, kMaxColliderSize);
}

void WorldSphere(const SphereCollider& s, glm::vec3& c, float& r) {
    SphereCollider::SphereCache& k = s.m_sphere;
    // Bit for bit: the same settings and an unchanged transform give the same sphere.
    if (!(k.Fresh() && SameBits(k.center, s.center) && SameBits(k.radius, s.radius))) {
        const Transform& t = s.transform();
        Placement p = PlacementOf(s);
        k.worldCenter = Apply(p, s.center);
        // The largest scale axis sets the size, so the shape stays a sphere: radius 0.5 under
        // scale (1, 2, 3) gives 1.5.
        k.worldRadius = std::abs(s.radius) * std::max({p.scale.x, p.scale.y, p.scale.z});
        k.Stamp(t);
        k.center = s.center;
        k.radius = s.radius;
    }
    c = k.worldCenter;
    r = k.worldRadius;
}

glm::vec3 SphereCollider::ClosestPoint(glm::vec3 worldPoint) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return ClosestInBall(worldPoint, c, r);
}

float SphereCollider::SignedDistanceBelow(glm::vec3 worldPoint, float /*below*/) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    // Negative inside, zero on the surface; the exact value is cheap, so the `below` bound goes
    // unused.
    return glm::length(worldPoint - c) - r;
}

void SphereCollider::SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    // Stops at the shorter span; any further outputs keep their old values.
    for (std::size_t i = 0; i < points.size() && i < out.size(); ++i) out[i] = glm::length(points[i] - c) - r;
}

std::optional<RaycastHit> SphereCollider::Raycast(const Ray& rayIn, float maxDistance) const {
    auto ray = Usable(rayIn, maxDistance);
    if (!ray) return std::nullopt;
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    auto t = EnterSphere(ray->origin, ray->direction, c, r);
    if (!t || *t > maxDistance) return std::nullopt;
    // Hit point minus centre points outward from the surface; it is not normalised here.
    return MakeHit(this, *ray, *t, ray->origin + ray->direction * *t - c);
}

Bounds SphereCollider::WorldBounds() const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return {c - r, c + r};
}

// The same for every direction: the sphere is described as its centre point, with Margin()
// supplying the radius around it.
glm::vec3 SphereCollider::Support(glm::vec3) const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return c;
}

float SphereCollider::Margin() const {
    glm::vec3 c;
    float r;
    WorldSphere(*this, c, r);
    return r;
}

} // namespace sonotouch
