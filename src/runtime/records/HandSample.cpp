#include "runtime/records/HandSample.h"

#include "core/BoneId.h"
#include "platform/base/BitCast.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

namespace sonotouch {

namespace {

/// The next float above v (std::nextafter toward infinity, without the library call).
float NextUp(float v) {
    if (!std::isfinite(v)) return v;
    if (v == 0.0f) return std::numeric_limits<float>::denorm_min();
    const auto bits = BitCast<std::uint32_t>(v);
    return BitCast<float>(v > 0.0f ? bits + 1u : bits - 1u);
}

} // namespace

void SurfaceBounds::Prepare(std::span<const Collider* const> colliders) {
    m_current.clear();
    for (const Collider* collider : colliders) {
        const MeshCollider* mesh = collider->AsMesh();
        if (mesh == nullptr || !mesh->sharedMesh) {
            m_current.push_back(-1);
            continue;
        }
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.collider == collider; });
        if (it == m_entries.end()) it = m_entries.emplace(m_entries.end());
        Entry& e = *it;
        const unsigned version = collider->transform().version();
        if (e.collider != collider || e.transformVersion != version || e.mesh != mesh->sharedMesh.get() ||
            e.meshVersion != mesh->sharedMesh->version || e.convex != mesh->convex) {
            e = Entry{};
            e.collider = collider;
            e.transformVersion = version;
            e.mesh = mesh->sharedMesh.get();
            e.meshVersion = mesh->sharedMesh->version;
            e.convex = mesh->convex;
            const auto n = static_cast<std::size_t>(m_points);
            e.at.assign(n, glm::vec3(0.0f));
            e.bound.assign(n, -std::numeric_limits<float>::infinity());
            e.exactAt.assign(n, glm::vec3(0.0f));
            e.exact.assign(n, std::numeric_limits<float>::infinity());
            e.inside.assign(n, false);
        }
        m_current.push_back(it - m_entries.begin());
    }
}

const SurfaceBounds::Entry* SurfaceBounds::Slot(int point, std::size_t index) const {
    if (point < 0 || point >= m_points || index >= m_current.size() || m_current[index] < 0) return nullptr;
    return &m_entries[static_cast<std::size_t>(m_current[index])];
}

namespace {

// Less (or more) than the carried bounds by a slack for the rounding of the distances and sums.
constexpr float kBoundSlack = 1e-5f;

} // namespace

float SurfaceBounds::LowerBound(int point, std::size_t index, glm::vec3 p) const {
    const Entry* e = Slot(point, index);
    if (e == nullptr) return -std::numeric_limits<float>::infinity();
    const auto i = static_cast<std::size_t>(point);
    return e->bound[i] - glm::length(p - e->at[i]) - kBoundSlack * (1.0f + std::abs(e->bound[i]));
}

float SurfaceBounds::UpperBound(int point, std::size_t index, glm::vec3 p) const {
    const Entry* e = Slot(point, index);
    if (e == nullptr) return std::numeric_limits<float>::infinity();
    const auto i = static_cast<std::size_t>(point);
    return e->exact[i] + glm::length(p - e->exactAt[i]) + kBoundSlack * (1.0f + e->exact[i]);
}

bool SurfaceBounds::SurelyInside(int point, std::size_t index, glm::vec3 p) const {
    const Entry* e = Slot(point, index);
    if (e == nullptr) return false;
    const auto i = static_cast<std::size_t>(point);
    return e->inside[i] && glm::length(p - e->exactAt[i]) + kBoundSlack * (1.0f + e->exact[i]) < e->exact[i];
}

void SurfaceBounds::Learn(int point, std::size_t index, glm::vec3 p, float atLeast, bool exact) {
    auto* e = const_cast<Entry*>(Slot(point, index));
    if (e == nullptr) return;
    const auto i = static_cast<std::size_t>(point);
    e->at[i] = p;
    e->bound[i] = atLeast;
    if (exact && std::isfinite(atLeast)) {
        e->exactAt[i] = p;
        e->exact[i] = std::abs(atLeast);
        e->inside[i] = atLeast < 0.0f;
    }
}

namespace {

/// Distances measured ahead: of collider i, when `has[i]`, the point's is `at[i * stride]`.
struct KnownDistances {
    const unsigned char* has = nullptr;
    const float* at = nullptr;
    std::size_t stride = 0;
};

std::optional<SurfaceDistance> Nearest(glm::vec3 p, std::span<const Collider* const> colliders, float below,
                                       SurfaceBounds* bounds, int tip, KnownDistances known) {
    std::optional<SurfaceDistance> best;
    for (std::size_t i = 0; i < colliders.size(); ++i) {
        const Collider* c = colliders[i];
        // Only what is nearer than the nearest so far matters: a mesh skips the rest cheaply.
        const float limit = best ? best->distance : below;
        float d = 0.0f;
        if (known.has != nullptr && known.has[i] != 0) {
            // The exact distance: below `limit` it is the answer, and otherwise it is passed by.
            d = known.at[i * known.stride];
        } else if (bounds == nullptr || !bounds->Tracks(i)) {
            d = c->SignedDistanceBelow(p, limit);
        } else {
            const float lower = bounds->LowerBound(tip, i, p);
            if (lower >= limit) continue;
            // A search up to where the surface surely is costs less than one without a bound;
            // a point surely outside needs no inside test.
            const float upper = bounds->UpperBound(tip, i, p);
            const MeshCollider& mesh = *c->AsMesh();
            if (bounds->SurelyInside(tip, i, p)) {
                d = mesh.KnownSideDistanceBelow(p, true, upper);
                bounds->Learn(tip, i, p, d, true);
            } else {
                const float search = std::min(limit, upper);
                auto measure = [&](float upTo) {
                    return lower > 0.0f ? mesh.KnownSideDistanceBelow(p, false, upTo) : mesh.SignedDistanceBelow(p, upTo);
                };
                d = measure(search);
                if (!(d < search) && search < limit) d = measure(limit); // rounding beat the slack
                bounds->Learn(tip, i, p, d, d < limit);
            }
        }
        if (d < limit) best = SurfaceDistance{d, c};
    }
    return best;
}

} // namespace

std::optional<SurfaceDistance> NearestSurface(glm::vec3 p, std::span<const Collider* const> colliders, float below,
                                              SurfaceBounds* bounds, int tip) {
    return Nearest(p, colliders, below, bounds, tip, {});
}

bool AnyOverlap(std::span<const CapsuleCollider* const> capsules, std::span<const Collider* const> colliders,
                bool skipStepPairs, const CapsuleCollider* first, SurfaceBounds* clearance) {
    if (colliders.empty()) return false;
    // Each capsule's box once, against every collider's: mostly the hand is far from them all.
    thread_local std::vector<Bounds> shapeBounds;
    shapeBounds.clear();
    for (const Collider* shape : colliders) shapeBounds.push_back(shape->WorldBounds());
    if (clearance != nullptr) clearance->Prepare(colliders);
    // A capsule lies within the ball around its core's middle of half the core and its radius:
    // where a non-convex mesh is surely farther from that middle, the two do not meet.
    auto clear = [&](int k, const CapsuleCollider& capsule, std::size_t i, const Collider& shape) {
        const MeshCollider* mesh = shape.AsMesh();
        if (clearance == nullptr || mesh == nullptr || mesh->convex) return false;
        glm::vec3 a, b;
        float r = 0.0f;
        capsule.WorldSegment(a, b, r);
        const glm::vec3 middle = 0.5f * (a + b);
        const float reach = 0.5f * glm::length(b - a) + r + static_cast<float>(Physics::kTouchTolerance);
        const float margin = kBoundSlack * (1.0f + reach);
        const float lower = clearance->LowerBound(k, i, middle);
        if (lower > reach + margin) return true;
        if (clearance->SurelyInside(k, i, middle)) return false; // no clearance inside
        const float d = lower > 0.0f ? mesh->KnownSideDistanceBelow(middle, false, reach + 2.0f * margin)
                                     : mesh->SignedDistanceBelow(middle, reach + 2.0f * margin);
        clearance->Learn(k, i, middle, d, d < reach + 2.0f * margin);
        return d > reach + margin;
    };
    auto meets = [&](int k) {
        const CapsuleCollider& capsule = *capsules[static_cast<std::size_t>(k)];
        // Named, not virtual, calls: this runs for every capsule of both hands every frame.
        if (!capsule.enabled || !capsule.gameObject().activeInHierarchy() || !capsule.CapsuleCollider::HasShape()) return false;
        const Bounds box = capsule.CapsuleCollider::WorldBounds();
        for (std::size_t i = 0; i < colliders.size(); ++i) {
            const Collider& shape = *colliders[i];
            if (skipStepPairs && StepPair(shape, capsule)) continue;
            if (!Physics::BoundsMeet(box, shapeBounds[i]) || clear(k, capsule, i, shape)) continue;
            if (Physics::Overlap(capsule, shape)) return true;
        }
        return false;
    };
    const int count = static_cast<int>(capsules.size());
    int firstIndex = -1;
    for (int k = 0; k < count && first != nullptr; ++k) {
        if (capsules[static_cast<std::size_t>(k)] == first) firstIndex = k;
    }
    if (firstIndex >= 0 && meets(firstIndex)) return true;
    for (int k = 0; k < count; ++k) {
        if (k != firstIndex && meets(k)) return true;
    }
    return false;
}

HandSample MeasureHand(const HandSkeleton& skeleton, std::span<const Collider* const> shape, int likelyTip,
                       SurfaceBounds* bounds) {
    HandSample s;
    s.confident = skeleton.IsDataHighConfidence();
    const std::vector<HandBone>& bones = skeleton.bones();
    s.tracked = bones.size() == static_cast<std::size_t>(kBoneCount);
    if (!s.tracked) return s;
    // The positions the frame's queries share (the skeleton takes each once per pose).
    s.points[0] = skeleton.BonePosition(Hand_WristRoot);
    for (int tip = 0; tip < kFingerCount; ++tip) {
        s.points[static_cast<std::size_t>(tip) + 1] = skeleton.BonePosition(kFingertips[static_cast<std::size_t>(tip)]);
    }
    if (shape.empty()) return s;
    s.measured = true;
    if (bounds != nullptr) bounds->Prepare(shape);
    // Every shape but a mesh (a search that a bound cuts short) measures all five tips at
    // once, where it finds its placement once.
    thread_local std::vector<unsigned char> primitive;
    thread_local std::vector<float> tipDistances;
    primitive.assign(shape.size(), 0);
    tipDistances.resize(shape.size() * kFingerCount);
    const std::span<const glm::vec3> tips(s.points.data() + 1, kFingerCount);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i]->AsMesh() != nullptr) continue;
        primitive[i] = 1;
        shape[i]->SignedDistances(tips, std::span<float>(tipDistances.data() + i * kFingerCount, kFingerCount));
    }
    // The likely nearest tip first, then each against the nearest so far, so that a mesh skips
    // the farther ones cheaply. Of equal distances the lower tip wins: a tip before the nearest
    // so far is looked for up to and including that distance.
    auto measure = [&](int tip) {
        const float inf = std::numeric_limits<float>::infinity();
        float below = inf;
        if (s.nearestTip >= 0) below = tip < s.nearestTip ? NextUp(s.distance) : s.distance;
        const KnownDistances known{primitive.data(), tipDistances.data() + tip, kFingerCount};
        const std::optional<SurfaceDistance> d = Nearest(s.points[static_cast<std::size_t>(tip) + 1], shape, below, bounds, tip, known);
        if (d && (s.nearestTip < 0 || d->distance < s.distance || (d->distance == s.distance && tip < s.nearestTip))) {
            s.nearestTip = tip;
            s.distance = d->distance;
            s.nearestCollider = d->collider;
        }
    };
    const int first = likelyTip >= 0 && likelyTip < kFingerCount ? likelyTip : 0;
    measure(first);
    for (int tip = 0; tip < kFingerCount; ++tip) {
        if (tip != first) measure(tip);
    }
    return s;
}

std::vector<const CapsuleCollider*> HandCapsules(const HandSkeleton& skeleton) {
    std::vector<const CapsuleCollider*> out;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        const std::string& name = o.name();
        if (name.size() > kCapsuleMarker.size() && name.ends_with(kCapsuleMarker)) {
            for (const CapsuleCollider* c : o.GetComponents<CapsuleCollider>()) out.push_back(c);
        }
        for (const auto& child : o.children()) walk(*child);
    };
    walk(skeleton.gameObject());
    return out;
}

} // namespace sonotouch
