#pragma once

#include "platform/assets/Mesh.h"
#include "platform/scene/Component.h"
#include "platform/scene/Transform.h"

#include <glm/glm.hpp>

#include <limits>
#include <optional>
#include <span>

namespace sonotouch {

class Collider;
class BoxCollider;
class SphereCollider;
class CapsuleCollider;
class MeshCollider;

/// What a collider's kept world answer came from: its transform and that transform's version.
/// Settings are compared by the keeper. A copy of a component starts without an answer.
struct KeptAnswer {
    KeptAnswer() = default;
    KeptAnswer(const KeptAnswer&) {}
    KeptAnswer& operator=(const KeptAnswer&) {
        valid = false;
        return *this;
    }
    /// Whether the kept answer still holds for its transform as it is now.
    bool Fresh() const;
    /// Marks the answer as made now, for `t`.
    void Stamp(const Transform& t);

    bool valid = false;
    const Transform* transform = nullptr; // a component never changes objects
    unsigned version = 0;
};

// Inline: every query of a collider first asks whether its kept answer still holds.
inline bool KeptAnswer::Fresh() const { return valid && version == transform->version(); }

inline void KeptAnswer::Stamp(const Transform& t) {
    valid = true;
    transform = &t;
    version = t.version();
}

/// A ray in world space; `direction` has unit length.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

/// A physics shape on an object, in the object's local frame (its world transform applies).
/// Main thread only.
class Collider : public Component {
public:
    bool isTrigger = false;
    bool enabled = true;
    /// Takes part in trigger events with trigger volumes (the hand-bone capsules have it).
    bool rigidbody = false;

    /// Closest point of the solid to `worldPoint`; the point itself when inside or on it.
    virtual glm::vec3 ClosestPoint(glm::vec3 worldPoint) const = 0;
    /// Distance in world metres from `worldPoint` to the surface: positive outside, negative
    /// inside, 0 on it. This base knows no depth (0 inside); the shapes give their own.
    /// Throws where ClosestPoint throws (a mesh collider without a usable mesh).
    float SignedDistance(glm::vec3 worldPoint) const {
        return SignedDistanceBelow(worldPoint, std::numeric_limits<float>::infinity());
    }
    /// SignedDistance where it is below `below`; elsewhere some value from `below` up to the
    /// distance (a lower bound), which a mesh finds cheaply: a search for the nearest of many
    /// points passes the nearest so far.
    virtual float SignedDistanceBelow(glm::vec3 worldPoint, float below) const;
    /// SignedDistance of each point into `out` (as long), to the bit: one call for the few
    /// points a caller measures together (a hand's fingertips), where a shape finds its
    /// placement once.
    virtual void SignedDistances(std::span<const glm::vec3> points, std::span<float> out) const;
    /// Nearest point where the ray enters the surface from outside within maxDistance.
    /// A ray starting inside, or meeting a surface from its inner side, gives no hit there.
    virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;
    /// World-space bounds, for broad-phase tests.
    virtual Bounds WorldBounds() const = 0;
    /// Farthest point of the world-space convex shape along `direction`, without the margin.
    /// Only for convex colliders (IsConvex()).
    virtual glm::vec3 Support(glm::vec3 direction) const = 0;
    /// Radius swept around the Support shape (sphere and capsule radius), world units.
    virtual float Margin() const { return 0.0f; }
    virtual bool IsConvex() const { return true; }
    /// Whether there is a shape to meet. A mesh collider without a mesh, with an empty or
    /// malformed mesh, or placed beyond the float range, and a capsule on an axis outside
    /// 0..2, have none: they take part in no overlap or trigger event (never throws).
    virtual bool HasShape() const { return true; }

    /// The collider as its shape type, or nullptr: the overlap tests ask for every pair of
    /// every frame, where a dynamic_cast would cost more than the test.
    virtual const BoxCollider* AsBox() const { return nullptr; }
    virtual const SphereCollider* AsSphere() const { return nullptr; }
    virtual const CapsuleCollider* AsCapsule() const { return nullptr; }
    virtual const MeshCollider* AsMesh() const { return nullptr; }

    void Reflect(FieldVisitor& v) override;

protected:
    void ReflectBase(FieldVisitor& v);
};

} // namespace sonotouch
