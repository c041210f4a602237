#pragma once

#include "core/SceneBinding.h"
#include "explorers/common/GuidanceTone.h"
#include "explorers/common/StayingFlagTouch.h"
#include "explorers/primitive/PrimitiveFamily.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <array>
#include <vector>

namespace sonotouch {

/// The small cube with feature sounds: per hand a touch sound, a guidance sound while the
/// scene is quiet, and an edge or corner sound when a sampled fingertip comes within 1 cm of
/// one of the twelve edges or eight corners. Only recorded clips; main thread only.
class Edge_corner_Cube : public PrimitiveExplorer<Edge_corner_Cube> {
public:
    static constexpr const char* kTypeName = "Edge_corner_Cube";
    static constexpr float kFeatureThreshold = 0.01f;
    static constexpr float kFarHeight = 3.0f;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    /// The row's settings, featureThreshold, farHeight and the guidance law (nearGuideReach,
    /// nearGuideGain).
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// A sampled fingertip this near a corner or edge (metres) starts its sound.
    float featureThreshold = kFeatureThreshold;
    /// A bone farther than this above or below the world origin (metres) silences its hand's
    /// features.
    float farHeight = kFarHeight;
    /// The guidance law: 0.5 − m, silent from 0.5 m on.
    GuidanceLaw nearGuidance = kNearGuidance;

    /// True when some corner of `vertices` is within `threshold` of p; the first near one ends it.
    bool NearCorner(const std::vector<glm::vec3>& corners, glm::vec3 p, float threshold) const;
    /// True at the first row of `Edges` whose segment is within `threshold` of p.
    bool NearCubeEdges(glm::vec3 p, float threshold) const;
    bool NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p, float threshold) const;

    Ref<BoxCollider> coll{"coll"};
    std::vector<float> m_isStaying_l;
    std::vector<float> m_isStaying_r;
    Ref<AudioSource> audio_diagcheck{"audio_diagcheck"};
    AudioPair audio_trigger{Ref<AudioSource>("audio_trigger[0]"), Ref<AudioSource>("audio_trigger[1]")};
    AudioPair audio_guide{Ref<AudioSource>("audio_guide[0]"), Ref<AudioSource>("audio_guide[1]")};
    AudioPair audio_edge{Ref<AudioSource>("audio_edge[0]"), Ref<AudioSource>("audio_edge[1]")};
    AudioPair audio_corner{Ref<AudioSource>("audio_corner[0]"), Ref<AudioSource>("audio_corner[1]")};
    std::vector<glm::vec3> vertices; // ring corner order
    std::array<std::array<int, 2>, 12> Edges{};

private:
    StayingFlagTouch Touch();
    void Guidance();
    void Features(HandSide i);
};

} // namespace sonotouch
