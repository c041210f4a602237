/*
 * Checks single colliders against answers worked out by hand: closest points, signed distances,
 * ray hits, bounds and the fields they report. Most tests build a shape through the fixture,
 * adjust its fields and hand a table of cases to a shared checker, which asks the collider
 * directly without a physics step. The poses include turned, stretched, mirrored, sheared and
 * flattened ones, since a collider's local shape and its world shape then differ most. The last
 * tests use colliders outside a scene and a visitor that notes field names in the order they come.
 */
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/SphereCollider.h"

#include "TestSupport.h"

#include "platform/audio/AudioClip.h"
#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// An absolute tolerance in world units, suited to these shapes of a few units across.
constexpr float kTol = 1e-4f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tol = kTol) { test::ExpectVecNear(actual, expected, tol); }

// A local pose with angles in degrees. The defaults are the identity, so `{}` leaves a shape as
// its own fields describe it.
struct Pose {
    glm::vec3 position{0.0f};
    glm::vec3 euler{0.0f};
    glm::vec3 scale{1.0f};
};

// A point inside or on the shape is its own closest point, so those rows repeat the same
// coordinates twice.
struct ClosestCase {
    const char* name;
    glm::vec3 point;
    glm::vec3 expected;
};

// `point` and `normal` are read only when `hits` is true, which is why the rows for misses leave
// them out.
struct RayCase {
    const char* name;
    glm::vec3 origin;
    glm::vec3 direction;
    float maxDistance;
    bool hits;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

class ColliderTest : public ::testing::Test {
protected:
    // Every call makes a new object, so one test can hold several shapes. The pose is local to
    // `parent` when one is given, and the scene owns the returned component.
    template <class T>
    T& Make(Pose pose, GameObject* parent = nullptr) {
        GameObject& o = scene.CreateObject("shape", parent);
        o.transform().SetLocal(pose.position, EulerDegrees(pose.euler), pose.scale);
        return o.AddComponent<T>();
    }

    static void CheckClosest(const Collider& c, const std::vector<ClosestCase>& cases) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            ExpectNear(c.ClosestPoint(k.point), k.expected);
        }
    }

    static void CheckRays(const Collider& c, const std::vector<RayCase>& cases) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.name);
            // The direction goes in as the table has it, not normalised, so that long and zero
            // directions reach the collider.
            auto hit = c.Raycast({k.origin, k.direction}, k.maxDistance);
            // A failed ASSERT leaves only this helper: the remaining rows are skipped, but the
            // test that called it goes on.
            ASSERT_EQ(hit.has_value(), k.hits);
            if (!hit) continue;
            EXPECT_EQ(hit->collider, &c);
            ExpectNear(hit->point, k.point);
            ExpectNear(hit->normal, k.normal);
            // Origin -2 with direction (5, 0, 0) and a face at 0 must report 2, not the 0.4 that
            // counting in direction lengths would give.
            EXPECT_NEAR(hit->distance, glm::length(k.point - k.origin), kTol); // world units, not direction lengths
        }
    }

    Scene scene;
};

// Box x in [0, 2], y and z in [-1, 1].
TEST_F(ColliderTest, BoxClosestPoint) {
    // The fields are written after the component exists and nothing announces the change, so the
    // queries have to work from the current values.
    auto& box = Make<BoxCollider>({});
    box.center = {1, 0, 0};
    box.size = {2, 2, 2};
    // With no rotation the answer is each coordinate clamped to its range: (-1, -2, 3) becomes (0,
    // -1, 1).
    CheckClosest(box, {
                          {"outside a face", {3, 0.5f, 0.2f}, {2, 0.5f, 0.2f}},
                          {"outside an edge", {3, 2, 0}, {2, 1, 0}},
                          {"outside a corner", {-1, -2, 3}, {0, -1, 1}},
                          {"inside", {0.5f, 0.3f, -0.2f}, {0.5f, 0.3f, -0.2f}},
                          {"on a face", {2, 0, 0}, {2, 0, 0}},
                          {"on a corner", {0, 1, -1}, {0, 1, -1}},
                      });
}

// Local x runs along world y, scaled by 2: x in [0.5, 1.5], y in [1, 3], z in [2.5, 3.5].
TEST_F(ColliderTest, BoxClosestPointRotatedAndScaled) {
    // The 90 degree turn about z carries the doubled local x onto world y, so a query that mixed
    // up scale and rotation order would stretch the wrong side.
    auto& box = Make<BoxCollider>({{1, 2, 3}, {0, 0, 90}, {2, 1, 1}});
    CheckClosest(box, {
                          {"above the long axis", {1, 5, 3}, {1, 3, 3}},
                          {"beside", {3, 2, 3}, {1.5f, 2, 3}},
                          {"corner", {0, 0, 0}, {0.5f, 1, 2.5f}},
                          {"inside", {1.2f, 2.9f, 3.4f}, {1.2f, 2.9f, 3.4f}},
                      });
}

// A rotated child of a non-uniformly scaled parent is sheared: a diamond with corners
// (+-1.414, 0) and (0, +-0.707) in x and y, z in [-0.5, 0.5].
TEST_F(ColliderTest, BoxUnderShearingParent) {
    GameObject& parent = scene.CreateObject("parent");
    parent.transform().SetLocalScale({2, 1, 1});
    auto& box = Make<BoxCollider>({{0, 0, 0}, {0, 0, 45}, {1, 1, 1}}, &parent);
    // Half the diagonal of a unit square. The turn puts a corner at (0, 0.707), which the parent's
    // x scale leaves alone, and another at (0.707, 0), which it moves to (1.414, 0).
    const float h = std::sqrt(0.5f);
    // The inside row is close to the limit: at x = 1 the edge is at y = 0.707 - 0.5 = 0.207.
    CheckClosest(box, {
                          {"above the top corner", {0, 5, 0.2f}, {0, h, 0.2f}},
                          {"inside", {1, 0, 0}, {1, 0, 0}},
                      });
    // The upper right edge runs from (0, h) to (2h, 0): y = h - x / 2.
    glm::vec3 n = glm::normalize(glm::vec3(1, 2, 0));
    // At x = 0.5 the edge lies at h - 0.25. Its direction is (2, -1), so the normal must go as (1,
    // 2); carrying the local normal through the matrix like a plain direction would give (2, 1)
    // instead.
    CheckRays(box, {{"down onto the slanted face", {0.5f, 5, 0}, {0, -1, 0}, 10, true, {0.5f, h - 0.25f, 0}, n},
                    {"from inside", {0, 0, 0}, {0, 1, 0}, 10, false}});
}

// Signed distances worked out from each shape's geometry: outside positive, inside minus the
// distance to the nearest face, 0 on the surface.
TEST_F(ColliderTest, SignedDistanceOfBoxesSpheresAndCapsules) {
    // The shapes overlap one another in the scene, which does no harm because each is asked on its
    // own.
    auto& box = Make<BoxCollider>({}); // x in [0, 2], y and z in [-1, 1]
    box.center = {1, 0, 0};
    box.size = {2, 2, 2};
    auto& turned = Make<BoxCollider>({{1, 2, 3}, {0, 0, 90}, {2, 1, 1}}); // x [0.5, 1.5], y [1, 3], z [2.5, 3.5]
    GameObject& parent = scene.CreateObject("parent");
    parent.transform().SetLocalScale({2, 1, 1});
    auto& sheared = Make<BoxCollider>({{0, 0, 0}, {0, 0, 45}, {1, 1, 1}}, &parent); // the diamond above
    auto& sphere = Make<SphereCollider>({{0, 1, 0}, {0, 0, 0}, {2, 2, 2}});         // world radius 1 at (0, 1, 0)
    auto& capsule = Make<CapsuleCollider>({});                                       // core y in [-0.5, 0.5], radius 0.5
    capsule.height = 2;
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        const Collider& collider;
        glm::vec3 point;
        float expected;
    };
    // For the sheared box the slanted edge is x + 2y = 2h. From the centre it is 2h / sqrt(5) =
    // 0.632 away, so the z faces at 0.5 are nearer; from (0, 0.5, 0) it is 0.414 / 2.236 = 0.185
    // away and wins. The capsule's point (0.3, 0.4, 0) is beside the core, 0.3 from it, giving 0.3
    // - 0.5 = -0.2.
    const Case cases[] = {
        {"box: outside a face", box, {3, 0.5f, 0.2f}, 1.0f},
        {"box: outside an edge", box, {3, 2, 0}, std::sqrt(2.0f)},
        {"box: outside a corner", box, {-1, -2, 3}, std::sqrt(6.0f)},
        {"box: inside near a face", box, {1.8f, 0, 0}, -0.2f},
        {"box: at the centre", box, {1, 0, 0}, -1.0f},
        {"box: on a face", box, {2, 0, 0}, 0.0f},
        {"turned box: at the centre", turned, {1, 2, 3}, -0.5f},
        {"turned box: near its far y face", turned, {1, 2.9f, 3}, -0.1f},
        {"turned box: above it", turned, {1, 5, 3}, 2.0f},
        {"sheared box: at the centre, nearest the z faces", sheared, {0, 0, 0}, -0.5f},
        {"sheared box: under the slanted faces", sheared, {0, 0.5f, 0}, -(2.0f * h - 1.0f) / std::sqrt(5.0f)},
        {"sheared box: above the top corner", sheared, {0, 5, 0.2f}, 5.0f - h},
        {"sphere: outside", sphere, {0, 3, 0}, 1.0f},
        {"sphere: inside", sphere, {0, 1.5f, 0}, -0.5f},
        {"sphere: at the centre", sphere, {0, 1, 0}, -1.0f},
        {"capsule: beside the body", capsule, {2, 0, 0}, 1.5f},
        {"capsule: past a cap", capsule, {0, 2, 0}, 1.0f},
        {"capsule: on the core", capsule, {0, 0, 0}, -0.5f},
        {"capsule: inside off the core", capsule, {0.3f, 0.4f, 0}, -0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.collider.SignedDistance(c.point), c.expected, kTol);
        // Most of the expected distances are far above the limit of 0.01, so an answer that
        // stopped at a mere bound would show here.
        EXPECT_NEAR(c.collider.SignedDistanceBelow(c.point, 0.01f), c.expected, kTol) << "primitives are always exact";
    }
    // Many points in one call: each one's own answer to the bit, a point that is not finite too.
    std::vector<glm::vec3> points = {glm::vec3(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
    // The NaN point stays in front, so a batch that let it spill into its neighbours would change
    // the ordinary answers after it.
    for (const Case& c : cases) points.push_back(c.point);
    for (const Collider* collider : std::vector<const Collider*>{&box, &turned, &sheared, &sphere, &capsule}) {
        // The caller supplies the room, one float for each point and in the same order.
        std::vector<float> out(points.size());
        collider->SignedDistances(points, out);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float one = collider->SignedDistance(points[i]);
            // Comparing bits lets a NaN match the same NaN, which == would refuse, and tells 0
            // from -0, which == would not.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(one)) << i << ": " << out[i] << " vs " << one;
        }
    }
}

TEST_F(ColliderTest, BoxRaycast) {
    auto& box = Make<BoxCollider>({});
    box.center = {1, 0, 0};
    box.size = {2, 2, 2};
    // The slanted ray drops 2 at 0.8 a unit, so it travels 2.5 and moves 1.5 in x. The reach is
    // inclusive: the face is exactly 2 away, so 2 hits and 1.99 does not. A ray lying in the plane
    // of the top face counts as a hit on the side face it enters through.
    CheckRays(box, {
                       {"from outside", {-2, 0, 0}, {1, 0, 0}, 10, true, {0, 0, 0}, {-1, 0, 0}},
                       {"slanted onto the top", {0, 3, 0}, {0.6f, -0.8f, 0}, 10, true, {1.5f, 1, 0}, {0, 1, 0}},
                       {"from inside", {1, 0, 0}, {1, 0, 0}, 10, false},
                       {"leaving from the surface", {2, 0, 0}, {1, 0, 0}, 10, false},
                       {"just short of it", {-2, 0, 0}, {1, 0, 0}, 1.99f, false},
                       {"exactly reaching it", {-2, 0, 0}, {1, 0, 0}, 2, true, {0, 0, 0}, {-1, 0, 0}},
                       {"grazing the top face", {-2, 1, 0}, {1, 0, 0}, 10, true, {0, 1, 0}, {-1, 0, 0}},
                       {"passing above", {-2, 1.01f, 0}, {1, 0, 0}, 10, false},
                       {"pointing away", {-2, 0, 0}, {-1, 0, 0}, 10, false},
                       {"long direction is normalised", {-2, 0, 0}, {5, 0, 0}, 10, true, {0, 0, 0}, {-1, 0, 0}},
                       {"zero direction", {-2, 0, 0}, {0, 0, 0}, 10, false},
                       {"NaN origin", {kNaN, 0, 0}, {1, 0, 0}, 10, false},
                       {"negative length", {-2, 0, 0}, {1, 0, 0}, -1, false},
                   });
}

TEST_F(ColliderTest, BoxRaycastRotatedAndScaled) {
    auto& box = Make<BoxCollider>({{1, 2, 3}, {0, 0, 90}, {2, 1, 1}});
    // Both hits lie on faces whose world size comes from a different scale: the long axis ends at
    // y = 2 + 1, the side at x = 1 - 0.5.
    CheckRays(box, {
                       {"down the long axis", {1, 10, 3}, {0, -1, 0}, 20, true, {1, 3, 3}, {0, 1, 0}},
                       {"from the side", {-5, 2.5f, 3}, {1, 0, 0}, 20, true, {0.5f, 2.5f, 3}, {-1, 0, 0}},
                   });
}

TEST_F(ColliderTest, FlatBoxOfZeroScaleStaysUsable) {
    // A y scale of 0 makes the matrix singular, so there is no inverse to take the query into
    // local space with. The box must still act as a flat plate at y = 0.
    auto& box = Make<BoxCollider>({{0, 0, 0}, {0, 30, 0}, {1, 0, 1}});
    ExpectNear(box.ClosestPoint({0, 2, 0}), {0, 0, 0});
    auto hit = box.Raycast({{0, 2, 0}, {0, -1, 0}}, 5);
    ASSERT_TRUE(hit.has_value());
    ExpectNear(hit->point, {0, 0, 0});
    EXPECT_TRUE(box.Raycast({{0, -2, 0}, {0, 1, 0}}, 5).has_value()); // no inside: both sides face out
}

// Radius 0.5 scaled by the largest scale component 3: radius 1.5 around (0, 1, 0).
TEST_F(ColliderTest, SphereQueries) {
    // The scale is taken by size without its sign, and the largest, 3, applies in all directions,
    // so the shape stays a ball under uneven scale.
    auto& s = Make<SphereCollider>({{0, 1, 0}, {0, 0, 0}, {1, 3, -2}});
    // For a sphere the margin is the whole world radius.
    EXPECT_NEAR(s.Margin(), 1.5f, kTol);
    CheckClosest(s, {
                        {"outside", {0, 4, 0}, {0, 2.5f, 0}},
                        {"outside diagonally", {3, 4, 0}, {1.5f * std::sqrt(0.5f), 1 + 1.5f * std::sqrt(0.5f), 0}},
                        {"inside", {0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}},
                        {"on the surface", {0, 1, 1.5f}, {0, 1, 1.5f}},
                    });
    // The near surface is at x = -1.5, which is 3.5 from the origin at -5, so a reach of 3.4 falls
    // short. The grazing ray touches the ball at one point, at height 1 + 1.5, and still counts as
    // a hit.
    CheckRays(s, {
                     {"from outside", {-5, 1, 0}, {1, 0, 0}, 10, true, {-1.5f, 1, 0}, {-1, 0, 0}},
                     {"from inside", {0, 1, 0}, {1, 0, 0}, 10, false},
                     {"grazing", {-5, 2.5f, 0}, {1, 0, 0}, 10, true, {0, 2.5f, 0}, {0, 1, 0}},
                     {"beyond reach", {-5, 1, 0}, {1, 0, 0}, 3.4f, false},
                     {"behind", {5, 1, 0}, {1, 0, 0}, 10, false},
                 });
    // The bounds are the centre (0, 1, 0) plus and minus 1.5 on every axis.
    Bounds b = s.WorldBounds();
    ExpectNear(b.min, {-1.5f, -0.5f, -1.5f});
    ExpectNear(b.max, {1.5f, 2.5f, 1.5f});
}

// Along x: radius 0.5 (scaled by max(y, z) scale 1), height 3 scaled by 2: core x in [-2.5, 2.5].
class CapsuleTest : public ColliderTest {
protected:
    // A reference member must be bound when it is initialised, hence the lambda called on the
    // spot. The base class and its scene are already built by then, so Make can be used.
    CapsuleCollider& capsule = [this]() -> CapsuleCollider& {
        auto& c = Make<CapsuleCollider>({{0, 0, 0}, {0, 0, 0}, {2, 1, 1}});
        c.direction = 0;
        c.height = 3;
        return c;
    }();
};

TEST_F(CapsuleTest, WorldSegmentAndBounds) {
    glm::vec3 a, b;
    float r;
    capsule.WorldSegment(a, b, r);
    // The first end is the one on the negative side of the axis.
    ExpectNear(a, {-2.5f, 0, 0});
    ExpectNear(b, {2.5f, 0, 0});
    EXPECT_NEAR(r, 0.5f, kTol);
    // The ends reach 2.5 + 0.5 = 3, because the caps' radius is not stretched by the x scale of 2.
    ExpectNear(capsule.WorldBounds().min, {-3, -0.5f, -0.5f});
    ExpectNear(capsule.WorldBounds().max, {3, 0.5f, 0.5f});
}

TEST_F(CapsuleTest, ClosestPoint) {
    // The offset of a point on the cap at 45 degrees: (3.5, 1) lies (1, 1) from the core's end at
    // x = 2.5, and the radius 0.5 along that diagonal is 0.354 in x and in y.
    const float k = 0.5f * std::sqrt(0.5f);
    CheckClosest(capsule, {
                              {"beside the body", {0, 2, 0}, {0, 0.5f, 0}},
                              {"past the end", {4, 0, 0}, {3, 0, 0}},
                              {"off the end cap", {3.5f, 1, 0}, {2.5f + k, k, 0}},
                              {"inside the cap", {2.8f, 0, 0}, {2.8f, 0, 0}},
                              {"on the body", {1, 0, -0.5f}, {1, 0, -0.5f}},
                          });
}

TEST_F(CapsuleTest, Raycast) {
    // The ray at y = 0.4 meets the cap where x is 0.3 past the core's end, as 0.3, 0.4 and 0.5
    // form a right triangle. That gives x = 2.8 and the normal (0.6, 0.8). The body's top is 4.5
    // below the origin at y = 5, out of reach for 4.
    CheckRays(capsule, {
                           {"onto the body", {0, 5, 0}, {0, -1, 0}, 10, true, {0, 0.5f, 0}, {0, 1, 0}},
                           {"onto the end", {10, 0, 0}, {-1, 0, 0}, 10, true, {3, 0, 0}, {1, 0, 0}},
                           {"onto the cap off axis", {10, 0.4f, 0}, {-1, 0, 0}, 10, true, {2.8f, 0.4f, 0}, {0.6f, 0.8f, 0}},
                           {"from inside", {2.9f, 0, 0}, {1, 0, 0}, 10, false},
                           {"beyond reach", {0, 5, 0}, {0, -1, 0}, 4, false},
                           {"passing the end", {3.1f, 5, 0}, {0, -1, 0}, 10, false},
                       });
}

TEST_F(CapsuleTest, ShortHeightIsASphere) {
    // Half the world height is 0.2 * 0.5 * 2 = 0.2, less than the radius 0.5, so the core's
    // half-length must stop at 0 and not turn negative.
    capsule.height = 0.2f; // less than the diameter: both caps meet in one ball
    glm::vec3 a, b;
    float r;
    capsule.WorldSegment(a, b, r);
    ExpectNear(a, b);
    ExpectNear(capsule.ClosestPoint({0, 3, 0}), {0, 0.5f, 0});
}

TEST_F(CapsuleTest, BadAxisIsAnIndexError) {
    // Writing the field raises nothing; the bad axis comes to light when a query needs it.
    capsule.direction = 3;
    try {
        capsule.ClosestPoint({0, 0, 0});
        FAIL() << "no error";
    } catch (const IndexError& e) {
        EXPECT_STREQ(e.what(), "index error: CapsuleCollider.direction: axis 3 outside 0..2");
    }
}

// Records the fields a component visits; writes `direction` so the capsule check shows.
class RecordingVisitor : public FieldVisitor {
public:
    std::vector<std::string> names;
    // Views of the texts the component passes in, not copies. They are read after Reflect returns,
    // so those texts must outlive the call.
    std::vector<std::string_view> directionMeanings;
    void Field(std::string_view n, float&) override { names.emplace_back(n); }
    // Keeps the meanings and then hands on to the plain int overload, so the field's name is
    // recorded once like the others.
    void Field(std::string_view n, int& v, std::span<const std::string_view> meanings) override {
        directionMeanings.assign(meanings.begin(), meanings.end());
        Field(n, v);
    }
    // Like its neighbours, it notes the name and leaves the value as it was, so the names end up
    // in the order of the visit.
    void Field(std::string_view n, int&) override { names.emplace_back(n); }
    void Field(std::string_view n, bool&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::string&) override { names.emplace_back(n); }
    void Field(std::string_view n, glm::vec3&) override { names.emplace_back(n); }
    void Field(std::string_view n, glm::vec4&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::vector<float>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::vector<int>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::vector<glm::vec3>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<const TextAsset>&) override { names.emplace_back(n); }
    void Field(std::string_view n, Ref<FloatVariable>&) override { names.emplace_back(n); }
    void Field(std::string_view n, Ref<GameObject>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<Mesh>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<AudioClip>&) override { names.emplace_back(n); }
    void Field(std::string_view n, std::shared_ptr<Material>&) override { names.emplace_back(n); }
};

TEST(ColliderReflect, FieldNames) {
    using Names = std::vector<std::string>;
    // Owning the collider through unique_ptr makes a case impossible to copy, so the loop below
    // takes each by reference.
    struct Case {
        const char* name;
        std::unique_ptr<Collider> collider;
        Names expected;
    };
    Case cases[] = {
        {"box", std::make_unique<BoxCollider>(), {"isTrigger", "enabled", "rigidbody", "center", "size"}},
        {"sphere", std::make_unique<SphereCollider>(), {"isTrigger", "enabled", "rigidbody", "center", "radius"}},
        {"capsule",
         std::make_unique<CapsuleCollider>(),
         {"isTrigger", "enabled", "rigidbody", "center", "radius", "height", "direction"}},
        {"mesh", std::make_unique<MeshCollider>(), {"isTrigger", "enabled", "rigidbody", "mesh", "convex"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingVisitor v;
        // These colliders belong to no object or scene, so Reflect has to manage with the
        // component alone.
        c.collider->Reflect(v);
        // The comparison covers order and number too: the three shared fields come first, then
        // those of the shape.
        EXPECT_EQ(v.names, c.expected);
    }
}

// The loader checks the axis against these codes (with file and path): see SceneLoaderTest.
TEST(ColliderReflect, CapsuleAxisIsDeclaredWithItsMeanings) {
    CapsuleCollider c;
    RecordingVisitor v;
    c.Reflect(v);
    // The place in the list is the code stored in the field: 0 for x, 1 for y, 2 for z.
    EXPECT_EQ(v.directionMeanings, (std::vector<std::string_view>{"x", "y", "z"}));
}

} // namespace
} // namespace sonotouch
