#pragma once

#include "core/BoneId.h"
#include "core/SceneBinding.h"
#include "explorers/common/Explorer.h"
#include "explorers/common/StayingFlagTouch.h"
#include "explorers/common/GuidanceTone.h"
#include "explorers/common/SurfaceCheck.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

/// Which collider of the shape is `coll`, the target of every closest-point query.
enum class GuidanceShape { Box, Sphere };
/// The frame step's readiness: the rig-ready gate, or each hand's confidence within the step.
enum class GuidanceGate { RigReady, PerHandConfidence };
/// Staying flags that start and stop the touch sources, or touch volumes on playing sources.
enum class GuidanceTouch { StayingFlags, Volumes };

/// What sets one guidance member apart from Guidance_Cube. The frame steps differ in flow,
/// each member states its own (see the classes below), and so do the numbers of their laws
/// (settings of each member); the rest follows the row. A row names only what differs.
struct GuidanceMember {
    const char* name = "";
    GuidanceShape shape = GuidanceShape::Box;
    GuidanceGate gate = GuidanceGate::RigReady;
    GuidanceTouch touch = GuidanceTouch::StayingFlags;
};

inline constexpr std::array<GuidanceMember, 4> kGuidanceMembers = {{
    {.name = "Guidance_Cube"},
    {.name = "Guidance_Sphere",
     .shape = GuidanceShape::Sphere,
     .gate = GuidanceGate::PerHandConfidence,
     .touch = GuidanceTouch::Volumes},
    {.name = "Multi_Guidance_Cube"},
    {.name = "Multi_Guidance_Sphere", .shape = GuidanceShape::Sphere},
}};

/// Start values of the hand distance: only a skeleton without bones keeps them.
inline constexpr float kNearDistanceStart = 1000.0f;
inline constexpr float kDistanceStart = 100000.0f;

/// The guidance family: a cube or sphere whose hand distances lead each hand to it by sound,
/// touch sounds and colours on the hand colliders. Holds the fields every member has.
/// Main thread only: scene start, frames, trigger events (between frames).
class GuidanceExplorer : public Explorer {
public:
    void Start() final;
    void Update() final;
    void OnTriggerEnter(Collider& other) final;
    void OnTriggerExit(Collider& other) final;
    void ReflectState(StateVisitor& v) override;

    /// Bone-contact conversion: bone id for the left hand, id + 24 for the right, else -1.
    ContactId GetIndexFingerHandId(const Collider& other) const;

    Ref<Collider> coll{"coll"};
    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    AudioPair audio_trigger{Ref<AudioSource>("audio_trigger[0]"), Ref<AudioSource>("audio_trigger[1]")};
    AudioPair audio_guide{Ref<AudioSource>("audio_guide[0]"), Ref<AudioSource>("audio_guide[1]")};

    virtual const GuidanceMember& Row() const = 0;

protected:
    /// Right after m_renderer is taken (the sphere's centre and scale).
    virtual void AfterRenderer() {}
    /// After every binding of scene start (initial volumes and tables).
    virtual void AfterBinding() {}
    /// The frame step once the row's gate passed.
    virtual void FrameStep() = 0;
    /// Volume-style touch (rows with GuidanceTouch::Volumes).
    virtual void VolumeTouch(ContactId c, bool enter);

    StayingFlagTouch Touch();
    PerHand<const std::vector<float>> Flags() const { return {&m_isStaying_l, &m_isStaying_r}; }
    GuidanceTone Guidance(GuidanceLaw law) const {
        return {.sources = {&audio_guide[kLeft], &audio_guide[kRight]}, .law = law};
    }
};

/// A member: its row of kGuidanceMembers names it and says how it is built.
template <class Derived, std::size_t kRow>
class GuidanceOf : public ComponentOf<Derived, GuidanceExplorer> {
public:
    static constexpr const char* kTypeName = kGuidanceMembers[kRow].name;
    const GuidanceMember& Row() const override { return kGuidanceMembers[kRow]; }
};

/// Both hands led by guidance: the near law while anyone touches or the check sound plays
/// (a touching hand's guidance stopped), else the far law.
class Guidance_Cube : public GuidanceOf<Guidance_Cube, 0> {
public:
    /// nearGuideReach, nearGuideGain, farGuideReach, farGuideGain.
    void Reflect(FieldVisitor& v) override;

    /// 0.5 − m, silent from 0.5 m on.
    GuidanceLaw nearGuidance = kNearGuidance;
    /// 2 (0.4 − m), silent from 0.4 m on.
    GuidanceLaw farGuidance = kFarGuidance;

protected:
    void FrameStep() override;
};

/// Guidance and touch by volumes alone (the scene keeps its four sources playing), hand
/// colours cyan and magenta, each hand silenced while its tracking is not confident; the
/// last hand distance in `min_dis`, which the random shape field reads.
class Guidance_Sphere : public GuidanceOf<Guidance_Sphere, 1> {
public:
    static constexpr float kTouchVolume = 0.75f;
    /// The near law, silent on or inside the sphere.
    static constexpr GuidanceLaw kGuidance{
        .reach = kNearGuidance.reach, .gain = kNearGuidance.gain, .silentOnContact = true};

    /// nearGuideReach, nearGuideGain, touchVolume.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    GuidanceLaw nearGuidance = kGuidance;
    /// A touching hand's touch source volume.
    float touchVolume = kTouchVolume;

    float min_dis = 0.0f;
    HandPair<float> disToShape{};
    HandPair<glm::vec4> color{};

protected:
    void AfterBinding() override;
    void FrameStep() override;
    void VolumeTouch(ContactId c, bool enter) override;

private:
    /// White while the other hand is away from the sphere, else the other hand's colour.
    void ShowOtherHand(HandSide h);
};

/// Touch sounds and colours; measures and publishes the hand distance, plays no guidance.
class Multi_Guidance_Cube : public GuidanceOf<Multi_Guidance_Cube, 2> {
public:
    void ReflectState(StateVisitor& v) override;
    float min_dis = 0.0f;

protected:
    void FrameStep() override;
};

/// Guidance (near law) and touch for a sphere, plus the two-hand surface check.
class Multi_Guidance_Sphere : public GuidanceOf<Multi_Guidance_Sphere, 3> {
public:
    /// nearGuideReach, nearGuideGain, surfaceTolerance.
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// 0.5 − m, silent from 0.5 m on.
    GuidanceLaw nearGuidance = kNearGuidance;
    /// Every probe of both hands this near the sphere's surface (metres, compared in double).
    double surfaceTolerance = SurfaceCheck::kTolerance;

    float min_dis = 0.0f;
    glm::vec3 center{0.0f};
    float scale = 0.0f;

protected:
    void AfterRenderer() override;
    void FrameStep() override;
};

} // namespace sonotouch
