// Weak stand-ins for engine areas still being written, so every area links on its own.
// Each area's real definitions override these; the file goes once all have landed.
#include "platform/Collider.h"
#include "platform/Physics.h"

#include <stdexcept>

// A weak definition gives way to a strong one at link time without a duplicate symbol error. It
// also satisfies references by itself, so the linker does not fetch a member of a static library
// just to find the strong one.
#define PENDING __attribute__((weak))

namespace sonotouch {
namespace {
[[noreturn]] void Missing(const char* what) { throw std::logic_error(std::string(what) + ": not built yet"); }
} // namespace

// physics
PENDING void Collider::Reflect(FieldVisitor&) {}
PENDING void Collider::ReflectBase(FieldVisitor&) {}
// Geometry queries throw, so a call without a real shape behind it shows at once instead of
// handing back a made-up point, box or hit.
PENDING glm::vec3 BoxCollider::ClosestPoint(glm::vec3) const { Missing("BoxCollider"); }
PENDING std::optional<RaycastHit> BoxCollider::Raycast(const Ray&, float) const { Missing("BoxCollider"); }
PENDING Bounds BoxCollider::WorldBounds() const { Missing("BoxCollider"); }
PENDING glm::vec3 BoxCollider::Support(glm::vec3) const { Missing("BoxCollider"); }
PENDING void BoxCollider::Reflect(FieldVisitor&) {}
PENDING glm::vec3 SphereCollider::ClosestPoint(glm::vec3) const { Missing("SphereCollider"); }
PENDING std::optional<RaycastHit> SphereCollider::Raycast(const Ray&, float) const { Missing("SphereCollider"); }
PENDING Bounds SphereCollider::WorldBounds() const { Missing("SphereCollider"); }
PENDING glm::vec3 SphereCollider::Support(glm::vec3) const { Missing("SphereCollider"); }
PENDING float SphereCollider::Margin() const { Missing("SphereCollider"); }
PENDING void SphereCollider::Reflect(FieldVisitor&) {}
PENDING void CapsuleCollider::WorldSegment(glm::vec3&, glm::vec3&, float&) const { Missing("CapsuleCollider"); }
PENDING glm::vec3 CapsuleCollider::ClosestPoint(glm::vec3) const { Missing("CapsuleCollider"); }
PENDING std::optional<RaycastHit> CapsuleCollider::Raycast(const Ray&, float) const { Missing("CapsuleCollider"); }
PENDING Bounds CapsuleCollider::WorldBounds() const { Missing("CapsuleCollider"); }
PENDING glm::vec3 CapsuleCollider::Support(glm::vec3) const { Missing("CapsuleCollider"); }
PENDING float CapsuleCollider::Margin() const { Missing("CapsuleCollider"); }
PENDING void CapsuleCollider::Reflect(FieldVisitor&) {}
struct MeshCollider::Cache {};
PENDING MeshCollider::MeshCollider() = default;
// Only the base, the mesh and the convex flag are copied; any other member of the class starts
// from its default.
PENDING MeshCollider::MeshCollider(const MeshCollider& o) : ComponentOf(o), sharedMesh(o.sharedMesh), convex(o.convex) {}
PENDING MeshCollider::~MeshCollider() = default;
PENDING glm::vec3 MeshCollider::ClosestPoint(glm::vec3) const { Missing("MeshCollider"); }
PENDING std::optional<RaycastHit> MeshCollider::Raycast(const Ray&, float) const { Missing("MeshCollider"); }
PENDING Bounds MeshCollider::WorldBounds() const { Missing("MeshCollider"); }
PENDING glm::vec3 MeshCollider::Support(glm::vec3) const { Missing("MeshCollider"); }
PENDING void MeshCollider::Reflect(FieldVisitor&) {}
PENDING void MeshCollider::OnAttach() {}
PENDING std::vector<RaycastHit> Physics::RaycastAll(glm::vec3, glm::vec3, float, std::uint32_t) const { Missing("RaycastAll"); }
PENDING bool Physics::Overlap(const Collider&, const Collider&) { Missing("Overlap"); }
// Stepping returns an empty list instead of throwing, so a caller can go on and simply gets no
// events.
PENDING std::vector<TriggerEvent> Physics::StepTriggers() { return {}; }

} // namespace sonotouch
