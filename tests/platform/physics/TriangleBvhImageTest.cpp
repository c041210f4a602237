/*
 * Checks that a triangle tree saved as a flat array of 32-bit words can be loaded again without
 * rebuilding, and that damaged arrays are turned away. A generated sphere mesh goes through Build,
 * Image yields the words, and Adopt takes them into a second tree together with the same positions
 * and indices. One test compares the two trees query by query; the other alters a fresh copy of a
 * valid image for each case and expects a refusal. The layout constants must match what Image
 * writes, since the tests use them to find the words they alter.
 */
#include "platform/physics/TriangleBvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace sonotouch {
namespace {

// A rough closed sphere of about 2 n^2 triangles: enough for a tree several levels deep.
struct Sphere {
    std::vector<glm::vec3> positions;
    std::vector<std::uint32_t> indices;
};

// Builds n + 1 rings of n vertices and joins neighbouring rings with two triangles per quad, so n
// = 24 gives 600 positions and 1152 triangles. The fixed seed keeps the mesh repeatable from run
// to run.
Sphere RoughSphere(int n) {
    Sphere s;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    for (int i = 0; i <= n; ++i) {
        const float theta = 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            const float phi = 6.2831853f * static_cast<float>(j) / static_cast<float>(n);
            // The pole rings get no jitter, so the n vertices of each ring meet at practically one
            // point and leave no hole there.
            const float r = 0.5f + (i == 0 || i == n ? 0.0f : jitter(rng));
            s.positions.emplace_back(r * std::sin(theta) * std::cos(phi), r * std::cos(theta), r * std::sin(theta) * std::sin(phi));
        }
    }
    // Wrapping j closes the seam: with n = 24, at(2, 24) is 48, the same vertex as at(2, 0).
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(i * n + (j % n)); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            s.indices.insert(s.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        }
    }
    return s;
}

// The image's layout: version, node count, slot count, 32 words per node (24 of boxes, four
// children, four counts), then the slots.
constexpr std::size_t kHead = 3;
constexpr std::size_t kNodeWords = 32;
// Node 1, for example, starts at word 3 + 32 = 35, with its children at words 59 to 62 and its
// counts at 63 to 66.
constexpr std::size_t kChildAt = 24; // the counts follow the children
constexpr std::uint32_t kNoChild = 0xffffffffu;

class TriangleBvhImageTest : public ::testing::Test {
protected:
    void SetUp() override { built.Build(sphere.positions, sphere.indices); }
    // Initialised before SetUp runs, which builds the tree from it.
    Sphere sphere = RoughSphere(24);
    TriangleBvh built;
};

TEST(TriangleBvhImage, AnAdoptedImageAnswersExactlyAsTheBuiltTree) {
    // The large sphere's tree fills its corners on several threads.
    for (const int n : {24, 370}) {
        SCOPED_TRACE(n);
        const Sphere sphere = RoughSphere(n);
        TriangleBvh built;
        built.Build(sphere.positions, sphere.indices);
        const std::vector<std::uint32_t> image = built.Image();
        ASSERT_GT(image.size(), kHead);
        EXPECT_EQ(image[0], TriangleBvh::kImageVersion);
        TriangleBvh adopted;
        ASSERT_TRUE(adopted.Adopt(image, sphere.positions, sphere.indices));
        EXPECT_EQ(adopted.Image(), image);
        EXPECT_EQ(adopted.triangleCount(), built.triangleCount());
        EXPECT_EQ(adopted.bounds().min, built.bounds().min);
        EXPECT_EQ(adopted.bounds().max, built.bounds().max);

        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int k = 0; k < 300; ++k) {
            const glm::vec3 p(u(rng), u(rng), u(rng));
            const glm::vec3 d(u(rng), u(rng), u(rng));
            // The origins fall both inside and outside the sphere, and the directions are not
            // normalised. Results are compared with exact equality, because an adopted tree must
            // not differ even in rounding.
            const auto a = adopted.RaycastFront(p, d, 10.0f), b = built.RaycastFront(p, d, 10.0f);
            ASSERT_EQ(a.has_value(), b.has_value()) << k;
            if (a) {
                EXPECT_EQ(a->t, b->t) << k;
                EXPECT_EQ(a->triangle, b->triangle) << k;
            }
            EXPECT_EQ(adopted.CountCrossings(p, d), built.CountCrossings(p, d)) << k;
            const auto ca = adopted.ClosestPoint(p), cb = built.ClosestPoint(p);
            ASSERT_TRUE(ca && cb);
            EXPECT_EQ(ca->distanceSquared, cb->distanceSquared) << k;
            EXPECT_EQ(ca->triangle, cb->triangle) << k;
        }
    }
}

TEST_F(TriangleBvhImageTest, ImagesThatDoNotHoldEachTriangleOnceInATreeAreRefused) {
    const std::vector<std::uint32_t> good = built.Image();
    const std::uint32_t nodes = good[1];
    const std::size_t slotsAt = kHead + kNodeWords * std::size_t{nodes};
    ASSERT_GE(nodes, 2u); // an inner root
    // The root's first lane with an inner child, and the first node with a leaf lane.
    std::size_t innerLane = 0, leafLane = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t lane = kHead + kChildAt + k;
        // A child's count sits four words after its index; a count of zero on a used lane marks an
        // inner node rather than a leaf.
        if (good[lane] != kNoChild && good[lane + 4] == 0) innerLane = lane;
    }
    for (std::size_t w = kHead + kChildAt; w < slotsAt && leafLane == 0; w += kNodeWords) {
        for (std::size_t k = 0; k < 4 && leafLane == 0; ++k) {
            // The leaf needs at least two triangles, because the duplicate case below overwrites
            // its second slot with its first. Zero can stand for "not found", as the first child
            // word is at 27.
            if (good[w + k] != kNoChild && good[w + 4 + k] > 1) leafLane = w + k;
        }
    }
    ASSERT_NE(innerLane, 0u);
    ASSERT_NE(leafLane, 0u);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint32_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](std::vector<std::uint32_t>& i) { i.clear(); }},
        {"another version", [](std::vector<std::uint32_t>& i) { i[0] += 1; }},
        {"cut short", [](std::vector<std::uint32_t>& i) { i.pop_back(); }},
        {"a word too many", [](std::vector<std::uint32_t>& i) { i.push_back(0); }},
        {"no nodes", [](std::vector<std::uint32_t>& i) { i[1] = 0; }},
        {"a child before its parent", [&](std::vector<std::uint32_t>& i) { i[innerLane] = 0; }},
        {"a child past the nodes", [&](std::vector<std::uint32_t>& i) { i[innerLane] = nodes; }},
        {"a node reached twice", [&](std::vector<std::uint32_t>& i) {
             for (std::size_t k = kHead + kChildAt; k < kHead + kChildAt + 4; ++k) {
                 // Points the root's other inner children at the same node. This needs a root with
                 // at least two inner children, or the image stays unchanged.
                 if (k != innerLane && i[k] != kNoChild && i[k + 4] == 0) i[k] = i[innerLane];
             }
         }},
        {"an unused lane with triangles", [&](std::vector<std::uint32_t>& i) {
             for (std::size_t w = kHead + kChildAt; w + 8 <= slotsAt; w += kNodeWords) {
                 for (std::size_t k = 0; k < 4; ++k) {
                     if (i[w + k] == kNoChild) {
                         i[w + 4 + k] = 1;
                         return;
                     }
                 }
             }
         }},
        {"a leaf off a packet start", [&](std::vector<std::uint32_t>& i) { i[leafLane] += 1; }},
        {"a leaf past the slots", [&](std::vector<std::uint32_t>& i) { i[leafLane] = static_cast<std::uint32_t>(i.size() - slotsAt); }},
        {"a triangle twice, another missing", [&](std::vector<std::uint32_t>& i) {
             const std::uint32_t first = i[leafLane];
             // The image keeps its length and every index stays in range, so only tracking which
             // triangles were seen can reveal this.
             i[slotsAt + first + 1] = i[slotsAt + first];
         }},
        {"a triangle past the mesh", [&](std::vector<std::uint32_t>& i) { i[slotsAt + i[leafLane]] = 1u << 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so no change carries over to the next.
        std::vector<std::uint32_t> image = good;
        c.damage(image);
        TriangleBvh tree;
        EXPECT_FALSE(tree.Adopt(image, sphere.positions, sphere.indices));
        EXPECT_TRUE(tree.empty());
        EXPECT_FALSE(tree.ClosestPoint(glm::vec3(0.0f)));
    }
    // Another mesh's triangles: fewer of them than the image holds.
    std::vector<std::uint32_t> fewer(sphere.indices.begin(), sphere.indices.end() - 3);
    TriangleBvh tree;
    EXPECT_FALSE(tree.Adopt(good, sphere.positions, fewer));
    // The tree that has just refused an image still accepts a good one, which also shows that the
    // undamaged image is valid for this mesh.
    EXPECT_TRUE(tree.Adopt(good, sphere.positions, sphere.indices));
}

} // namespace
} // namespace sonotouch
