// Rules that belong to one member: guidance of Shape_Cube, the feature sounds of
// Edge_corner_Cube, the right-hand loudness of Cube_5_pitchtodis, the created cube of
// Shapes_backup, and the seeded sizes.
#include "explorers/ExplorerFixture.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "explorers/common/CubeCorners.h"
#include "explorers/primitive/CreatedShapeVolume.h"
#include "explorers/primitive/CubeDiagonalStudies.h"
#include "explorers/primitive/Edge_corner_Cube.h"
#include "explorers/primitive/PrimitiveTriggers.h"

#include <cmath>

namespace sonotouch {
namespace {

using testing::ExplorerFixture;

/// Every named source, and a cube object carrying explorer T, started.
template <class T>
class MemberFixture : public ExplorerFixture {
protected:
    // The order matters: sources and components have to be in the scene before StartScene(), and
    // the generator is seeded before it because members draw their random sizes during start.
    // Members that choose their own place or size overwrite the transform given here.
    void Build(uint64_t seed = 0) {
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight, names::kGuideLeft,
                              names::kGuideRight, names::kEnter, names::kExit, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kDistanceLeft0529, names::kDistanceRight0529,
                              names::kEdgeLeft0529, names::kEdgeRight0529, names::kCornerLeft0529, names::kCornerRight0529}) {
            AddSource(n);
        }
        cube = &scene.CreateObject("Cube");
        cube->transform().SetLocal({0, 1.1f, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.2f));
        cube->AddComponent<Renderer>();
        cube->AddComponent<BoxCollider>();
        scene.random().InitState(seed);
        explorer = &cube->AddComponent<T>();
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    }
    void Enter(HandSide side, int bone) { explorer->OnTriggerEnter(Capsule(side, bone)); }
    void Leave(HandSide side, int bone) { explorer->OnTriggerExit(Capsule(side, bone)); }
    // Tests call Update() directly, so the start counters are cleared by hand. Sounds keep playing
    // and volumes keep their value.
    void NewFrame() {
        scene.ForEachObject([](GameObject& o) {
            for (AudioSource* s : o.GetComponents<AudioSource>()) s->startsThisFrame = 0;
        });
    }

    GameObject* cube = nullptr;
    T* explorer = nullptr;
};

// --- Shape_Cube ---------------------------------------------------------------------------

class ShapeCubeTest : public MemberFixture<Shape_Cube> {
protected:
    void SetUp() override { Build(); }
    float Half() const { return cube->transform().localScale().x * 0.5f; }
    /// Every bone of a hand `gap` metres beyond the cube's left (right) face.
    void HandAt(HandSide h, float gap) {
        // At the height and depth of the cube's centre, the distance to the cube is exactly the
        // gap: with a half size of 0.1 and a gap of 0.3 the left hand is at x = -0.4.
        const float x = (h == kLeft ? -1.0f : 1.0f) * (Half() + gap);
        Pose(h, {x, 1.15f, 0.4f});
    }
};

TEST_F(ShapeCubeTest, RandomSizeAtItsPlaceWithSharedCounters) {
    const float r = cube->transform().localScale().x;
    EXPECT_GE(r, 0.15f);
    EXPECT_LE(r, 0.3f);
    test::ExpectVecNear(cube->transform().position(), {0, 1.15f, 0.4f});
    // Corner 4 is the one at the positive end of each axis: for r = 0.2 it is (0.1, 1.25, 0.5).
    test::ExpectVecNear(explorer->vertices[4], glm::vec3(0, 1.15f, 0.4f) + glm::vec3(r * 0.5f));
    EXPECT_EQ(Source(names::kTriggerLeft).clip->name(), "triggerleft");
    EXPECT_EQ(Source(names::kGuideRight).clip->name(), "guide_right");
    // Same seed, same size; another seed, another size.
    struct Again : MemberFixture<Shape_Cube> {
        // Needed to create the struct, because gtest's Test leaves TestBody() pure virtual.
        void TestBody() override {}
        float Size(uint64_t seed) {
            Build(seed);
            return cube->transform().localScale().x;
        }
    };
    // Each Again() is a fresh fixture with its own scene. SetUp() used Build()'s default seed 0,
    // so seed 0 must give the identical float.
    EXPECT_EQ(Again().Size(0), r);
    EXPECT_NE(Again().Size(7), r);
}

TEST_F(ShapeCubeTest, GuidanceFollowsTheNearestBoneWhileNobodyTouches) {
    struct Case {
        const char* name;
        float gap;
        float volume;
    };
    // The volume is 0.5 minus the distance, held at 0 from 0.5 m on: 0.3 m gives 0.2, and 0.7 m
    // gives 0 rather than -0.2. The right hand stays at 0.2 m, so its steady 0.3 shows that the
    // hands are measured separately.
    const Case cases[] = {{"0.1 m", 0.1f, 0.4f}, {"0.3 m", 0.3f, 0.2f}, {"0.5 m", 0.5f, 0.0f}, {"0.7 m", 0.7f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandAt(kLeft, c.gap);
        HandAt(kRight, 0.2f);
        NewFrame();
        explorer->Update();
        EXPECT_NEAR(Source(names::kGuideLeft).volume(), c.volume, 1e-4f);
        EXPECT_NEAR(Source(names::kGuideRight).volume(), 0.3f, 1e-4f);
        EXPECT_TRUE(Source(names::kGuideLeft).isPlaying());
    }
    // NewFrame() cleared the counter before the last case, so 0 means that a playing guide was not
    // started again, even at volume 0.
    EXPECT_EQ(Source(names::kGuideLeft).startsThisFrame, 0) << "started only while silent";
}

TEST_F(ShapeCubeTest, ATouchingHandStopsItsGuidanceAndFreezesTheOther) {
    HandAt(kLeft, 0.1f);
    HandAt(kRight, 0.1f);
    explorer->Update();
    Enter(kLeft, Hand_Index1);
    // Without a touch this distance would give 0.5 - 0.3 = 0.2. The left touch suspends the volume
    // update for the right hand too, so the 0.4 from the frame before stays until the touch ends.
    HandAt(kRight, 0.3f);
    explorer->Update();
    EXPECT_FALSE(Source(names::kGuideLeft).isPlaying());
    EXPECT_TRUE(Source(names::kGuideRight).isPlaying());
    EXPECT_NEAR(Source(names::kGuideRight).volume(), 0.4f, 1e-4f) << "frozen at its last volume";
    Leave(kLeft, Hand_Index1);
    explorer->Update();
    EXPECT_TRUE(Source(names::kGuideLeft).isPlaying()) << "started again in the next quiet frame";
    EXPECT_NEAR(Source(names::kGuideRight).volume(), 0.2f, 1e-4f);
}

// --- Edge_corner_Cube -----------------------------------------------------------------------

class EdgeCornerCubeTest : public MemberFixture<Edge_corner_Cube> {
protected:
    void SetUp() override { Build(); }
    glm::vec3 V(int k) const { return explorer->vertices[static_cast<size_t>(k)]; }
    /// The right hand far off, except the bones given.
    void RightAt(std::vector<std::pair<int, glm::vec3>> bones) { Pose(kRight, {2, 1.15f, 0.4f}, std::move(bones)); }
};

TEST_F(EdgeCornerCubeTest, PlacedSmallWithRingCornersAndTwelveEdges) {
    test::ExpectVecNear(cube->transform().position(), {0, 1.15f, 0.4f});
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        test::ExpectVecNear(explorer->vertices[k], glm::vec3(0, 1.15f, 0.4f) + kRingCornerSigns[k] * 0.05f);
    }
    // In this ring order k and k + 4 are the ends of a vertical edge, unlike the diagonal order,
    // where they are opposite corners.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(V(k + 4).y - V(k).y, 0.1f, 1e-6f) << "corner k + 4 above corner k";
        EXPECT_NEAR(V(k + 4).x, V(k).x, 1e-6f);
    }
    EXPECT_EQ(explorer->Edges[10][0], 2);
    EXPECT_EQ(explorer->Edges[10][1], 6);
}

TEST_F(EdgeCornerCubeTest, FeatureSoundsOfTheSampledTips) {
    const glm::vec3 c(0, 1.15f, 0.4f);
    const glm::vec3 diag = glm::normalize(glm::vec3(1, 1, -1));
    const glm::vec3 edge26mid = (V(2) + V(6)) * 0.5f;
    // Perpendicular to the vertical edge (2, 6), so 0.008 along it is the distance to the edge,
    // while both of its corners stay more than 0.05 away.
    const glm::vec3 outX = glm::normalize(glm::vec3(1, 0, 1));
    struct Case {
        const char* name;
        std::vector<std::pair<int, glm::vec3>> bones;
        bool corner;
        bool edge;
    };
    // The distances bracket a reach near 0.01: 0.009 sounds and 0.011 does not. In the third case
    // the offsets 0.0078 and 0.009 put the tip about 0.0119 from the corner but 0.009 from the
    // edge, so only the edge sounds. Where a corner and its edges are equally near, the corner
    // wins. The later cases fix which tips count: the thumb decides before the index, the middle
    // tip gives no sound, and a thumb at 3.5 m silences the hand although the index is on a
    // corner.
    const Case cases[] = {
        {"index tip 0.005 from corner 5", {{Hand_IndexTip, V(5) + diag * 0.005f}}, true, false},
        {"index tip 0.008 from the middle of edge (2, 6)", {{Hand_IndexTip, edge26mid + outX * 0.008f}}, false, true},
        {"0.012 from corner 0, 0.009 from edge (0, 1)",
         {{Hand_RingTip, V(0) + glm::vec3(0.0078f, -0.009f, 0.0f)}}, false, true},
        {"0.009 beyond corner 1 along edge (0, 1)", {{Hand_PinkyTip, V(1) + glm::vec3(0.009f, 0, 0)}}, true, false},
        {"thumb near an edge wins over the index near a corner",
         {{Hand_ThumbTip, edge26mid + outX * 0.008f}, {Hand_IndexTip, V(5)}}, false, true},
        {"middle tip alone on an edge", {{Hand_MiddleTip, edge26mid}}, false, false},
        {"thumb at 3.5 m silences the hand", {{Hand_ThumbTip, {0, 3.5f, 0}}, {Hand_IndexTip, V(5)}}, false, false},
        {"index tip 0.011 from corner 3", {{Hand_IndexTip, V(3) + glm::vec3(-0.011f, 0, 0)}}, false, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Source(names::kCornerRight0529).Stop();
        Source(names::kEdgeRight0529).Stop();
        RightAt(cs.bones);
        NewFrame();
        explorer->Update();
        EXPECT_EQ(Source(names::kCornerRight0529).startsThisFrame, cs.corner ? 1 : 0);
        EXPECT_EQ(Source(names::kEdgeRight0529).startsThisFrame, cs.edge ? 1 : 0);
        EXPECT_EQ(Source(names::kCornerLeft0529).startsThisFrame + Source(names::kEdgeLeft0529).startsThisFrame, 0);
    }
    static_cast<void>(c);
}

TEST_F(EdgeCornerCubeTest, FeatureSoundsStartEveryFrameAndGuidanceWaitsForQuiet) {
    Pose(kLeft, {-0.25f, 1.15f, 0.4f}); // 0.2 m from the cube
    RightAt({{Hand_IndexTip, V(6)}});
    explorer->Update();
    // The corner sound started this frame, after the guidance step: the left hand was heard.
    EXPECT_NEAR(Source(names::kDistanceLeft0529).volume(), 0.3f, 1e-4f);
    NewFrame();
    // At 0.1 m the volume would be 0.5 - 0.1 = 0.4. The corner sound from the first frame is still
    // playing when the guidance step runs, so 0.3 stays.
    Pose(kLeft, {-0.15f, 1.15f, 0.4f});
    explorer->Update();
    EXPECT_EQ(Source(names::kCornerRight0529).startsThisFrame, 1) << "no is-playing test";
    EXPECT_NEAR(Source(names::kDistanceLeft0529).volume(), 0.3f, 1e-4f) << "frozen while a feature sound plays";

    // A touching hand with a playing feature sound keeps its guidance; without one it stops.
    Enter(kRight, Hand_IndexTip);
    explorer->Update();
    EXPECT_TRUE(Source(names::kDistanceRight0529).isPlaying());
    Source(names::kCornerRight0529).Stop();
    // The cube's centre is about 0.07 from the nearest edge, out of reach of the corners and
    // edges, so this tip starts no feature sound again.
    RightAt({{Hand_IndexTip, {0, 1.15f, 0.4f}}});
    explorer->Update();
    EXPECT_FALSE(Source(names::kDistanceRight0529).isPlaying());
    EXPECT_TRUE(Source(names::kDistanceLeft0529).isPlaying());
}

// --- Cube_5_pitchtodis ----------------------------------------------------------------------

class Cube5Test : public MemberFixture<Cube_5_pitchtodis> {
protected:
    void SetUp() override { Build(); }
};

TEST_F(Cube5Test, RightToneLoudnessFollowsCosOfTheRightDistanceClamped) {
    struct Case {
        const char* name;
        float gap;
        float volume;
    };
    // The cube spans x up to 0.1 at (0, 1.15, 0.5).
    const Case cases[] = {
        {"inside", -0.05f, 1.0f}, {"0.25 m", 0.25f, 0.70710677f}, {"0.5 m", 0.5f, 0.0f}, {"0.75 m", 0.75f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pose(kRight, {0.1f + c.gap, 1.15f, 0.5f});
        // The left hand stays 0.05 m off its face, so a volume taken from the nearer hand would be
        // about 0.99 in the 0.5 m case and fail.
        Pose(kLeft, {-0.1f - 0.05f, 1.15f, 0.5f});
        Source(names::kTriggerLeft).SetVolume(0.4f);
        explorer->Update();
        EXPECT_NEAR(Source(names::kTriggerRight).volume(), c.volume, 1e-5f);
        EXPECT_GE(Source(names::kTriggerRight).volume(), 0.0f) << "the engine clamps cos beyond 0.5 m";
        EXPECT_FLOAT_EQ(Source(names::kTriggerLeft).volume(), 0.4f) << "the left tone's volume is never set";
    }
}

TEST_F(Cube5Test, BindsEnterAndExitWithoutPlayingThem) {
    EXPECT_EQ(explorer->audio_in[0].get(), &Source(names::kEnter));
    EXPECT_EQ(explorer->audio_in[1].get(), &Source(names::kExit));
    // Set before a right-hand contact has happened. The left enter and leave below clear only the
    // left flag, so the colour ends green, as if the right hand were inside.
    for (bool f : explorer->m_isIndexStaying_r) EXPECT_TRUE(f);
    Enter(kLeft, Hand_Pinky1);
    Leave(kLeft, Hand_Pinky1);
    EXPECT_TRUE(ColorEquals(Colour(*cube), colors::kGreen)) << "the right flag still set from the start";
    EXPECT_EQ(Source(names::kEnter).startsThisFrame + Source(names::kExit).startsThisFrame, 0);
}

// Build() asserts a start without failures, so this test sets up its scene itself.
class Cube5StartTest : public ExplorerFixture {};

TEST_F(Cube5StartTest, MissingExitSoundEndsStartBeforeTheStreams) {
    BuildRig();
    // Leaves out the exit source alone. The empty clip, collider reference and corner list below
    // show that start binds this source before it sets those.
    for (const char* n : {names::kDiagCheck, names::kTriggerLeft, names::kTriggerRight, names::kEnter}) AddSource(n);
    GameObject& cube = scene.CreateObject("Cube");
    cube.AddComponent<Renderer>();
    cube.AddComponent<BoxCollider>();
    auto& explorer = cube.AddComponent<Cube_5_pitchtodis>();
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("Audio_exit"), std::string::npos);
    EXPECT_EQ(Source(names::kTriggerLeft).clip, nullptr) << "no stream yet";
    EXPECT_FALSE(explorer.colli);
    EXPECT_TRUE(explorer.vertices.empty());
}

// --- Shapes_backup --------------------------------------------------------------------------

class ShapesBackupTest : public MemberFixture<Shapes_backup> {
protected:
    void SetUp() override { Build(); }
};

TEST_F(ShapesBackupTest, CreatesACubeOfRandomSizeAndAThighterCheck) {
    ASSERT_TRUE(explorer->currentshape);
    GameObject& created = *explorer->currentshape;
    EXPECT_NE(&created, cube);
    test::ExpectVecNear(created.transform().position(), {0, 1.0f, 0.35f});
    const float r = created.transform().localScale().x;
    EXPECT_GE(r, 0.05f);
    EXPECT_LE(r, 0.25f);
    EXPECT_TRUE(explorer->m_collider->isTrigger);
    EXPECT_EQ(explorer->m_renderer.get(), created.GetComponent<Renderer>());
    EXPECT_FALSE(cube->GetComponent<BoxCollider>()->isTrigger) << "its own object is left alone";

    struct Case {
        const char* name;
        float offset;
        bool starts;
    };
    // Both offsets lie 5 mm from this member's 2 cm threshold. The case that starts the sound
    // comes first, because the last assertion relies on it still playing after a frame without the
    // diagonal.
    const Case cases[] = {{"0.015 m", 0.015f, true}, {"0.025 m counts for Shape_Cube, not here", 0.025f, false}};
    const glm::vec3 mid = (explorer->vertices[2] + explorer->vertices[6]) * 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto at = [&](int k) {
            const glm::vec3 v = explorer->vertices[static_cast<size_t>(k)];
            return v + glm::normalize(v - mid) * c.offset;
        };
        Pose(kLeft, {-5, 0, 0}, {{Hand_IndexTip, at(2)}});
        Pose(kRight, {5, 0, 0}, {{Hand_IndexTip, at(6)}});
        NewFrame();
        explorer->Update();
        EXPECT_EQ(Source(names::kDiagCheck).startsThisFrame, c.starts ? 1 : 0);
    }
    EXPECT_TRUE(Source(names::kDiagCheck).isPlaying()) << "never stopped by the explorer";
}

TEST_F(ShapesBackupTest, WithoutBonesNeitherCheckNorPinchRuns) {
    HandPose empty;
    empty.initialised = false;
    // Only the left hand loses its bones. This explorer has no readiness gate, so Update() reads
    // the empty bone list and throws before it gets to the pinch.
    skeletons[kLeft]->ApplyPose(empty);
    handObjects[kRight]->GetComponent<TrackedHand>()->pinch[kMiddleFinger] = true;
    EXPECT_THROW(explorer->Update(), IndexError);
    EXPECT_TRUE(ColorEquals(Colour(*explorer->currentshape), colors::kWhite)) << "the pinch colour did not run";
    // With the bones back Update() runs through. The left hand is far from the shape, so the check
    // does not hold and yellow comes from the pinch.
    Pose(kLeft, {-5, 0, 0});
    explorer->Update();
    EXPECT_TRUE(ColorEquals(Colour(*explorer->currentshape), colors::kYellow));
}

// --- CreatedShapeVolume ---------------------------------------------------------------------

class CreatedShapeVolumeTest : public ExplorerFixture {
protected:
    // Leaves failures unchecked so that the missing shape can use it too. The start of
    // Shapes_backup creates an object named "cube", which CreatedShapeVolume looks up by name, and
    // that name has to be set before StartScene().
    GameObject& Explorer(const std::string& shapeName) {
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kEnter, names::kExit}) AddSource(n);
        GameObject& o = scene.CreateObject("Shapes");
        o.AddComponent<BoxCollider>();
        o.AddComponent<Shapes_backup>();
        o.AddComponent<CreatedShapeVolume>().shape = shapeName;
        engine.StartScene();
        return o;
    }
};

TEST_F(CreatedShapeVolumeTest, TheExplorersVolumeIsTheCreatedCube) {
    GameObject& o = Explorer("cube");
    ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    const GameObject& created = *o.GetComponent<Shapes_backup>()->currentshape;
    // Shapes_backup alone leaves its own object in place with a collider that is no trigger. The
    // volume component gives that object the created cube's position and scale and makes the
    // collider a trigger.
    test::ExpectVecNear(o.transform().position(), created.transform().position());
    test::ExpectVecNear(o.transform().localScale(), created.transform().localScale());
    EXPECT_TRUE(o.GetComponent<BoxCollider>()->isTrigger);
    // Its knuckle-in event now comes from the cube the user sees.
    const Bounds a = o.GetComponent<BoxCollider>()->WorldBounds();
    const Bounds b = created.GetComponent<BoxCollider>()->WorldBounds();
    test::ExpectVecNear(a.min, b.min);
    test::ExpectVecNear(a.max, b.max);
}

TEST_F(CreatedShapeVolumeTest, AMissingShapeFailsByName) {
    Explorer("sphere");
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_EQ(engine.failures()[0].cause, "null reference: scene object \"sphere\" not found");
}

} // namespace
} // namespace sonotouch
