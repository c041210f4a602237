/*
 * Tests the crossing count and the inside test against computed ray hits, so every expected number
 * can be worked out by hand. FakeWorld intersects a ray with balls and boxes and reports at most
 * one hit per collider, so counting a shape's second piece takes a further cast from beyond the
 * first hit. The scene supplies only collider identities; the geometry comes from the pieces
 * assigned to world.bodies before casting. The last tests replace FakeWorld with hand-written
 * casts that return impossible hits or count calls.
 */
#include "geometry/InsideTest.h"

#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace sonotouch {
namespace {

struct Ball {
    glm::vec3 center;
    float radius;
};
struct Box {
    glm::vec3 min;
    glm::vec3 max;
};
using Piece = std::variant<Ball, Box>;

// Distance along the ray to where it enters the piece from outside; none from inside.
std::optional<float> Entry(const Ball& b, glm::vec3 o, glm::vec3 d) {
    // Solves t*t + 2*half*t + c = 0, which holds only for a unit-length d. From the origin along
    // +z to a ball at z = 1 with radius 0.2: c = 0.96, half = -1, disc = 0.04, so t = 1 - 0.2 =
    // 0.8. A negative c means the origin is inside.
    const glm::vec3 oc = o - b.center;
    const float c = glm::dot(oc, oc) - b.radius * b.radius;
    if (c < 0.0f) return std::nullopt;
    const float half = glm::dot(oc, d);
    const float disc = half * half - c;
    if (disc < 0.0f) return std::nullopt;
    const float t = -half - std::sqrt(disc);
    if (t < 0.0f) return std::nullopt;
    return t;
}

std::optional<float> Entry(const Box& b, glm::vec3 o, glm::vec3 d) {
    // Narrows [tNear, tFar] to the stretch of the ray that lies between the box's faces on all
    // three axes.
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces never crosses them: it misses if it starts outside them,
        // otherwise the axis sets no limit. This also avoids dividing by zero.
        if (d[i] == 0.0f) {
            if (o[i] < b.min[i] || o[i] > b.max[i]) return std::nullopt;
            continue;
        }
        float t0 = (b.min[i] - o[i]) / d[i];
        float t1 = (b.max[i] - o[i]) / d[i];
        // With a negative direction the ray meets the max face first.
        if (t0 > t1) std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
    }
    // An empty stretch is a miss; a negative tNear means the ray starts inside the box or has
    // already passed it.
    if (tNear > tFar || tNear < 0.0f) return std::nullopt;
    return tNear;
}

// Ray casts over analytic shapes with the engine's rule: per collider only its nearest
// entry from outside, nearest collider first. A collider made of several pieces stands for
// a non-convex shape.
struct FakeWorld {
    struct Body {
        Collider* collider;
        std::vector<Piece> pieces;
    };
    std::vector<Body> bodies;
    int casts = 0;

    std::vector<RaycastHit> Cast(glm::vec3 o, glm::vec3 d, float maxDistance) {
        ++casts;
        std::vector<RaycastHit> hits;
        for (const Body& body : bodies) {
            // Keeps just the nearest entry among the pieces, since the pieces together act as one
            // collider. An entry exactly at maxDistance still counts.
            std::optional<float> best;
            for (const Piece& piece : body.pieces) {
                const auto t = std::visit([&](const auto& p) { return Entry(p, o, d); }, piece);
                if (t && *t <= maxDistance && (!best || *t < *best)) best = t;
            }
            if (best) hits.push_back({body.collider, o + *best * d, {0, 0, 0}, *best});
        }
        std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
        return hits;
    }
    // The returned function holds a pointer to this world, so it must not outlive it, and it sees
    // later changes to bodies.
    RaycastAllFn Fn() {
        return [this](glm::vec3 o, glm::vec3 d, float maxDistance) { return Cast(o, d, maxDistance); };
    }
};

Box Cube(glm::vec3 center, float half) { return {center - glm::vec3(half), center + glm::vec3(half)}; }

class InsideTestWorld : public ::testing::Test {
protected:
    // Must be declared before the collider pointers, whose initializers create objects in it.
    Scene scene;
    Collider* shape = &scene.CreateObject("Shape").AddComponent<BoxCollider>();
    Collider* boneCapsule = &scene.CreateObject("Hand_IndexTip_CapsuleCollider").AddComponent<CapsuleCollider>();
    Collider* otherShape = &scene.CreateObject("Other").AddComponent<SphereCollider>();
    FakeWorld world;
};

TEST_F(InsideTestWorld, CountsCrossingsByParity) {
    // The line from (0, 5, 0) to (0, 1, 0.4) passes (0, 2, 0.3) and (0, 3, 0.2).
    const glm::vec3 point{0.0f, 1.0f, 0.4f};
    struct Case {
        const char* name;
        std::vector<Piece> shapePieces;
        std::vector<Piece> bonePieces;
        std::vector<Piece> otherPieces;
        glm::vec3 point;
        // The two counts add up to the parity: 2 + 1 is inside, 1 + 1 is outside. In
        // NonConvexPointBetweenPieces the lower cube lies on the line but past the point, so a
        // cast reaching too far would give 2 instead of 1.
        int towards; // entries from the reference point to the point
        int away;    // entries from the point back
        bool inside;
    };
    const Case cases[] = {
        {"InsideConvexCube", {Cube({0, 1, 0.4f}, 0.1f)}, {}, {}, point, 1, 0, true},
        {"CubeBetweenReferenceAndPoint", {Cube({0, 2, 0.3f}, 0.1f)}, {}, {}, point, 1, 1, false},
        {"ShapeOffTheLine", {Cube({1, 1, 0.4f}, 0.1f)}, {}, {}, point, 0, 0, false},
        {"NonConvexCrossedThreeTimes", {Cube({0, 2, 0.3f}, 0.1f), Cube({0, 1, 0.4f}, 0.1f)}, {}, {}, point, 2, 1, true},
        {"NonConvexPointBetweenPieces", {Cube({0, 2, 0.3f}, 0.1f), Cube({0, 0.5f, 0.45f}, 0.1f)}, {}, {}, point, 1, 1, false},
        {"InsideSphere", {Ball{{0, 1.02f, 0.4f}, 0.1f}}, {}, {}, point, 1, 0, true},
        {"SphereBetweenReferenceAndPoint", {Ball{{0, 3, 0.2f}, 0.3f}}, {}, {}, point, 1, 1, false},
        {"HandBoneOnTheLine", {Cube({0, 1, 0.4f}, 0.1f)}, {Ball{{0, 3, 0.2f}, 0.02f}}, {}, point, 1, 0, true},
        {"OtherShapeOnTheLineInside", {Cube({0, 1, 0.4f}, 0.1f)}, {}, {Ball{{0, 3, 0.2f}, 0.2f}}, point, 1, 0, true},
        {"OtherShapeOnTheLineOutside", {Cube({1, 1, 0.4f}, 0.1f)}, {}, {Ball{{0, 3, 0.2f}, 0.2f}}, point, 0, 0, false},
        {"OtherShapeAroundThePoint", {Cube({0, 2, 0.3f}, 0.1f)}, {}, {Ball{{0, 1, 0.4f}, 0.2f}}, point, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capsule and the other shape can be hit before the tested one, so the count must look
        // for `shape` among the hits and not take the first.
        world.bodies = {{boneCapsule, c.bonePieces}, {otherShape, c.otherPieces}, {shape, c.shapePieces}};
        const RaycastAllFn cast = world.Fn();
        EXPECT_EQ(Cast_Till(cast, kInsideTestReference, c.point, shape), c.towards);
        EXPECT_EQ(Cast_Till(cast, c.point, kInsideTestReference, shape), c.away);
        EXPECT_EQ(IsInCollider(cast, shape, c.point), c.inside);
    }
}

TEST_F(InsideTestWorld, CountsOnlyEntriesOnTheSegment) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        glm::vec3 from;
        glm::vec3 to;
        // The balls at z = 1 and 2 are entered at 0.8 and 1.8. A segment to 2 therefore counts
        // both, one to 1.7 counts one, and one starting at a ball's centre counts none.
        int expected;
    };
    const Case cases[] = {
        {"ThroughTwoBalls", {Ball{{0, 0, 1}, 0.2f}, Ball{{0, 0, 2}, 0.2f}}, {0, 0, 0}, {0, 0, 3}, 2},
        {"EndsInsideTheSecond", {Ball{{0, 0, 1}, 0.2f}, Ball{{0, 0, 2}, 0.2f}}, {0, 0, 0}, {0, 0, 2}, 2},
        {"StartsInside", {Ball{{0, 0, 0}, 0.2f}}, {0, 0, 0}, {0, 0, 3}, 0},
        {"StopsShortOfTheSecond", {Ball{{0, 0, 1}, 0.2f}, Ball{{0, 0, 2}, 0.2f}}, {0, 0, 0}, {0, 0, 1.7f}, 1},
        // The next cast would start 1 mm past the first hit, beyond the end of the segment.
        {"SurfaceJustPastTheEnd", {Box{{-1, -1, 0.9995f}, {1, 1, 1.0f}}, Box{{-1, -1, 1.0008f}, {1, 1, 2}}}, {0, 0, 0}, {0, 0, 1}, 1},
        {"ZeroLength", {Ball{{0, 0, 1}, 0.2f}}, {0, 0, 0.5f}, {0, 0, 0.5f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.bodies = {{shape, c.pieces}};
        EXPECT_EQ(Cast_Till(world.Fn(), c.from, c.to, shape), c.expected);
    }
}

TEST_F(InsideTestWorld, NoColliderIsAlwaysOutside) {
    // The cube surrounds the tested point, so the outside result can only come from the null
    // collider.
    world.bodies = {{shape, {Cube({0, 1, 0.4f}, 0.1f)}}};
    EXPECT_EQ(Cast_Till(world.Fn(), kInsideTestReference, {0, 1, 0.4f}, nullptr), 0);
    EXPECT_FALSE(IsInCollider(world.Fn(), nullptr, {0, 1, 0.4f}));
}

// Casts that break the engine's rule must still end, after a bounded number of casts.
TEST_F(InsideTestWorld, MisbehavingCastsEnd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        glm::vec3 hitOffset; // hit point relative to the cast origin, along the cast direction in z
        bool fixedPoint;     // the hit stays at one world point instead
        // HitJustBehindTheOrigin gains only about 0.1 mm per cast if each restarts 1 mm past the
        // hit. Covering the segment of length 1 would take some 10,000 casts, so the limit of 1002
        // requires an earlier stop.
        int maxCasts;
    };
    const Case cases[] = {
        {"HitAtAFixedPoint", {0, 0, 0.3f}, true, 3},
        {"HitJustBehindTheOrigin", {0, 0, -0.0009f}, false, 1002},
        {"HitAtNaN", {nan, nan, nan}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int casts = 0;
        const RaycastAllFn cast = [&](glm::vec3 o, glm::vec3, float) {
            ++casts;
            // For a fixed point, hitOffset is used as the world position itself.
            const glm::vec3 at = c.fixedPoint ? c.hitOffset : o + c.hitOffset;
            return std::vector<RaycastHit>{{shape, at, {0, 0, 0}, 0.0f}};
        };
        const int count = Cast_Till(cast, {0, 0, 0}, {0, 0, 1}, shape);
        // The first hit is counted even when its position is unusable; beyond that only the number
        // of casts is bounded.
        EXPECT_GE(count, 1);
        EXPECT_LE(casts, c.maxCasts);
    }
}

TEST_F(InsideTestWorld, NonFinitePointIsOutsideWithoutCasting) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int casts = 0;
    // This cast would report a hit on every call, so the zero count below shows that the point is
    // rejected before any ray is sent.
    const RaycastAllFn cast = [&](glm::vec3 o, glm::vec3, float) {
        ++casts;
        return std::vector<RaycastHit>{{shape, o, {0, 0, 0}, 0.0f}};
    };
    EXPECT_FALSE(IsInCollider(cast, shape, {nan, 1, 0}));
    EXPECT_FALSE(IsInCollider(cast, shape, {0, std::numeric_limits<float>::infinity(), 0}));
    EXPECT_EQ(casts, 0);
}

} // namespace
} // namespace sonotouch
