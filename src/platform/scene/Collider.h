#pragma once

#include "platform/assets/Mesh.h"
#include "platform/scene/Component.h"

#include <glm/glm.hpp>

#include <limits>
#include <memory>
#include <optional>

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
    mutable BoxCache m_box;
};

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

/// A triangle mesh; with `convex`, the convex hull of its vertices.
/// Without a mesh it takes part in nothing: ray casts miss it, it overlaps nothing, and only
/// ClosestPoint, which has no answer to give, throws NullReferenceError. So it is with world
/// vertices that are not finite (a mesh vertex, position or scale beyond the float range),
/// except that ClosestPoint throws FormatError. A malformed mesh (indices outside the vertices) makes ray
/// casts and ClosestPoint throw FormatError; overlaps and trigger events pass it by.
class MeshCollider : public ComponentOf<MeshCollider, Collider> {
public:
    static constexpr const char* kTypeName = "MeshCollider";
    MeshCollider();
    MeshCollider(const MeshCollider& other);
    ~MeshCollider() override;

    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;

    glm::vec3 ClosestPoint(glm::vec3 worldPoint) const override;
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
    Bounds WorldBounds() const override;
    glm::vec3 Support(glm::vec3 direction) const override;
    bool IsConvex() const override { return convex; }
    bool HasShape() const override;
    const MeshCollider* AsMesh() const override { return this; }
    /// Convex: inside, minus the distance to the nearest hull face; a flat hull has no inside.
    /// Otherwise: the distance to the nearest triangle, negative where the parity test that
    /// ClosestPoint uses finds the point inside. A point outside the box around the placed
    /// vertices is outside without a test.
    float SignedDistanceBelow(glm::vec3 worldPoint, float below) const override;
    void Reflect(FieldVisitor& v) override;
    /// A collider without its own mesh takes the object's mesh filter mesh. At load that is
    /// after every setting is read (the filter may come later in the list); a collider added
    /// at run time has its settings already and takes it on attach.
    void OnSettingsApplied() override;
    void OnAttach() override;

    /// For a convex mesh with a solid hull: true when a point of the segment [a, b] lies surely
    /// inside the hull, false when one face plane has the whole segment surely more than
    /// r + Physics::kTouchTolerance beyond it; nothing when unsure (then GJK decides).
    std::optional<bool> SurelyMeetsSegment(glm::vec3 a, glm::vec3 b, float r) const;

    /// Whether a convex collider meets this mesh's triangles or lies inside its closed surface
    /// (the mesh inside the convex one counts too); for non-convex meshes, where GJK does not apply.
    bool OverlapsConvex(const Collider& other) const;


private:
    struct Prepared; // hull or triangle tree in world space, rebuilt when mesh or pose change
    struct PreparedDeleter {
        void operator()(Prepared* p) const;
    };
    const Prepared& Prepare() const;
    /// Prepare(), or the error a query about the surface throws (ClosestPoint's).
    const Prepared& Queryable() const;
    const Prepared& Update() const; // Prepare()'s slow path: rebuilds what changed
    mutable std::unique_ptr<Prepared, PreparedDeleter> m_prepared;
};

} // namespace sonotouch
