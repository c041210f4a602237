/*
 * Measures a hand's sampled bones against the shape's corners and edges and turns nearness into
 * flags and sounds. The graded check reduces all bones to one corner and one edge distance, then
 * sets loudness from each. The cue check walks the bones in order and returns at the first hit.
 * Both write through pointers into the condition's fields, which must be set before Run.
 */
#include "explorers/common/FeatureCheck.h"

#include <algorithm>
#include <array>

namespace sonotouch {

FeatureDistances NearestFeatures(const SharpFeatureSet& features, const Ref<HandSkeleton>& skeleton,
                                 std::span<const int> bones) {
    FeatureDistances d;
    for (const int bone : bones) {
        const glm::vec3 p = BoneWorldPosition(skeleton, bone);
        const float cd = NearCorner(features.sharp_corner, p);
        const float ed = NearSharpEdges(features.sharp_edge, p);
        // The strict comparison keeps the earlier bone on a tie, and a NaN distance fails it and
        // leaves the minimum as it was.
        if (ed < d.edge) d.edge = ed;
        if (cd < d.corner) d.corner = cd;
    }
    return d;
}

FeatureDistances NearestFeaturesWithin(const SharpFeatureSet& features, const Ref<HandSkeleton>& skeleton,
                                       std::span<const int> bones, float cornerLimit, float edgeLimit) {
    constexpr std::size_t kMostBones = 8;
    // The point buffer holds eight entries and bones[0] is read unconditionally below, so an empty
    // or longer list takes the unlimited search instead.
    if (bones.empty() || bones.size() > kMostBones) return NearestFeatures(features, skeleton, bones);
    // The errors NearestFeatures meets, in its order: the first bone, the edge rows (its first
    // search reads them all), then the other bones.
    std::array<glm::vec3, kMostBones> points;
    points[0] = BoneWorldPosition(skeleton, bones[0]);
    CheckEdgeRows(features.sharp_edge);
    for (std::size_t i = 1; i < bones.size(); ++i) points[i] = BoneWorldPosition(skeleton, bones[i]);
    // The span ends at the last filled entry: with three bones, points[3] to points[7] are never
    // assigned and must not be searched.
    const PointsToFeatures n =
        sonotouch::NearestFeaturesWithin(features, std::span(points.data(), bones.size()), cornerLimit, edgeLimit);
    FeatureDistances d;
    if (n.edge < d.edge) d.edge = n.edge;
    if (n.corner < d.corner) d.corner = n.corner;
    return d;
}

namespace {

void Sound(const Ref<AudioSource>& source, float volume) {
    // The clamp also turns a NaN volume into 0, because max keeps its first argument when the
    // comparison fails.
    source->SetVolume(std::max(0.0f, volume));
    if (!source->isPlaying()) source->Play();
}

} // namespace

// The flags are cleared before any bone is read, so a lookup that throws leaves both false. Corner
// and edge are judged separately and may sound together.
void GradedFeatureCheck::Run(const Ref<HandSkeleton>& skeleton, HandSide h) const {
    (*touchingcorner)[h] = false;
    (*touchingedge)[h] = false;
    // Only a distance under its threshold is used.
    const FeatureDistances d = NearestFeaturesWithin(*features, skeleton, bones, cornerThreshold, edgeThreshold);
    if (d.corner < cornerThreshold) {
        (*touchingcorner)[h] = true;
        Sound((*audio_corner)[h], volume(d.corner));
    }
    if (d.edge < edgeThreshold) {
        (*touchingedge)[h] = true;
        Sound((*audio_edge)[h], volume(d.edge));
    }
}

void CueFeatureCheck::Silence(HandSide h) const {
    if (silence) {
        silence(h);
        return;
    }
    const auto s = Index(h);
    (*audio_trigger)[s]->SetVolume(0.0f);
    (*audio_guide)[s]->SetVolume(0.0f);
}

// Bone order matters: an edge hit on the first bone returns before the second bone's corner is
// tested. An empty bone list returns false and leaves both flags as they were.
bool CueFeatureCheck::Run(const Ref<HandSkeleton>& skeleton, HandSide h) const {
    const auto s = Index(h);
    const Ref<AudioSource>& corner = (*audio_corner)[s];
    const Ref<AudioSource>& edge = (*audio_edge)[s];
    for (const int bone : bones) {
        const glm::vec3 p = BoneWorldPosition(skeleton, bone);
        if (NearCorner(features->sharp_corner, p, threshold)) {
            (*touchingcorner)[s] = true;
            if (!corner->isPlaying()) {
                corner->Play();
                edge->Stop();
                Silence(h);
            }
            return true;
        }
        (*touchingcorner)[s] = false;
        if (NearSharpEdges(features->sharp_edge, p, threshold)) {
            (*touchingedge)[s] = true;
            // A corner cue still playing holds back the edge cue, yet the hand still counts as
            // near a feature.
            if (!edge->isPlaying() && !corner->isPlaying()) {
                edge->Play();
                Silence(h);
            }
            return true;
        }
        (*touchingedge)[s] = false;
    }
    return false;
}

} // namespace sonotouch
