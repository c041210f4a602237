/*
 * Gives each hand a touch sound inside the cube, a guidance sound outside it, and separate sounds
 * near corners and edges. Trigger events keep the per-bone staying flags; Update reads them to
 * decide on guidance, then samples finger bones against the corner list and edge table that Start
 * filled. Guidance is shared between the hands: a touch, a feature sound or the check sound on
 * either side keeps both from following.
 */
#include "explorers/primitive/Edge_corner_Cube.h"

#include "core/SceneNames.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/common/GuidanceTone.h"
#include "geometry/SharpFeatures.h"
#include "platform/base/Errors.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace sonotouch {

void Edge_corner_Cube::Start() {
    BindRenderer();
    Transform& shape = m_renderer->gameObject().transform();
    // Scale and position come before RingCorners below, since the corner and edge tests compare
    // bone world positions with the stored corners and nothing recomputes these later.
    shape.SetLocalScale(glm::vec3(shapeScale));
    shape.SetPosition(shapePosition);
    BindRig();
    m_isStaying_r.assign(kBoneCount, 0.0f);
    m_isStaying_l.assign(kBoneCount, 0.0f);
    OwnColliderToTrigger();
    audio_diagcheck = FindSource(scene(), names::kDiagCheck);
    audio_trigger = FindPair(scene(), names::kTouchLeft0529, names::kTouchRight0529);
    audio_guide = FindPair(scene(), names::kDistanceLeft0529, names::kDistanceRight0529);
    audio_edge = FindPair(scene(), names::kEdgeLeft0529, names::kEdgeRight0529);
    audio_corner = FindPair(scene(), names::kCornerLeft0529, names::kCornerRight0529);
    coll = m_renderer->gameObject().GetComponent<BoxCollider>();
    vertices = RingCorners(*coll);
    // Each edge is a pair of indices into vertices, so this table relies on the corner order
    // RingCorners produces. Corners from another ordering would turn some edges into diagonals.
    Edges = kRingCubeEdges;
}

bool Edge_corner_Cube::NearCorner(const std::vector<glm::vec3>& corners, glm::vec3 p, float threshold) const {
    // The namespace prefix is needed: without it the name would resolve to this member, which
    // would call itself without end.
    return sonotouch::NearCorner(corners, p, threshold);
}

bool Edge_corner_Cube::NearLineSegment(glm::vec3 startp, glm::vec3 endp, glm::vec3 p, float threshold) const {
    return sonotouch::NearLineSegment(startp, endp, p, threshold);
}

bool Edge_corner_Cube::NearCubeEdges(glm::vec3 p, float threshold) const {
    // Every corner the edges name is in the list (always, after Start): the same walk without
    // a checked lookup per end. Otherwise the checked walk fails where it always did.
    const auto inList = [&](int v) { return v >= 0 && static_cast<std::size_t>(v) < vertices.size(); };
    // An index equal to the corner count, such as 8 with eight corners, already fails this test
    // and leads to the checked walk. An empty edge list passes it and gives false.
    if (std::all_of(Edges.begin(), Edges.end(), [&](const std::array<int, 2>& e) { return inList(e[0]) && inList(e[1]); })) {
        for (const std::array<int, 2>& e : Edges) {
            const glm::vec3 a = vertices[static_cast<std::size_t>(e[0])];
            const glm::vec3 b = vertices[static_cast<std::size_t>(e[1])];
            if (NearLineSegment(a, b, p, threshold)) return true;
        }
        return false;
    }
    for (const std::array<int, 2>& e : Edges) {
        if (NearLineSegment(At(vertices, e[0], "vertices"), At(vertices, e[1], "vertices"), p, threshold)) return true;
    }
    return false;
}

void Edge_corner_Cube::Guidance() {
    const PerHand<const std::vector<float>> flags{&m_isStaying_l, &m_isStaying_r};
    // Built anew on each call, so a changed nearGuidance setting applies from the next frame.
    const GuidanceTone guide{.sources = {&audio_guide[kLeft], &audio_guide[kRight]}, .law = nearGuidance};
    HandPair<bool> featureSounds{};
    for (HandSide h : {kLeft, kRight}) featureSounds[h] = audio_edge[h]->isPlaying() || audio_corner[h]->isPlaying();
    // One condition covers both hands: a left edge sound still playing also stops the right hand's
    // guidance from being updated.
    const bool quiet = !AnyHandTouching(flags) && !audio_diagcheck->isPlaying() && !featureSounds[kLeft] &&
                       !featureSounds[kRight];
    if (!quiet) {
        // A touching hand's guidance stops unless one of its feature sounds plays; volumes stay.
        guide.StopTouching(flags, featureSounds);
        return;
    }
    for (HandSide h : {kLeft, kRight}) guide.Follow(h, m_skeletons[h], *coll, 100000.0f);
}

void Edge_corner_Cube::Features(HandSide i) {
    // At most one feature sound per hand and frame: a corner wins over an edge for one bone,
    // an earlier sample bone over a later one. The middle tip is not sampled.
    for (int bone : kEdgeCornerSamples) {
        const glm::vec3 p = BoneWorldPosition(m_skeletons[i], bone);
        // Leaves the whole hand, not just this bone: the remaining samples are skipped too. The
        // height is measured from world zero, up or down, not from the cube.
        if (std::abs(p.y) > farHeight) return;
        // A corner is also the end of its edges, so a bone there passes the edge test as well.
        // Testing edges first would hide the corner sound.
        if (NearCorner(vertices, p, featureThreshold)) {
            audio_corner[i]->Play();
            return;
        }
        if (NearCubeEdges(p, featureThreshold)) {
            audio_edge[i]->Play();
            return;
        }
    }
}

void Edge_corner_Cube::Update() {
    if (!Ready()) return;
    // Guidance runs before Features, so it sees feature sounds left from earlier frames; one
    // started below affects guidance from the next frame on.
    Guidance();
    for (HandSide i : {kLeft, kRight}) Features(i);
}

StayingFlagTouch Edge_corner_Cube::Touch() {
    return {.flags = {&m_isStaying_l, &m_isStaying_r},
            .sources = {&audio_trigger[kLeft], &audio_trigger[kRight]},
            .renderer = &m_renderer};
}

void Edge_corner_Cube::OnTriggerEnter(Collider& other) { Touch().Enter(GetIndexFingerHandId(other)); }

void Edge_corner_Cube::OnTriggerExit(Collider& other) { Touch().Leave(GetIndexFingerHandId(other)); }

void Edge_corner_Cube::Reflect(FieldVisitor& v) {
    PrimitiveExplorer::Reflect(v);
    v.Field("featureThreshold", featureThreshold, 0.0f, static_cast<float>(kMaxSettingDistance));
    v.Field("farHeight", farHeight, 0.0f, static_cast<float>(kMaxSettingDistance));
    GuidanceLawSettings(v, "nearGuideReach", "nearGuideGain", nearGuidance);
}

void Edge_corner_Cube::ReflectState(StateVisitor& v) {
    v.State("m_isStaying_l", m_isStaying_l);
    v.State("m_isStaying_r", m_isStaying_r);
    v.State("vertices", vertices);
}

} // namespace sonotouch
