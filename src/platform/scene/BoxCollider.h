#pragma once

#include "platform/scene/Collider.h"
#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

#include <optional>

namespace sonotouch {

class BoxCollider : public ComponentOf<BoxCollider, Collider> {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};

    glm::vec3 ClosestPoint(glm::vec3 worldPoint) const override;
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
    Bounds WorldBounds() const override;
    glm::vec3 Support(glm::vec3 direction) const override;
    void Reflect(FieldVisitor& v) override;
    /// Whether `worldPoint` lies inside the box clear of every face by more than float
    /// rounding can blur; false whenever unsure (near a face, sheared, flat or non-finite).
    /// Lets exact overlap tests be skipped.
    bool SurelyContains(glm::vec3 worldPoint) const;
    const BoxCollider* AsBox() const override { return this; }
    /// Inside: minus the distance to the nearest face (a sheared box's faces are planes too).
    float SignedDistanceBelow(glm::vec3 worldPoint, float below) const override;
    void SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const override;
    /// Distance in world metres from the segment [a, b] to the solid box (0 when they meet),
    /// in closed form; nothing for a sheared or flat box, which only GJK answers.
    std::optional<double> SegmentDistance(glm::vec3 a, glm::vec3 b) const;

private:
    /// The world box (centre and half-axes) and bounds last made, with the transform version
    /// and the settings they came from: GJK asks for a support point many times per test of
    /// a box that mostly stands still. A copy starts without one.
    struct BoxCache : KeptAnswer {
        glm::vec3 center{0.0f};
        glm::vec3 size{0.0f};
        glm::vec3 worldCenter{0.0f};
        glm::vec3 half[3]{};
        Bounds bounds;
        bool framed = false; // perpendicular half-axes: `axis` and `extent` hold
        glm::vec3 axis[3]{};
        glm::vec3 extent{0.0f};
    };
    const BoxCache& KeptBox() const;
    /// SignedDistanceBelow of a box with perpendicular half-axes.
    static float FramedDistance(const BoxCache& k, glm::vec3 worldPoint);
    mutable BoxCache m_box;
};

} // namespace sonotouch
