#pragma once

#include "platform/scene/Collider.h"
#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

#include <optional>

namespace sonotouch {

/// A capsule along a local axis (0 = x, 1 = y, 2 = z); `height` includes both caps.
class CapsuleCollider : public ComponentOf<CapsuleCollider, Collider> {
public:
    static constexpr const char* kTypeName = "CapsuleCollider";
    glm::vec3 center{0.0f};
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    /// World end points of the core segment and the world radius.
    void WorldSegment(glm::vec3& a, glm::vec3& b, float& r) const;
    /// Keeps [a, b] and r as WorldSegment's answer while the transform and settings stay as
    /// they are now, so that no matrix is built for it. For a poser that places the capsule
    /// from that very segment under parents of unit scale (the hand skeleton).
    void KeepWorldSegment(const glm::vec3& a, const glm::vec3& b, float r);

    glm::vec3 ClosestPoint(glm::vec3 worldPoint) const override;
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
    Bounds WorldBounds() const override;
    glm::vec3 Support(glm::vec3 direction) const override;
    float Margin() const override;
    bool HasShape() const override { return direction >= 0 && direction <= 2; }
    const CapsuleCollider* AsCapsule() const override { return this; }
    float SignedDistanceBelow(glm::vec3 worldPoint, float below) const override;
    void Reflect(FieldVisitor& v) override;

private:
    /// WorldSegment's last answer and what it came from: the trigger step and GJK ask for it
    /// many times a frame, mostly of capsules that did not move. A copy starts without one.
    struct SegmentCache : KeptAnswer {
        glm::vec3 center{0.0f};
        float radius = 0.0f;
        float height = 0.0f;
        int direction = 0;
        glm::vec3 a{0.0f};
        glm::vec3 b{0.0f};
        float r = 0.0f;
        Bounds bounds;
    };
    /// The kept segment, when it still holds for the current transform and settings.
    const SegmentCache* KeptSegment() const;
    void Remember(const glm::vec3& a, const glm::vec3& b, float r) const;
    mutable SegmentCache m_segment;
};

} // namespace sonotouch
