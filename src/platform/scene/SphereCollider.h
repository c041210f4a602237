#pragma once

#include "platform/scene/Collider.h"
#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

#include <optional>

namespace sonotouch {

class SphereCollider : public ComponentOf<SphereCollider, Collider> {
public:
    static constexpr const char* kTypeName = "SphereCollider";
    glm::vec3 center{0.0f};
    float radius = 0.5f; // scaled by the largest absolute component of the world scale

    glm::vec3 ClosestPoint(glm::vec3 worldPoint) const override;
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
    Bounds WorldBounds() const override;
    glm::vec3 Support(glm::vec3 direction) const override;
    float Margin() const override;
    const SphereCollider* AsSphere() const override { return this; }
    float SignedDistanceBelow(glm::vec3 worldPoint, float below) const override;
    void SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const override;
    void Reflect(FieldVisitor& v) override;

    /// The world ball ClosestPoint measures against, for a caller that asks for many points
    /// in a row: ClosestInBall(p, c, r) is then ClosestPoint(p), bit for bit.
    void WorldBall(glm::vec3& c, float& r) const { WorldSphere(*this, c, r); }
    /// Closest point of the ball of radius r around c: p itself inside or on it.
    static glm::vec3 ClosestInBall(glm::vec3 p, glm::vec3 c, float r);

private:
    /// The world centre and radius last made, with the transform version and the settings
    /// they came from: the guidance explorers ask for a closest point once per bone and
    /// hand every frame. A copy starts without one.
    struct SphereCache : KeptAnswer {
        glm::vec3 center{0.0f};
        float radius = 0.0f;
        glm::vec3 worldCenter{0.0f};
        float worldRadius = 0.0f;
    };
    friend void WorldSphere(const SphereCollider& s, glm::vec3& c, float& r);
    mutable SphereCache m_sphere;
};

// Inline: a capsule's closest point is the ball's around its nearest core point.
inline glm::vec3 SphereCollider::ClosestInBall(glm::vec3 p, glm::vec3 c, float r) {
    const glm::vec3 d = p - c;
    const float len = glm::length(d);
    if (!(len > r)) return p;
    return c + d * (r / len);
}

} // namespace sonotouch
