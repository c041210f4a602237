// Weak stand-ins for engine areas still being written, so every area links on its own.
// Each area's real definitions override these; the file goes once all have landed.
#include "platform/Audio.h"
#include "platform/Collider.h"
#include "platform/HandTracking.h"
#include "platform/Physics.h"
#include "platform/Text.h"

#include <stdexcept>

#define PENDING __attribute__((weak))

namespace sonotouch {
namespace {
[[noreturn]] void Missing(const char* what) { throw std::logic_error(std::string(what) + ": not built yet"); }
} // namespace

// text
PENDING std::string ReadFileText(const std::string&) { Missing("ReadFileText"); }
PENDING std::vector<std::string> ReadLines(const std::string&) { Missing("ReadLines"); }
PENDING std::vector<std::string_view> SplitLines(std::string_view) { Missing("SplitLines"); }
PENDING float ParseFloat(std::string_view) { Missing("ParseFloat"); }
PENDING std::string FormatGeneral(float) { Missing("FormatGeneral"); }
PENDING std::string FormatFixed(float, int) { Missing("FormatFixed"); }
PENDING std::string FormatExact(float) { Missing("FormatExact"); }

// physics
PENDING void Collider::Reflect(FieldVisitor&) {}
PENDING void Collider::ReflectBase(FieldVisitor&) {}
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
PENDING std::vector<TriggerEvent> Physics::StepTriggers() { return {}; }

// audio
PENDING std::shared_ptr<AudioClip> AudioClip::Create(std::string, int, int, int, bool, ReadCallback, SetPositionCallback) { Missing("AudioClip"); }
PENDING std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string, int, int, std::vector<float>) { Missing("AudioClip"); }
PENDING std::shared_ptr<AudioClip> AudioClip::Load(const std::string&) { Missing("AudioClip"); }
PENDING void AudioClip::Read(std::span<float>) const { Missing("AudioClip"); }
PENDING void AudioClip::SetPosition(int) const { Missing("AudioClip"); }
PENDING void AudioSource::Play() { m_playing = true; ++startsThisFrame; }
PENDING void AudioSource::Stop() { m_playing = false; }
PENDING void AudioSource::SetVolume(float v) { m_volume = v; }
PENDING void AudioSource::SetPitch(float p) { m_pitch = p; }
PENDING void AudioSource::Reflect(FieldVisitor&) {}
PENDING void AudioSource::OnAttach() {}
struct AudioMixer::Impl {};
PENDING AudioMixer::AudioMixer(Sink) {}
PENDING AudioMixer::~AudioMixer() = default;
PENDING void AudioMixer::Register(AudioSource*) {}
PENDING void AudioMixer::Unregister(AudioSource*) {}
PENDING void AudioMixer::QueueBlock(int) {}
PENDING void AudioMixer::Drain() {}
PENDING void AudioMixer::Finish() {}

PENDING std::shared_ptr<AudioClip> MakeGeneratedClip(std::string_view) { Missing("MakeGeneratedClip"); }
PENDING std::shared_ptr<Mesh> LoadMeshFile(const std::string&) { Missing("LoadMeshFile"); }

// hands
PENDING const std::array<const char*, kBoneCount>& BoneNames() { Missing("BoneNames"); }
PENDING int BoneParent(int) { Missing("BoneParent"); }
PENDING bool TrackedHand::GetFingerIsPinching(int) const { Missing("TrackedHand"); }
PENDING void TrackedHand::Reflect(FieldVisitor&) {}
PENDING HandSkeleton::HandSkeleton(const HandSkeleton& o) : ComponentOf(o) {}
PENDING void HandSkeleton::ApplyPose(const HandPose&) { Missing("HandSkeleton"); }
PENDING void HandSkeleton::OnAttach() {}
PENDING void HandSkeleton::Reflect(FieldVisitor&) {}
PENDING float HandSkeleton::CapsuleRadius(int) { Missing("HandSkeleton"); }

} // namespace sonotouch
