/*
 * Checks mesh colliders, convex and not, against hand-worked answers on a U-shaped solid and
 * cubes, and against plain loops over the triangles for random and oddly placed meshes. The
 * fixture's Add puts a mesh on a new object; tests then query that collider directly, or through
 * the scene's ray cast by way of CastTill and IsInside. Objects stay in the scene until the test
 * ends, so several loops switch off the ones they are done with. Queries are often repeated after
 * a move or a mesh edit, because whatever a collider built for the earlier state must not colour
 * its later answers.
 */
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/math/Math.h"
#include "platform/math/ShapeMath.h"
#include "platform/physics/TriangleBvh.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

// Suits shapes a few units across; the tests with very small or large placements scale their own
// tolerance instead.
constexpr float kTol = 1e-4f;

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tol = kTol) { test::ExpectVecNear(actual, expected, tol); }

// A U seen along z: a bar x in [0, 3], y in [0, 1] with prongs x in [0, 1] and [2, 3] up to
// y = 3, extruded over z in [0, 1]. Faces wind counter-clockwise seen from outside.
std::shared_ptr<Mesh> UShape() {
    // Points 2 at (3, 1) and 9 at (0, 1) lie on straight sides and do not alter the outline. They
    // are there so that the bar and the prongs meet along whole shared edges, which keeps the
    // surface closed without a vertex in the middle of a neighbour's edge.
    const std::vector<glm::vec2> outline = {{0, 0}, {3, 0}, {3, 1}, {3, 3}, {2, 3},
                                            {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 1}};
    // Eight triangles over the ten outline points: the first four fill the bar, the next two the
    // left prong and the last two the right prong.
    const std::vector<std::array<std::uint32_t, 3>> cap = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {0, 6, 9},
                                                           {9, 6, 7}, {9, 7, 8}, {5, 2, 3}, {5, 3, 4}};
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::string("u-shape");
    // The vertices come in two layers, 0 to 9 at z = 0 and 10 to 19 at z = 1, so adding n = 10 to
    // an index gives the same outline point on the upper layer.
    const auto n = static_cast<std::uint32_t>(outline.size());
    for (float z : {0.0f, 1.0f}) {
        for (glm::vec2 p : outline) mesh->vertices.emplace_back(p.x, p.y, z);
    }
    for (const auto& t : cap) {
        mesh->triangles.insert(mesh->triangles.end(), {t[0] + n, t[1] + n, t[2] + n}); // top faces +z
        mesh->triangles.insert(mesh->triangles.end(), {t[0], t[2], t[1]});             // bottom faces -z
    }
    // Each outline edge becomes a wall of two triangles, and the modulo closes the ring from point
    // 9 back to 0. The outline runs counter-clockwise, so this vertex order faces outward: the
    // edge from 0 to 1 runs along +x and its wall faces -y.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t j = (i + 1) % n;
        mesh->triangles.insert(mesh->triangles.end(), {i, j, j + n, i, j + n, i + n});
    }
    return mesh;
}

// Surface entries of `other` met along [from, to], stepping 1 mm past each one: the ray
// stepping an inside test performs with the scene's ray cast.
int CastTill(Scene& scene, glm::vec3 from, glm::vec3 to, const Collider& other) {
    // The direction is fixed once from the two end points, which must differ, since a zero vector
    // cannot be normalized.
    glm::vec3 d = glm::normalize(to - from);
    int count = 0;
    glm::vec3 o = from;
    for (int guard = 0; guard < 100; ++guard) {
        const RaycastHit* found = nullptr;
        // Each pass casts only over what is left of the line, so surfaces beyond `to` are not
        // counted.
        auto hits = scene.physics().RaycastAll(o, d, glm::length(to - o));
        for (const auto& h : hits) {
            // Hits on other colliders are passed over. The list comes nearest first, so the first
            // match is the next entry into `other`.
            if (h.collider == &other) {
                found = &h;
                break;
            }
        }
        if (found == nullptr) return count;
        ++count;
        // Without the step of 1 mm the next cast would start on the face just found and could
        // count it again. Two surfaces closer together than that along the line may be counted as
        // one.
        o = found->point + 0.001f * d;
    }
    // A negative count marks a walk that did not finish within 100 passes, so that it cannot be
    // mistaken for a real number of entries.
    return -1;
}

bool IsInside(Scene& scene, const Collider& c, glm::vec3 p) {
    const glm::vec3 s(0, 5, 0);
    // A cast meets front faces only, so the way out counts the entries and the way back counts the
    // exits. Together they give the crossings between s and p, and an odd number means p is
    // inside, provided s itself is outside. For a point in the bar below the gap this is 1 + 0 =
    // 1.
    return (CastTill(scene, s, p, c) + CastTill(scene, p, s, c)) % 2 == 1;
}

class MeshColliderTest : public ::testing::Test {
protected:
    // Makes a new object for each call, so one mesh can serve several colliders. The object's name
    // "shape" appears in the error messages some tests compare, so it cannot be changed on its
    // own.
    MeshCollider& Add(std::shared_ptr<Mesh> mesh, bool convex, glm::vec3 position = glm::vec3(0.0f),
                      glm::vec3 euler = glm::vec3(0.0f), glm::vec3 scale = glm::vec3(1.0f)) {
        GameObject& o = scene.CreateObject("shape");
        o.transform().SetLocal(position, EulerDegrees(euler), scale);
        auto& c = o.AddComponent<MeshCollider>();
        c.sharedMesh = std::move(mesh);
        c.convex = convex;
        return c;
    }

    Scene scene;
};

// A ray passes through faces seen from behind. Starting in the left prong at x = 0.5, it ignores
// the way out at x = 1 and reports the right prong at x = 2; starting in the bar and going down,
// it reports nothing.
TEST_F(MeshColliderTest, RayEntersOnlyThroughFrontFaces) {
    auto& u = Add(UShape(), false);
    struct Case {
        const char* name;
        glm::vec3 origin, direction;
        bool hits;
        // The defaults let the cases that miss leave out a point and a normal.
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f};
    };
    const Case cases[] = {
        {"into the left prong", {-1, 2, 0.5f}, {1, 0, 0}, true, {0, 2, 0.5f}, {-1, 0, 0}},
        {"from the gap into the right prong", {1.5f, 2, 0.5f}, {1, 0, 0}, true, {2, 2, 0.5f}, {-1, 0, 0}},
        {"out of the left prong, into the right", {0.5f, 2, 0.5f}, {1, 0, 0}, true, {2, 2, 0.5f}, {-1, 0, 0}},
        {"out of the right prong only", {2.5f, 2, 0.5f}, {1, 0, 0}, false},
        {"down into the bar", {1.5f, 5, 0.5f}, {0, -1, 0}, true, {1.5f, 1, 0.5f}, {0, 1, 0}},
        {"from inside the bar", {1.5f, 0.5f, 0.5f}, {0, -1, 0}, false},
        {"past the shape", {-1, 4, 0.5f}, {1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = u.Raycast({c.origin, c.direction}, 100);
        // Stops the test when a hit is missing or unexpected, because the lines below read the
        // hit's contents.
        ASSERT_EQ(hit.has_value(), c.hits);
        if (!hit) continue;
        ExpectNear(hit->point, c.point);
        ExpectNear(hit->normal, c.normal);
    }
}

TEST_F(MeshColliderTest, InsideTestByRayStepping) {
    // The shift puts the gap over x = 0, the line on which the inside test's start point (0, 5, 0)
    // lies.
    auto& u = Add(UShape(), false, {-1.5f, 0.5f, 0});
    Add(UShape(), false, {-1.5f, 3.6f, 0}); // another shape on the line changes nothing
    struct Case {
        const char* name;
        glm::vec3 point;
        bool inside;
        // Entries met on the way from (0, 5, 0) to the point, and on the way back.
        int c1, c2;
    };
    // World x = local x - 1.5: prongs over x in [-1.5, -0.5] and [0.5, 1.5], y in [1.5, 3.5].
    const Case cases[] = {
        {"in the gap, the line never meets the shape", {0, 2.5f, 0.5f}, false, 0, 0},
        {"under the bar, the line through it", {0, 0, 0.5f}, false, 1, 1},
        {"inside the bar, under the gap", {0, 1, 0.5f}, true, 1, 0},
        {"in the right prong, line through the left prong", {1, 2.5f, 0.5f}, true, 1, 0},
        {"beside the shape, the line through a prong", {3, 1, 0.5f}, false, 1, 1},
        {"beside the shape, the line past it", {-3, 4, 0.5f}, false, 0, 0},
    };
    // For the point under the bar, the line down x = 0 enters at y = 1.5 and, coming back, at y =
    // 0.5. That is 1 + 1 = 2 crossings, an even number, so the point is outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CastTill(scene, {0, 5, 0}, c.point, u), c.c1);
        EXPECT_EQ(CastTill(scene, c.point, {0, 5, 0}, u), c.c2);
        EXPECT_EQ(IsInside(scene, u, c.point), c.inside);
    }
}

// The inside test's three-crossing case: a line that enters a prong, leaves it, and enters the
// other prong around the point.
TEST_F(MeshColliderTest, LineCrossingThreeTimes) {
    // Turned by -90 degrees about z, (x, y) goes to (y, -x): the bar spans x in [0, 1], y in
    // [-3, 0], and the prongs reach x = 3 at y in [-1, 0] and [-3, -2], one above the other.
    auto& u = Add(UShape(), false, {0, 0, 0}, {0, 0, -90});
    glm::vec3 p(2.5f, -2.5f, 0.5f); // inside the lower prong
    // The line enters the upper prong at y = 0 (x about 1.67), leaves it at y = -1 (x = 2) and
    // enters the lower one at y = -2 (x about 2.33). That is two entries.
    EXPECT_EQ(CastTill(scene, {0, 5, 0}, p, u), 2);
    // Coming back, leaving the lower prong does not count and only the upper prong's underside is
    // entered. The sum is 3, which is odd, so the point is inside.
    EXPECT_EQ(CastTill(scene, p, {0, 5, 0}, u), 1);
    EXPECT_TRUE(IsInside(scene, u, p));
}

TEST_F(MeshColliderTest, ClosestPointOnNonConvexSurface) {
    auto& u = Add(UShape(), false, {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
    struct Case {
        const char* name;
        glm::vec3 point, expected;
    };
    // Worked in the doubled shape. At x = 2.8 in the gap the left prong ends at 2 and the right
    // one starts at 4, so the distances are 0.8 and 1.2 and the left one wins. A point inside the
    // solid is returned unchanged instead of being moved to the surface.
    const Case cases[] = {
        {"in the gap, nearer the left prong", {2.8f, 4, 1}, {2, 4, 1}},
        {"above the left prong", {1, 8, 1}, {1, 6, 1}},
        {"inside the bar", {3, 1, 1}, {3, 1, 1}},
        {"inside a prong", {5, 5, 0.5f}, {5, 5, 0.5f}},
        {"on a face", {0, 1, 1}, {0, 1, 1}},
        {"off a corner", {-1, -1, -1}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(u.ClosestPoint(c.point), c.expected);
    }
}

// The U scaled by 2: a bar x in [0, 6], y in [0, 2] with prongs x in [0, 2] and [4, 6] up to
// y = 6, z in [0, 2]; and a cube hull of side 2 around the origin.
TEST_F(MeshColliderTest, SignedDistanceIsNegativeInsideByTheInsideTest) {
    // The shapes overlap in the scene, which does no harm because each distance is asked of one
    // collider directly.
    auto& u = Add(UShape(), false, {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
    auto& turned = Add(UShape(), false, {0, 0, 0}, {0, 0, 90}, {2, 2, 2}); // the bar along y, prongs toward -x
    auto& hull = Add(Mesh::Primitive(PrimitiveType::Cube), true, {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
    struct Case {
        const char* name;
        const MeshCollider& collider;
        glm::vec3 point;
        float expected;
    };
    // The sign comes from the inside test, not from the bounds: (3, 4, 1) lies within the U's box
    // but in the gap, 1 away from either prong, so it must be +1. At (1, 5, 0.5) the face z = 0 is
    // nearest, which gives -0.5.
    const Case cases[] = {
        {"in the gap, within the bounds but outside", u, {3, 4, 1}, 1.0f},
        {"inside the bar", u, {3, 1, 1}, -1.0f},
        {"inside a prong, nearest its back face", u, {1, 5, 0.5f}, -0.5f},
        {"above a prong", u, {1, 8, 1}, 2.0f},
        {"outside the bounds", u, {-3, 1, 1}, 3.0f},
        {"on a face", u, {0, 1, 1}, 0.0f},
        {"turned: inside the bar", turned, {-1, 3, 1}, -1.0f},
        {"turned: in the gap", turned, {-4, 3, 1}, 1.0f},
        {"hull: inside", hull, {0, 0.5f, 0}, -0.5f},
        {"hull: at the centre", hull, {0, 0, 0}, -1.0f},
        {"hull: outside", hull, {3, 0, 0}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.collider.SignedDistance(c.point), c.expected, kTol);
    }
}

// Below a bound the answer is exact; at or beyond it, a value from the bound up to the distance.
TEST_F(MeshColliderTest, SignedDistanceBelowABoundIsALowerBoundBeyondIt) {
    auto& u = Add(UShape(), false, {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
    struct Case {
        const char* name;
        glm::vec3 point;
        // `below` is the bound passed to the query, and `distance` the true signed distance.
        float below, distance;
    };
    // The point (1, 8, 1) is 2 above the prong's top at y = 6. With a bound of 5 the answer has to
    // be 2; with a bound of 1 anything from 1 to 2 will do, since a search may stop once it knows
    // that nothing is nearer than the bound.
    const Case cases[] = {
        {"above a prong, bound beyond it", {1, 8, 1}, 5.0f, 2.0f},
        {"above a prong, bound short of it", {1, 8, 1}, 1.0f, 2.0f},
        {"outside the bounds, bound short of it", {-3, 1, 1}, 2.0f, 3.0f},
        {"in the gap, bound short of it", {3, 4, 1}, 0.5f, 1.0f},
        {"inside: always exact", {3, 1, 1}, 0.5f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float d = u.SignedDistanceBelow(c.point, c.below);
        if (c.distance < c.below) {
            EXPECT_NEAR(d, c.distance, kTol);
        } else {
            // The lower limit has no tolerance, because a caller that compares the answer with its
            // bound must not get a value just under it. Rounding is allowed for only at the upper
            // end.
            EXPECT_GE(d, c.below);
            EXPECT_LE(d, c.distance + kTol);
        }
    }
    // The distance query needs a mesh and reports a missing one by an exception that names the
    // object.
    EXPECT_EQ(test::MessageOf<NullReferenceError>([&] { Add(nullptr, false).SignedDistance({0, 0, 0}); }),
              "null reference: MeshCollider on 'shape': no mesh is set");
}

// Told the side the inside test would find, the answer is SignedDistanceBelow's to the bit,
// however short the bound given for an inside point (it only speeds the search).
TEST_F(MeshColliderTest, KnownSideDistanceIsTheSignedDistanceWithoutTheInsideTest) {
    auto& u = Add(UShape(), false, {0, 0, 0}, {0, 0, 0}, {2, 2, 2});
    auto& turned = Add(UShape(), false, {0, 0, 0}, {0, 0, 90}, {2, 2, 2});
    // The hull of the U is the box [0, 3] x [0, 3] x [0, 1], so (1.5, 1.5, 0.5), which is in the
    // gap of the U itself, counts as inside here.
    auto& hull = Add(UShape(), true);
    struct Case {
        const char* name;
        const MeshCollider& collider;
        glm::vec3 point;
        bool inside;
        float below;
    };
    // None of the points lies on a surface, where the side would be unclear. The bar point is 1
    // deep, so the bounds 1.5, 0.25 and infinity lie beyond the depth, short of it and nowhere
    // near it; its answer must be the same for each of them.
    const Case cases[] = {
        {"outside the bounds, bound beyond", u, {-3, 1, 1}, false, 5.0f},
        {"outside the bounds, bound short", u, {-3, 1, 1}, false, 2.0f},
        {"in the gap, bound beyond", u, {3, 4, 1}, false, 3.0f},
        {"in the gap, bound short", u, {3, 4, 1}, false, 0.5f},
        {"inside the bar, bound beyond", u, {3, 1, 1}, true, 1.5f},
        {"inside the bar, bound short", u, {3, 1, 1}, true, 0.25f},
        {"inside the bar, no bound", u, {3, 1, 1}, true, std::numeric_limits<float>::infinity()},
        {"turned: inside the bar", turned, {-1, 3, 1}, true, 0.5f},
        {"turned: in the gap", turned, {-4, 3, 1}, false, 2.0f},
        {"hull: inside", hull, {1.5f, 1.5f, 0.5f}, true, 1.0f},
        {"hull: outside", hull, {5, 1, 0.5f}, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float expected = c.collider.SignedDistanceBelow(c.point, c.below);
        EXPECT_EQ(expected < 0.0f, c.inside); // the case's side is the one the test finds
        // Comparing the bits also tells -0 from 0, which an ordinary float comparison treats as
        // equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.collider.KnownSideDistanceBelow(c.point, c.inside, c.below)),
                  std::bit_cast<std::uint32_t>(expected));
    }
}

// Each collider is queried before and after its object moves or its mesh is edited, so that data
// kept from the first query would be caught if it were used for the second.
TEST_F(MeshColliderTest, FollowsMovesAndMeshChanges) {
    auto mesh = Mesh::Primitive(PrimitiveType::Cube);
    for (bool convex : {false, true}) {
        SCOPED_TRACE(convex ? "convex" : "non-convex");
        auto& c = Add(mesh, convex);
        // The cube has side 1 around its centre, so its top is at 0.5, and at 1.5 after the move
        // by 1. A ray from y = 3 then travels 1.5.
        ExpectNear(c.ClosestPoint({0, 3, 0}), {0, 0.5f, 0});
        c.transform().SetLocalPosition({0, 1, 0});
        ExpectNear(c.ClosestPoint({0, 3, 0}), {0, 1.5f, 0});
        ASSERT_TRUE(c.Raycast({{0, 3, 0}, {0, -1, 0}}, 10).has_value());
        EXPECT_NEAR(c.Raycast({{0, 3, 0}, {0, -1, 0}}, 10)->distance, 1.5f, kTol);
        ExpectNear(c.WorldBounds().max, {0.5f, 1.5f, 0.5f});
        // Switched off so that the colliders of later rounds do not share the scene with this one.
        c.gameObject().SetActive(false);
    }
    // One shared mesh replaced in place: both colliders see the new vertices.
    auto& a = Add(mesh, false);
    auto& b = Add(mesh, true);
    ExpectNear(a.ClosestPoint({0, 3, 0}), {0, 0.5f, 0});
    ExpectNear(b.ClosestPoint({0, 3, 0}), {0, 0.5f, 0});
    // Doubling the vertices in place leaves the mesh pointer as it was. The raised version is what
    // marks the change, so code that edits a mesh this way has to raise it as well.
    for (auto& v : mesh->vertices) v *= 2.0f;
    ++mesh->version;
    ExpectNear(a.ClosestPoint({0, 3, 0}), {0, 1, 0});
    ExpectNear(b.ClosestPoint({0, 3, 0}), {0, 1, 0});
}

TEST_F(MeshColliderTest, ATreeFromACachedCopyServesOnlyTheMeshItWasBuiltFor) {
    // A cached copy's tree of the unit U-shape, on a mesh loaded at version 1.
    auto mesh = UShape();
    mesh->version = 1;
    TriangleBvh tree;
    tree.Build(mesh->vertices, mesh->triangles);
    // The 1 stored with the tree is the mesh version it was built for, and at this point it agrees
    // with mesh->version.
    mesh->tree = std::make_shared<const MeshTreeImage>(MeshTreeImage{1, tree.Image()});
    auto& c = Add(mesh, false);
    // The point is 0.2 above the bar and 0.5 from either prong, so the bar's top at y = 1 is
    // nearest.
    ExpectNear(c.ClosestPoint({1.5f, 1.2f, 0.5f}), {1.5f, 1, 0.5f}); // in the gap, over the bar
    ExpectNear(c.ClosestPoint({0.5f, 5, 0.5f}), {0.5f, 3, 0.5f});
    // Moved vertices, as a component may make them: the tree of the old ones no longer holds.
    for (auto& v : mesh->vertices) v *= 2.0f;
    // The mesh is now at version 2 while the attached tree still says 1. The expected answers
    // belong to the doubled shape, with the bar's top at y = 2 and the prongs' at y = 6.
    ++mesh->version;
    ExpectNear(c.ClosestPoint({3, 2.4f, 1}), {3, 2, 1});
    ExpectNear(c.ClosestPoint({1, 9, 1}), {1, 6, 1});
    // A tree that is not this mesh's (here: another mesh's) is built again, not trusted.
    auto other = UShape();
    other->version = 1;
    // Leaves 35 of the 36 triangles. Since `other` is at version 1 as well, the version alone
    // cannot show that the tree belongs to a different mesh. The removed triangle is on a side
    // wall, so the top of the prong queried below is intact.
    other->triangles.resize(other->triangles.size() - 3);
    other->tree = mesh->tree;
    auto& d = Add(other, false);
    ExpectNear(d.ClosestPoint({0.5f, 5, 0.5f}), {0.5f, 3, 0.5f});
}

// A scale of -1 along x reverses the winding of the placed triangles. Facing has to be corrected
// for that, or the ray would pass through the outer wall at x = -3 and the outside would count as
// the back.
TEST_F(MeshColliderTest, MirroredPlacementKeepsOuterFacesInFront) {
    for (bool convex : {false, true}) {
        SCOPED_TRACE(convex ? "convex" : "non-convex");
        auto& c = Add(UShape(), convex, {0, 0, 0}, {0, 0, 0}, {-1, 1, 1}); // x in [-3, 0]
        auto hit = c.Raycast({{-3.5f, 2, 0.5f}, {1, 0, 0}}, 10);
        ASSERT_TRUE(hit.has_value());
        ExpectNear(hit->point, {-3, 2, 0.5f});
        ExpectNear(hit->normal, {-1, 0, 0});
        // At y = 0.5 the ray runs inside the bar, so the only wall ahead of it is the one it would
        // leave by, at x = 0.
        EXPECT_FALSE(c.Raycast({{-2.5f, 0.5f, 0.5f}, {1, 0, 0}}, 10).has_value()) << "from inside";
        c.gameObject().SetActive(false);
    }
}

TEST_F(MeshColliderTest, ConvexIsTheHullOfTheVertices) {
    auto& hull = Add(UShape(), true); // the hull of the U is the box [0, 3] x [0, 3] x [0, 1]
    ExpectNear(hull.ClosestPoint({1.5f, 2, 0.5f}), {1.5f, 2, 0.5f}); // the gap is inside the hull
    ExpectNear(hull.ClosestPoint({1.5f, 4, 0.5f}), {1.5f, 3, 0.5f});
    ExpectNear(hull.ClosestPoint({4, 4, 2}), {3, 3, 1});
    EXPECT_FALSE(hull.Raycast({{1.5f, 2, 0.5f}, {1, 0, 0}}, 10).has_value()) << "from inside";
    auto hit = hull.Raycast({{1.5f, 5, 0.5f}, {0, -1, 0}}, 10);
    ASSERT_TRUE(hit.has_value());
    ExpectNear(hit->point, {1.5f, 3, 0.5f});
    ExpectNear(hit->normal, {0, 1, 0});
    // The hull's top is 2 away from the start, so a reach of 1.9 falls just short of it.
    EXPECT_FALSE(hull.Raycast({{1.5f, 5, 0.5f}, {0, -1, 0}}, 1.9f).has_value()) << "beyond reach";
}

// On a convex mesh the hull's surface is the mesh's: brute force over its triangles in
// double precision is the reference. Under a placement the world vertices round differently
// from the reference's, which moves the point along a face far more than the distance, so
// there the distance is compared.
TEST_F(MeshColliderTest, ConvexClosestPointIsExact) {
    auto mesh = Mesh::Primitive(PrimitiveType::Sphere);
    struct Case {
        const char* name;
        glm::vec3 position, euler, scale;
        bool comparePoint;
    };
    const Case cases[] = {
        {"unplaced", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
        {"placed", {0.3f, 1, -0.2f}, {10, 20, 30}, {1, 0.5f, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& hull = Add(mesh, true, c.position, c.euler, c.scale);
        // The matrix is widened to double so that the reference's own rounding stays far below the
        // 1e-6 allowed.
        const glm::dmat4 m(hull.transform().localToWorldMatrix());
        // Seeded again for each case, so both use the same offsets around their own position and a
        // failing point number can be reproduced.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
        for (int i = 0; i < 50; ++i) {
            glm::vec3 p = c.position + glm::vec3(coord(rng), coord(rng), coord(rng));
            double best = std::numeric_limits<double>::infinity();
            glm::dvec3 expected(0.0);
            // Goes over the triangles one by one, placing each in double precision and keeping the
            // nearest point found so far.
            for (std::size_t t = 0; t < mesh->triangles.size(); t += 3) {
                glm::dvec3 v[3];
                for (std::size_t k = 0; k < 3; ++k) v[k] = glm::dvec3(m * glm::dvec4(mesh->vertices[mesh->triangles[t + k]], 1.0));
                auto q = ClosestOnTriangle(glm::dvec3(p), v[0], v[1], v[2]);
                double d = glm::length(q.point - glm::dvec3(p));
                if (d < best) {
                    best = d;
                    expected = q.point;
                }
            }
            glm::vec3 got = hull.ClosestPoint(p);
            // The hull returns a point inside it unchanged, whereas the loop measures to the
            // surface regardless, so the two can be compared only for points outside.
            if (got == p) continue; // inside
            EXPECT_NEAR(glm::length(glm::dvec3(got) - glm::dvec3(p)), best, 1e-6) << "point " << i;
            if (c.comparePoint) {
                EXPECT_NEAR(glm::length(glm::dvec3(got) - expected), 0.0, 1e-6) << "point " << i;
            }
        }
        hull.gameObject().SetActive(false);
    }
}

// Covers shapes with no volume or no area, and input that is not a number. Distance queries must
// still give the nearest point, and rays must end in a plain miss instead of a crash or an endless
// search.
TEST_F(MeshColliderTest, DegenerateMeshesAreSafe) {
    auto flat = std::make_shared<Mesh>();
    flat->name = "quad";
    flat->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // Wound so that the quad faces +y. As a plain mesh it is therefore hit from above and not from
    // below, while its hull, having no inside, is hit by neither.
    flat->triangles = {0, 2, 1, 0, 3, 2};
    auto& quadHull = Add(flat, true);
    ExpectNear(quadHull.ClosestPoint({0.5f, 2, 0.5f}), {0.5f, 0, 0.5f});
    EXPECT_FALSE(quadHull.Raycast({{0.5f, 2, 0.5f}, {0, -1, 0}}, 10).has_value()) << "no volume to enter";
    auto& quad = Add(flat, false);
    ASSERT_TRUE(quad.Raycast({{0.5f, 2, 0.5f}, {0, -1, 0}}, 10).has_value()) << "front side of an open surface";
    EXPECT_FALSE(quad.Raycast({{0.5f, -2, 0.5f}, {0, 1, 0}}, 10).has_value()) << "back side";

    auto line = std::make_shared<Mesh>();
    line->vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    // The three points lie on one line, so the triangle has no area and no normal. The closest
    // point is then found on the segment from x = 0 to x = 2.
    line->triangles = {0, 1, 2};
    ExpectNear(Add(line, true).ClosestPoint({1, 1, 0}), {1, 0, 0});
    ExpectNear(Add(line, false).ClosestPoint({3, 1, 0}), {2, 0, 0});

    // The scale of 0 along y flattens a solid cube onto the plane y = 0. Unlike the quad, the mesh
    // itself is sound and only the placement is degenerate.
    auto& squashed = Add(Mesh::Primitive(PrimitiveType::Cube), true, {0, 0, 0}, {0, 0, 0}, {1, 0, 1});
    ExpectNear(squashed.ClosestPoint({0, 2, 0}), {0, 0, 0});
    EXPECT_FALSE(squashed.Raycast({{0, 2, 0}, {0, -1, 0}}, 10).has_value());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto& cube = Add(Mesh::Primitive(PrimitiveType::Cube), false);
    // The bad coordinate comes back in the answer, where a caller can detect it, instead of being
    // replaced by a believable point.
    EXPECT_TRUE(std::isnan(cube.ClosestPoint({nan, 0, 0}).x));
    EXPECT_FALSE(cube.Raycast({{nan, 0, 0}, {1, 0, 0}}, 10).has_value());
}

// A ray cast treats a missing or empty mesh as nothing to hit, while a closest point has no
// sensible answer there and throws. Broken indices are an error for the ray cast too.
TEST_F(MeshColliderTest, MissingOrBrokenMeshGivesClearErrors) {
    auto& none = Add(nullptr, false);
    EXPECT_FALSE(none.Raycast({{0, 5, 0}, {0, -1, 0}}, 10).has_value());
    try {
        none.ClosestPoint({0, 0, 0});
        // Reached only if nothing was thrown, so a silent return fails the test as well.
        FAIL() << "no error";
    } catch (const NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "null reference: MeshCollider on 'shape': no mesh is set");
    }
    auto empty = std::make_shared<Mesh>();
    empty->name = "empty";
    auto& hollow = Add(empty, true);
    EXPECT_FALSE(hollow.Raycast({{0, 5, 0}, {0, -1, 0}}, 10).has_value());
    EXPECT_THROW(hollow.ClosestPoint({0, 0, 0}), NullReferenceError);

    auto broken = std::make_shared<Mesh>();
    broken->name = "broken";
    broken->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With 3 vertices the valid indices are 0 to 2. The 3 stands at position 2 of the index list,
    // which is the "at 2" in the expected message.
    broken->triangles = {0, 1, 3};
    try {
        // No query came before this one, so the indices have to be checked by the first query that
        // uses the mesh.
        Add(broken, false).Raycast({{0, 0, 1}, {0, 0, -1}}, 10);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(),
                     "format error: MeshCollider on 'shape': mesh 'broken' triangle index 3 at 2 outside 3 vertices");
    }
}

// Meshes of many sizes against a plain loop over every triangle: the tree must find the same
// nearest front face, the same crossings and the same closest point, before and after a move
// (which refits the tree instead of rebuilding it).
struct Soup {
    const char* name;
    std::shared_ptr<Mesh> mesh;
};

// Makes separate triangles with no shared vertices, each around its own centre in the cube from -1
// to 1. A larger `spread` makes them bigger and so lets more of them overlap. The seed fixes the
// generator's sequence.
std::shared_ptr<Mesh> RandomTriangles(int count, unsigned seed, float spread) {
    auto mesh = std::make_shared<Mesh>();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-1.0f, 1.0f), off(-spread, spread);
    for (int i = 0; i < count; ++i) {
        glm::vec3 c(at(rng), at(rng), at(rng));
        for (int k = 0; k < 3; ++k) mesh->vertices.push_back(c + glm::vec3(off(rng), off(rng), off(rng)));
        auto b = static_cast<std::uint32_t>(3 * i);
        mesh->triangles.insert(mesh->triangles.end(), {b, b + 1, b + 2});
    }
    return mesh;
}

// Triangles that all share one centroid: the tree cannot split them by position.
std::shared_ptr<Mesh> Fan(int count) {
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i < count; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        glm::vec3 u(std::cos(a), std::sin(a), 0.3f * std::sin(3.0f * a)), v(-std::sin(a), std::cos(a), 0.2f);
        auto b = static_cast<std::uint32_t>(mesh->vertices.size());
        // The third corner is minus the sum of the other two, so the three add up to zero and the
        // centroid is at the origin whatever the angle.
        mesh->vertices.insert(mesh->vertices.end(), {u, v, -u - v});
        mesh->triangles.insert(mesh->triangles.end(), {b, b + 1, b + 2});
    }
    return mesh;
}

struct Reference {
    // Empty when no front face is met within the allowed distance.
    std::optional<float> t; // nearest front-face hit
    // Counts faces met from either side ahead of the start, without regard to the distance limit.
    int crossings = 0;
    bool ambiguous = false; // passes within rounding of an edge: either answer is right
};

// Solves each triangle for the barycentric coordinates u and v and the distance t along the ray,
// in double precision. It expects world vertices and counter-clockwise front faces, and `d` of
// length 1 if t is to be a distance.
Reference BruteForce(const std::vector<glm::vec3>& world, const std::vector<std::uint32_t>& tris, glm::vec3 o,
                     glm::vec3 d, float tMax) {
    Reference r;
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        glm::dvec3 a(world[tris[i]]), e1 = glm::dvec3(world[tris[i + 1]]) - a, e2 = glm::dvec3(world[tris[i + 2]]) - a;
        glm::dvec3 dd(d), p = glm::cross(dd, e2);
        double det = glm::dot(e1, p);
        // The ray runs along the triangle's plane, or the triangle has no area. Dividing by so
        // small a number would give meaningless coordinates.
        if (std::abs(det) < 1e-12) continue;
        glm::dvec3 s = glm::dvec3(o) - a, q = glm::cross(s, e1);
        double u = glm::dot(s, p) / det, v = glm::dot(dd, q) / det, t = glm::dot(e2, q) / det;
        // The smallest of the three barycentric weights: negative when the ray passes outside the
        // triangle, close to zero when it passes near an edge.
        double margin = std::min({u, v, 1.0 - u - v});
        // Comes before the rejection below, so that near misses are marked too: a ray that passes
        // just outside an edge here may be a hit in single precision. Hits close to the start or
        // to the distance limit are just as doubtful.
        if (std::abs(margin) < 1e-4 || std::abs(t) < 1e-4 || std::abs(t - tMax) < 1e-4) r.ambiguous = true;
        if (margin < 0.0 || t < 0.0) continue;
        ++r.crossings;
        // A positive determinant means the ray runs against the triangle's normal, so it meets the
        // front.
        if (det > 0.0 && t <= tMax && (!r.t || t < *r.t)) r.t = static_cast<float>(t);
    }
    return r;
}

// The loop over the triangles is slow but simple enough to judge the tree by. The soups range from
// a single triangle to three hundred overlapping ones, and include a set whose shared centroid
// gives a split by position nothing to work with.
TEST_F(MeshColliderTest, TreeAgreesWithEveryTriangleTried) {
    const Soup soups[] = {
        {"one triangle", RandomTriangles(1, 1, 0.8f)},
        {"five triangles (a part-filled group)", RandomTriangles(5, 2, 0.6f)},
        {"three hundred overlapping", RandomTriangles(300, 3, 0.3f)},
        {"forty sharing one centroid", Fan(40)},
        {"U shape", UShape()},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    for (const Soup& c : soups) {
        SCOPED_TRACE(c.name);
        auto& collider = Add(c.mesh, false, {0.2f, 1.0f, -0.3f}, {10, 20, 30});
        // The first position is the one the object already has, so it tests the tree as built. The
        // second moves the object after the collider has answered, with the world vertices worked
        // out again for the reference.
        for (glm::vec3 moveTo : {glm::vec3(0.2f, 1.0f, -0.3f), glm::vec3(-0.5f, 0.4f, 0.9f)}) {
            collider.transform().SetLocalPosition(moveTo);
            std::vector<glm::vec3> world;
            for (glm::vec3 v : c.mesh->vertices) world.push_back(collider.transform().TransformPoint(v));
            int checked = 0;
            for (int i = 0; i < 300; ++i) {
                glm::vec3 o = moveTo + glm::vec3(u(rng), u(rng), u(rng));
                glm::vec3 d = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)));
                const float tMax = 2.0f;
                Reference want = BruteForce(world, c.mesh->triangles, o, d, tMax);
                // Close calls are left out because either answer would be right; the count at the
                // end makes sure that enough rays remain.
                if (want.ambiguous) continue;
                ++checked;
                auto hit = collider.Raycast({o, d}, tMax);
                ASSERT_EQ(hit.has_value(), want.t.has_value()) << "ray " << i;
                if (hit) {
                    // The reference hit exists here too, since the assertion above requires both
                    // or neither.
                    EXPECT_NEAR(hit->distance, *want.t, 1e-4f) << "ray " << i;
                }

                glm::vec3 q = collider.ClosestPoint(o);
                float best = std::numeric_limits<float>::infinity();
                for (std::size_t t = 0; t + 2 < c.mesh->triangles.size(); t += 3) {
                    glm::vec3 a = world[c.mesh->triangles[t]], b = world[c.mesh->triangles[t + 1]],
                              e = world[c.mesh->triangles[t + 2]];
                    // Measured in single precision against the placed vertices, which is enough
                    // for the tolerance of 1e-4.
                    best = std::min(best, glm::length(ClosestOnTriangle(o, a, b, e).point - o));
                }
                // An open soup has no inside, but the parity rule may still call a point inside.
                if (q != o) {
                    EXPECT_NEAR(glm::length(q - o), best, 1e-4f) << "point " << i;
                }
            }
            // At least 201 of the 300 rays must have been judged, so the test cannot pass by
            // calling nearly everything ambiguous.
            EXPECT_GT(checked, 200);
        }
    }
}

// The tree stays in the mesh's frame and queries are mapped there: every placement (stretched,
// mirrored, sheared by a turned parent) must answer as its placed triangles do.
TEST_F(MeshColliderTest, PlacedQueriesAgreeWithThePlacedTriangles) {
    struct Case {
        const char* name;
        glm::vec3 parentEuler, parentScale, euler, scale;
    };
    // The shear comes from the uneven scale of the parent (2, 0.5, 1) applied over a child that is
    // itself turned. Such a placement cannot be written as one rotation and one scale, so a
    // collider that reads only those two would go wrong.
    const Case cases[] = {
        {"stretched", {0, 0, 0}, {1, 1, 1}, {10, 20, 30}, {0.5f, 2.0f, 1.3f}},
        {"mirrored", {0, 0, 0}, {1, 1, 1}, {0, 40, 0}, {-1.0f, 1.0f, 0.7f}},
        {"sheared", {0, 0, 35}, {2.0f, 0.5f, 1.0f}, {25, 0, 10}, {1, 1, 1}},
        {"small", {0, 0, 0}, {1, 1, 1}, {5, 5, 5}, {0.01f, 0.02f, 0.015f}},
    };
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    const auto mesh = UShape();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& parent = scene.CreateObject("parent");
        parent.transform().SetLocal({0.3f, 1.0f, 0.4f}, EulerDegrees(c.parentEuler), c.parentScale);
        GameObject& o = scene.CreateObject("shape", &parent);
        o.transform().SetLocal({-0.2f, 0.1f, 0.0f}, EulerDegrees(c.euler), c.scale);
        auto& collider = o.AddComponent<MeshCollider>();
        collider.sharedMesh = mesh;
        for (int move = 0; move < 2; ++move) {
            // Only the parent moves in the second round, so the collider has to notice a change
            // its own local values do not show.
            if (move == 1) parent.transform().SetLocalPosition({-0.4f, 0.8f, 1.1f});
            std::vector<glm::vec3> world;
            for (glm::vec3 v : mesh->vertices) world.push_back(o.transform().TransformPoint(v));
            // A mirroring placement winds the outer faces clockwise in the world.
            std::vector<std::uint32_t> tris = mesh->triangles;
            // A negative determinant means the placement mirrors the shape. Swapping two corners
            // of each triangle restores the winding that BruteForce takes for the front.
            if (glm::determinant(glm::mat3(o.transform().localToWorldMatrix())) < 0.0f) {
                for (std::size_t t = 0; t + 2 < tris.size(); t += 3) std::swap(tris[t + 1], tris[t + 2]);
            }
            Bounds wb{world[0], world[0]};
            for (glm::vec3 w : world) {
                wb.min = glm::min(wb.min, w);
                wb.max = glm::max(wb.max, w);
            }
            // The bounds may be larger than the placed vertices need but not smaller, apart from
            // 1e-5 for rounding.
            const Bounds cb = collider.WorldBounds();
            EXPECT_TRUE(glm::all(glm::lessThanEqual(cb.min, wb.min + 1e-5f)) &&
                        glm::all(glm::greaterThanEqual(cb.max, wb.max - 1e-5f)))
                << "bounds must hold every placed vertex";
            const glm::vec3 centre = wb.center();
            // The diagonal of the placed shape sets the scale for sample points, ray length and
            // tolerances, so the "small" case, around a hundredth of the size, is tested as
            // strictly as the others.
            const float reach = glm::length(wb.size());
            int checked = 0;
            for (int i = 0; i < 300; ++i) {
                // Offsets reach up to 1.5 * 0.6 = 0.9 of the diagonal along each axis, which gives
                // a mix of points inside the shape, in its gap and well outside.
                glm::vec3 p = centre + glm::vec3(u(rng), u(rng), u(rng)) * (0.6f * reach);
                glm::vec3 d = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)));
                const float tMax = reach;
                Reference want = BruteForce(world, tris, p, d, tMax);
                if (want.ambiguous) continue;
                ++checked;
                auto hit = collider.Raycast({p, d}, tMax);
                ASSERT_EQ(hit.has_value(), want.t.has_value()) << "ray " << i;
                if (hit) {
                    EXPECT_NEAR(hit->distance, *want.t, 1e-4f * reach) << "ray " << i;
                    ExpectNear(hit->point, p + d * *want.t, 1e-4f * reach);
                    // Holds for mirrored placements as well, where a normal taken straight from
                    // the triangle's winding would point the wrong way.
                    EXPECT_LT(glm::dot(hit->normal, d), 0.0f) << "the normal faces the ray";
                    EXPECT_NEAR(glm::length(hit->normal), 1.0f, 1e-5f);
                }
                const bool inside = IsInside(scene, collider, p);
                glm::vec3 q = collider.ClosestPoint(p);
                // Two separate routes to the same answer: the scene's ray stepping, and
                // ClosestPoint returning its input unchanged. The comparison is exact because an
                // inside point must come back bit for bit.
                EXPECT_EQ(q == p, inside) << "point " << i;
                if (!inside) {
                    float best = std::numeric_limits<float>::infinity();
                    // Uses the mesh's own triangle order, since winding has no effect on a
                    // distance.
                    for (std::size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
                        best = std::min(best, glm::length(ClosestOnTriangle(p, world[mesh->triangles[t]],
                                                                            world[mesh->triangles[t + 1]],
                                                                            world[mesh->triangles[t + 2]])
                                                              .point -
                                                          p));
                    }
                    EXPECT_NEAR(glm::length(q - p), best, 1e-4f * reach) << "point " << i;
                }
            }
            EXPECT_GT(checked, 200);
        }
        // Takes the finished placement out of the scene casts that IsInside makes for the next
        // one.
        parent.SetActive(false);
    }
}

TEST_F(MeshColliderTest, RaysThroughEdgesAndCornersOfAxisAlignedFacesHit) {
    // Every face of the cube lies in a flat, axis-aligned box of the tree: rounding in the box
    // test must not lose rays that meet a face on its rim. Coordinates are exact in binary, so
    // the rays do meet the rim.
    const glm::vec3 c(0.25f, 1.0f, -0.5f);
    // With a centre of (0.25, 1, -0.5) and half a side of 0.5, the faces lie at values such as
    // -0.25 and 1.5, which a float holds exactly.
    auto& cube = Add(Mesh::Primitive(PrimitiveType::Cube), false, c);
    struct Case {
        const char* name;
        glm::vec3 origin, direction;
        float distance;
    };
    // For the top edge the ray starts at x = -1.75 and runs at y = 1.5, exactly level with the
    // cube's top. It meets the face at x = -0.25 after 1.5.
    const Case cases[] = {
        {"top edge of the -x face", c + glm::vec3(-2, 0.5f, 0), {1, 0, 0}, 1.5f},
        {"corner of the -x face", c + glm::vec3(-2, 0.5f, 0.5f), {1, 0, 0}, 1.5f},
        {"down onto the top face's rim", c + glm::vec3(0.5f, 3, 0.1f), {0, -1, 0}, 2.5f},
        {"centre of the +z face", c + glm::vec3(0, 0, 4), {0, 0, -1}, 3.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto hit = cube.Raycast({k.origin, k.direction}, 10);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->distance, k.distance, kTol);
        auto all = scene.physics().RaycastAll(k.origin, k.direction, 10);
        // An assertion, because the next line reads the first element. A single hit also shows
        // that the two triangles meeting at a rim are not reported twice.
        ASSERT_EQ(all.size(), 1u) << "the scene cast must not drop it by bounds";
        EXPECT_NEAR(all[0].distance, k.distance, kTol);
    }
}

TEST_F(MeshColliderTest, SceneCastSeesCollidersAddedAfterAQuery) {
    const glm::vec3 s(0, 5, 0);
    // Casting into the empty scene first gives it the chance to keep an empty list of colliders,
    // which the later casts must not go on using.
    EXPECT_TRUE(scene.physics().RaycastAll(s, {0, -1, 0}, 10).empty());
    auto& first = Add(Mesh::Primitive(PrimitiveType::Cube), false, {0, 1, 0});
    auto hits = scene.physics().RaycastAll(s, {0, -1, 0}, 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &first);
    // Added last but nearer to the start: its top at y = 3.5 is 1.5 away, the first cube's at y =
    // 1.5 is 3.5 away. The order of the hits must therefore come from distance, not from creation.
    auto& second = Add(Mesh::Primitive(PrimitiveType::Cube), false, {0, 3, 0});
    hits = scene.physics().RaycastAll(s, {0, -1, 0}, 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &second) << "nearest first";
    EXPECT_EQ(hits[1].collider, &first);
}

TEST_F(MeshColliderTest, TakesTheMeshFilterMeshWhenUnset) {
    GameObject& o = scene.CreateObject("filtered");
    auto& filter = o.AddComponent<MeshFilter>();
    filter.sharedMesh = Mesh::Primitive(PrimitiveType::Cube);
    auto& c = o.AddComponent<MeshCollider>();
    // The filter gets its mesh before the collider is added, and the mesh is expected to be there
    // as soon as AddComponent returns, without a query in between.
    EXPECT_EQ(c.sharedMesh, filter.sharedMesh);
    GameObject& cylinder = scene.CreatePrimitive(PrimitiveType::Cylinder);
    // Goes through the Collider base type, so it holds whichever kind of collider the primitive is
    // given. The wider tolerance accepts a side surface up to 0.02 away from the radius of 0.5.
    ExpectNear(cylinder.GetComponent<Collider>()->ClosestPoint({2, 0, 0}), {0.5f, 0, 0}, 2e-2f);
}

} // namespace
} // namespace sonotouch
