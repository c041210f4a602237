#pragma once

#include "platform/assets/Mesh.h"
#include "platform/scene/Collider.h"
#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

#include <memory>
#include <optional>

namespace sonotouch {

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
    /// SignedDistanceBelow's answer for a point the caller knows the parity test finds inside
    /// or not (a bound carried from an earlier measure shows it), without that test. Inside,
    /// `below` is a bound of the distance to the surface that only speeds the search.
    float KnownSideDistanceBelow(glm::vec3 worldPoint, bool inside, float below) const;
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
