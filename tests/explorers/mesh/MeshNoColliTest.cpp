/*
 * Checks two members that find contact by testing whether a fingertip is inside a mesh and, when
 * none is, use either the nearest vertex distance or a fixed one. Build() assembles the rig,
 * sources and an octahedron, with parts that can be left out, and starts the scene; one test
 * assembles its own scene instead. Frame() then sets time and keys and calls Update() directly, so
 * an error during a frame is thrown into the test, while errors of the scene start are collected
 * in engine.failures(). The parameterised tests take their numbers from kMembers after
 * ApplyVariant(), and the others name a member themselves.
 */
#include "explorers/mesh/MeshNoColli.h"

#include "TestSupport.h"
#include "explorers/ExplorerFixture.h"
#include "explorers/FamilyVariants.h"
#include "explorers/mesh/MeshExplorers.h"
#include "explorers/common/VolumeLaws.h"
#include "platform/base/Errors.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/TextLabel.h"

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>

namespace sonotouch {
namespace {

using ::testing::HasSubstr;
using testing::ExplorerFixture;

// Where scene start puts the shape, so fingertip positions can be written as offsets from it. A
// point is inside the octahedron when the absolute values of its offset add up to less than 0.1.
constexpr glm::vec3 kCentre{0.0f, 1.0f, 0.4f};
// Puts the bones that a test does not care about 5 m to the side. The right hand uses the negated
// value, which keeps the two hands apart.
constexpr glm::vec3 kFar{5.0f, 0.0f, 0.0f};

// An octahedron with its six vertices 0.1 m from the centre along the axes, counter-clockwise
// from outside. A ray from (0, 5, 0) to a point just off a side vertex passes clear of every
// face, so parity near a vertex is not a matter of rounding.
std::shared_ptr<Mesh> Octahedron() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "octahedron";
    mesh->vertices = {{0.1f, 0, 0}, {-0.1f, 0, 0}, {0, 0.1f, 0}, {0, -0.1f, 0}, {0, 0, 0.1f}, {0, 0, -0.1f}};
    // Index 0 picks the positive vertex of an axis and index 1 the negative one, so the three
    // loops below visit the eight octants, with one face in each.
    const std::uint32_t x[2] = {0, 1}, y[2] = {2, 3}, z[2] = {4, 5};
    for (int sx = 0; sx < 2; ++sx) {
        for (int sy = 0; sy < 2; ++sy) {
            for (int sz = 0; sz < 2; ++sz) {
                // (+x, +y, +z) winds x, y, z; each flipped sign flips the winding.
                const bool flip = (sx + sy + sz) % 2 == 1;
                // For (-x, +y, +z) one sign is flipped, so y and z swap places and the face
                // becomes 1, 4, 2. Without the swap, half of the faces would point inwards.
                mesh->triangles.insert(mesh->triangles.end(), {x[sx], flip ? z[sz] : y[sy], flip ? y[sy] : z[sz]});
            }
        }
    }
    return mesh;
}

struct HandCase {
    const char* name;
    std::vector<std::pair<int, glm::vec3>> tips; // the left hand's fingertips; the rest far away
    // 0 when a fingertip is inside; otherwise the member's distance in metres.
    float distance;                              // disToShape[0]
    float guide;
    float touch;
};

/// One shape with a member of the family, started; both hands far away and confident.
class MeshNoColliTest : public ExplorerFixture {
protected:
    // Wraps a bare member name in a case with empty settings, so the member is built as its table
    // row describes it.
    void Build(const std::string& member, bool collider = true, bool meshFilter = true, bool label = true) {
        Build(test::FamilyCase{member, member, "", nlohmann::json::object()}, collider, meshFilter, label);
    }
    // The flags leave out the collider, the mesh filter or the label, for tests of what happens
    // without them. The start's failures are not checked here, because some callers expect one.
    void Build(const test::FamilyCase& c, bool collider = true, bool meshFilter = true, bool label = true) {
        BuildRig();
        // The list covers the names of both members, so one scene serves either of them and a test
        // can tell which sources were bound.
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                              names::kTouchRight0529, names::kNohandLeft, names::kNohandRight, names::kHandLeft,
                              names::kHandRight, names::kEdgeLeft0529, names::kEdgeRight0529, names::kCornerLeft0529,
                              names::kCornerRight0529, names::kEdgeLeft1, names::kEdgeRight1, names::kCornerLeft1,
                              names::kCornerRight1}) {
            AddSource(n);
        }
        shape = &scene.CreateObject("Shape");
        // Deliberately not the final place: otherwise the placement test could not tell a moved
        // shape from an untouched one.
        shape->transform().SetLocalPosition({0.3f, 0.2f, 0.1f}); // scene start moves it to kCentre
        const auto mesh = Octahedron();
        // Filter and collider share one mesh but serve different steps: the vertices come from the
        // filter, the inside test from the collider.
        if (meshFilter) shape->AddComponent<MeshFilter>().sharedMesh = mesh;
        shape->AddComponent<Renderer>();
        if (collider) shape->AddComponent<MeshCollider>().sharedMesh = mesh;
        ComponentRegistry registry;
        RegisterMeshExplorers(registry);
        auto member = test::MakeMember(c, registry, variantScene);
        // Leaves Build() but not the test that called it; explorer is then still null.
        ASSERT_NE(member, nullptr);
        explorer = &dynamic_cast<MeshNoColli&>(shape->AddComponent(std::move(member)));
        // Among the two members, just Mesh_nocolli has this label; for the other the cast gives
        // null and the step is skipped.
        if (auto* e = dynamic_cast<Mesh_nocolli*>(explorer)) {
            e->HighScore = label ? &scene.CreateObject("HighScore").AddComponent<TextLabel>() : nullptr;
        }
        engine.StartScene();
    }
    void Frame(float time = 0.0f, bool space = false) {
        scene.time().time = time;
        // The keys are replaced in each frame, so a press lasts for one frame unless the next call
        // passes it again.
        scene.input().SetFrameKeys(space ? std::set<std::string>{"space"} : std::set<std::string>{});
        explorer->Update();
    }
    float Volume(const char* name) { return Source(name).volume(); }
    float Guide(HandSide h) { return Volume(h == kLeft ? names::kDistanceLeft0529 : names::kDistanceRight0529); }
    float Touch(HandSide h) { return Volume(h == kLeft ? names::kTouchLeft0529 : names::kTouchRight0529); }

    /// The left hand posed by each row, the right hand far away, one frame each.
    void RunHandCases(std::span<const HandCase> cases) {
        // Without a good start the rows would report misleading volumes, so the run ends here.
        ASSERT_TRUE(engine.failures().empty());
        for (const HandCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Both hands are posed anew for each row, so no fingertip stays where the previous row
            // put it.
            Pose(kLeft, kFar, c.tips);
            Pose(kRight, -kFar);
            Frame();
            // The absolute tolerance allows for the rounding of positions around 1 m, from which
            // these small differences are taken.
            EXPECT_NEAR(explorer->disToShape[0], c.distance, 2e-6f);
            EXPECT_FLOAT_EQ(Guide(kLeft), c.guide);
            EXPECT_FLOAT_EQ(Touch(kLeft), c.touch);
        }
    }

    LoadedScene variantScene;
    GameObject* shape = nullptr;
    MeshNoColli* explorer = nullptr;
};

/// What a member does, from its description.
struct MemberExpect {
    glm::vec3 position;    // where scene start puts the shape
    // Also decides how a test brings the member to a given distance: by moving a fingertip, or by
    // setting fixedDistance.
    bool nearestVertex;    // outside: the nearest vertex distance, else the fixed distance
    float fixedDistance;   // metres
    // A double, so the limit is compared as it is written. Inside the mesh contact does not depend
    // on it.
    double contact;        // touching at or below, metres
    const char* nohand[2]; // bound, never played
    const char* edge[2];
    const char* corner[2];
};

// The contact limits differ by a factor of 100. With its fixed 0.4 m, Mesh_nocolli does not reach
// its limit of 0.01 outside the mesh, so there only the inside test leads to touch.
const std::map<std::string, MemberExpect> kMembers = {
    {"Mesh_nocolli_g3",
     {.position = kCentre,
      .nearestVertex = true,
      .fixedDistance = 0.0f,
      .contact = 0.0001,
      .nohand = {names::kNohandLeft, names::kNohandRight},
      .edge = {names::kEdgeLeft0529, names::kEdgeRight0529},
      .corner = {names::kCornerLeft0529, names::kCornerRight0529}}},
    {"Mesh_nocolli",
     {.position = kCentre,
      .nearestVertex = false,
      .fixedDistance = 0.4f,
      .contact = 0.01,
      .nohand = {names::kHandLeft, names::kHandRight},
      .edge = {names::kEdgeLeft1, names::kEdgeRight1},
      .corner = {names::kCornerLeft1, names::kCornerRight1}}},
};

/// What a variant's settings change of its member's expectations.
void ApplyVariant(const test::FamilyCase& c, MemberExpect& e) {
    for (const auto& [key, value] : c.settings.items()) {
        if (key == "shapePosition") {
            e.position = glm::vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
        } else if (key == "fixedDistance" && !e.nearestVertex) {
            // Accepted just for the member that uses a fixed distance; for the other one the key
            // goes on to the last branch as unknown.
            e.fixedDistance = value.get<float>();
        } else if (key == "contactDistance") {
            e.contact = value.get<double>();
        } else {
            test::UnknownVariantSetting(c, key, "ApplyVariant()", __FILE__);
        }
    }
}

std::vector<test::FamilyCase> Cases() {
    std::vector<std::string> names;
    // Follows the family's own table, so a member added there is run here and needs a row in
    // kMembers.
    for (const MeshNoColliMember& m : kMeshNoColliMembers) names.emplace_back(m.name);
    return test::FamilyCases(names);
}

class MeshNoColliMemberTest : public MeshNoColliTest, public ::testing::WithParamInterface<test::FamilyCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::FindExpectation(kMembers, GetParam().member, "kMembers", __FILE__, expect));
        ApplyVariant(GetParam(), expect);
        // Runs after the expectations are ready; the next line then requires a start without
        // failures, which Build() leaves to its callers.
        Build(GetParam());
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    }
    MemberExpect expect{};
};

TEST_P(MeshNoColliMemberTest, SceneStartBindsStartsAndPlacesTheShape) {
    test::ExpectVecNear(shape->transform().position(), expect.position);
    for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                          names::kTouchRight0529}) {
        EXPECT_TRUE(Source(n).isPlaying()) << n;
        EXPECT_EQ(Volume(n), 0.0f) << n;
    }
    for (HandSide h : {kLeft, kRight}) {
        // Compares addresses, so binding a different source with equal settings would fail.
        EXPECT_EQ(explorer->audio_nohand[h].get(), &Source(expect.nohand[Index(h)]));
        EXPECT_EQ(explorer->audio_edge[h].get(), &Source(expect.edge[Index(h)]));
        EXPECT_EQ(explorer->audio_corner[h].get(), &Source(expect.corner[Index(h)]));
        EXPECT_FALSE(Source(expect.nohand[Index(h)]).isPlaying()) << "bound, never played";
    }
    EXPECT_EQ(explorer->bones_exploring, (std::vector<int>{19, 20, 21, 22, 23}));
    // The value before any frame has measured a distance; no frame has run at this point.
    EXPECT_EQ(explorer->disToShape[0], 100000.0f);
    EXPECT_EQ(explorer->guide_on[1], 1);
    EXPECT_FALSE(explorer->record_time);
}

TEST_P(MeshNoColliMemberTest, TheContactDistanceDecidesTouchOutside) {
    struct Case {
        const char* name;
        double gap; // metres from the contact distance: negative nearer
        bool touches;
    };
    // The gap of 0.02 mm is small against the tighter limit of 0.1 mm: that member is probed at
    // 0.08 and 0.12 mm, the other at 9.98 and 10.02 mm.
    const Case cases[] = {{"just within the contact distance", -0.00002, true},
                          {"just beyond it", 0.00002, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = static_cast<float>(expect.contact + c.gap);
        if (expect.nearestVertex) {
            // Outside, d from the vertex (0.1, 0, 0) of the octahedron and farther from the others.
            Pose(kLeft, kFar, {{Hand_IndexTip, kCentre + glm::vec3(0.1f + d, 0, 0)}});
        } else {
            // The fixed distance itself, as a scene may set it.
            explorer->fixedDistance = d;
            Pose(kLeft, kFar, {{Hand_IndexTip, kCentre + glm::vec3(0.3f, 0, 0)}});
        }
        Frame();
        EXPECT_EQ(Touch(kLeft), c.touches ? 0.75f : 0.0f) << "contact " << expect.contact;
        // Guidance and touch exclude each other: the guidance is silent exactly in the case that
        // touches.
        EXPECT_EQ(Guide(kLeft) == 0.0f, c.touches);
    }
}

TEST_P(MeshNoColliMemberTest, OutsideTheMembersDistanceLeadsTheGuidance) {
    // The index tip 0.2 m beyond the vertex (0.1, 0, 0): the nearest vertex, or the fixed distance.
    Pose(kLeft, kFar, {{Hand_IndexTip, kCentre + glm::vec3(0.3f, 0, 0)}});
    Frame();
    const float d = expect.nearestVertex ? 0.2f : expect.fixedDistance;
    EXPECT_NEAR(explorer->disToShape[0], d, 2e-6f);
    // Computed from the stored distance and not from the nominal one, so the rounding of the
    // position does not count against the law.
    EXPECT_FLOAT_EQ(Guide(kLeft), HullGuideVolume(explorer->disToShape[0]));
}

INSTANTIATE_TEST_SUITE_P(Members, MeshNoColliMemberTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return test::TestName(p.param.name); });

TEST_F(MeshNoColliTest, HighScoreIsWrittenOnceAtSceneStart) {
    Build("Mesh_nocolli");
    auto* label = static_cast<Mesh_nocolli*>(explorer)->HighScore.get();
    EXPECT_EQ(label->text, "HighScore: 0.000");
    // Two presses 2.5 s apart complete a timed trial, which is when a score might be expected to
    // change.
    Frame(1.0f, true);
    Frame(3.5f, true);
    EXPECT_EQ(label->text, "HighScore: 0.000") << "not updated afterwards";
}

TEST_F(MeshNoColliTest, MissingHighScoreEndsSceneStartAfterEverythingElse) {
    // The last argument leaves the label unset while the rest of the scene is complete.
    Build("Mesh_nocolli", true, true, false);
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_THAT(engine.failures()[0].cause, HasSubstr("HighScore is not set"));
    EXPECT_TRUE(Source(names::kTouchRight0529).isPlaying()) << "the sources were started before";
}

TEST_F(MeshNoColliTest, AMissingUnplayedPairEndsSceneStartBeforeTheSourcesStart) {
    // Assembled by hand because Build() would add the edge and corner sources. Those are missing
    // here, so the first lookup that fails is the left edge's.
    BuildRig();
    for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kTouchLeft0529,
                          names::kTouchRight0529, names::kHandLeft, names::kHandRight}) {
        AddSource(n);
    }
    shape = &scene.CreateObject("Shape");
    shape->AddComponent<Renderer>();
    explorer = &shape->AddComponent<Mesh_nocolli>();
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_THAT(engine.failures()[0].cause, HasSubstr("Audio_edge_left_1"));
    // The sources before the edge pair exist, yet none was started: playback begins after the
    // lookups are done.
    EXPECT_FALSE(Source(names::kDistanceLeft0529).isPlaying());
}



TEST_F(MeshNoColliTest, NearestVertexMemberByInsideTestThenVertexDistance) {
    // Each row changes the left hand alone. Inside rows expect distance 0 with touch at 0.75; the
    // outside rows show that the nearest vertex over the posed fingertips decides, and that at
    // 0.08 mm contact begins although the distance is kept as measured.
    const HandCase cases[] = {
        {"ThumbTipInside", {{Hand_ThumbTip, kCentre + glm::vec3(0.01f, 0, 0.01f)}}, 0.0f, 0.0f, 0.75f},
        {"PinkyTipInside", {{Hand_PinkyTip, kCentre + glm::vec3(0, -0.05f, 0)}}, 0.0f, 0.0f, 0.75f},
        // Nearest vertex (0.1, 1, 0.4), 0.1 m from the index tip; the thumb tip farther off.
        {"IndexTipTenCentimetresFromAVertex",
         {{Hand_ThumbTip, kCentre + glm::vec3(0.3f, 0, 0)}, {Hand_IndexTip, kCentre + glm::vec3(0.2f, 0, 0)}},
         0.1f, HullGuideVolume(0.1f), 0.0f},
        {"HalfAMetreFromEveryVertex", {{Hand_IndexTip, kCentre + glm::vec3(0.6f, 0, 0)}}, 0.5f, 0.0f, 0.0f},
        {"OutsideWithinATenthOfAMillimetreOfAVertex", {{Hand_IndexTip, kCentre + glm::vec3(0.10008f, 0, 0)}},
         0.00008f, 0.0f, 0.75f},
        {"OutsideJustBeyondATenthOfAMillimetre", {{Hand_IndexTip, kCentre + glm::vec3(0.10015f, 0, 0)}}, 0.00015f,
         HullGuideVolume(0.00015f), 0.0f},
    };
    Build("Mesh_nocolli_g3");
    RunHandCases(cases);
}

TEST_F(MeshNoColliTest, FixedDistanceMemberByInsideTestThenConstantGuidance) {
    // The outside rows share one distance and one volume, since where the fingertip is does not
    // enter the result. At 0.105 the tip is 5 mm from a vertex, and still no touch follows.
    const HandCase cases[] = {
        {"ThumbTipInside", {{Hand_ThumbTip, kCentre + glm::vec3(0.01f, 0, 0.01f)}}, 0.0f, 0.0f, 0.75f},
        {"AllOutside", {{Hand_IndexTip, kCentre + glm::vec3(0.2f, 0, 0)}}, 0.4f, 0.0789960846f, 0.0f},
        // Outside but within 0.01 of a vertex: the fixed distance stands.
        {"NearAVertex", {{Hand_IndexTip, kCentre + glm::vec3(0.105f, 0, 0)}}, 0.4f, 0.0789960846f, 0.0f},
    };
    Build("Mesh_nocolli");
    RunHandCases(cases);
}

TEST_F(MeshNoColliTest, TheGuidanceLawKeepsItsMixedPrecision) {
    struct Case {
        float d, volume, tolerance;
    };
    // The volume falls from 1 at contact to 0 at half a metre and stays 0 beyond. Rows with
    // tolerance 0 must match exactly.
    const Case cases[] = {
        {0.0f, 1.0f, 1e-5f},       {0.01f, 0.858f, 5e-4f},  {0.05f, 0.625f, 5e-4f},  {0.1f, 0.478f, 5e-4f},
        {0.2f, 0.297f, 5e-4f},     {0.3f, 0.174f, 5e-4f},   {0.49f, 0.0073f, 5e-5f}, {0.5f, 0.0f, 0.0f},
        {0.7f, 0.0f, 0.0f},
        // The float inner term and the float top 1.4728699922561646: the double law of the
        // distance-field members gives 0.0789960921 here.
        {0.4f, 0.0789960846f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(HullGuideVolume(c.d), c.volume, c.tolerance);
    }
    // The two results differ by about 7.5e-9, a single float step at this size. EXPECT_FLOAT_EQ
    // accepts four such steps, so only an exact comparison can tell the laws apart.
    EXPECT_EQ(HullGuideVolume(0.4f), 0.0789960846f);
}

TEST_F(MeshNoColliTest, LostTrackingSilencesOnlyThatHand) {
    Build("Mesh_nocolli_g3");
    // The hands start in different states, the left guided from 0.1 m and the right touching from
    // inside, so silencing the wrong hand would show.
    Pose(kLeft, kFar, {{Hand_IndexTip, kCentre + glm::vec3(0.2f, 0, 0)}});
    Pose(kRight, -kFar, {{Hand_IndexTip, kCentre}});
    Frame();
    EXPECT_GT(Guide(kLeft), 0.4f);
    EXPECT_EQ(Touch(kRight), 0.75f);
    // Takes away the tracking without moving the hand, so the silence can come from nothing else.
    SetConfident(kLeft, false);
    Pose(kRight, -kFar, {{Hand_IndexTip, kCentre}});
    Frame();
    EXPECT_EQ(Guide(kLeft), 0.0f);
    EXPECT_EQ(Touch(kLeft), 0.0f);
    EXPECT_NEAR(explorer->disToShape[0], 0.1f, 1e-6f) << "kept while not tracked";
    EXPECT_EQ(Touch(kRight), 0.75f);
    // The left hand is still untracked, so this last frame covers both hands being lost together.
    SetConfident(kRight, false);
    Frame();
    EXPECT_EQ(Touch(kRight), 0.0f);
    EXPECT_EQ(Guide(kRight), 0.0f);
}

TEST_F(MeshNoColliTest, WithoutAColliderEveryHandIsOutside) {
    Build("Mesh_nocolli_g3", false);
    ASSERT_TRUE(engine.failures().empty());
    // Placed at the very centre, where the inside test would report contact if there were a
    // collider to ask. Without one the nearest vertex distance applies, and 0.1 m is far above the
    // contact limit.
    Pose(kLeft, kFar, {{Hand_IndexTip, kCentre}});
    Frame();
    EXPECT_NEAR(explorer->disToShape[0], 0.1f, 1e-6f) << "the centre is 0.1 from every vertex";
    EXPECT_EQ(Touch(kLeft), 0.0f);
    EXPECT_FLOAT_EQ(Guide(kLeft), HullGuideVolume(explorer->disToShape[0]));
}

TEST_F(MeshNoColliTest, NearestVertexWithoutAMeshFailsTheFrame) {
    Build("Mesh_nocolli_g3", true, false);
    ASSERT_TRUE(engine.failures().empty());
    Pose(kLeft, kFar, {{Hand_IndexTip, kCentre + glm::vec3(0.3f, 0, 0)}});
    // Caught from Frame() directly, since Update() is called without the engine that would collect
    // the failure.
    EXPECT_EQ(test::MessageOf<NullReferenceError>([&] { Frame(); }),
              "null reference: Mesh_distance_vertices(): object 'Shape' has no MeshFilter");
    // A hand with a fingertip inside never asks for the vertices.
    Pose(kLeft, kFar, {{Hand_IndexTip, kCentre}});
    // The right hand has to be inside as well: an outside hand would ask for the vertices and
    // throw again.
    Pose(kRight, -kFar, {{Hand_IndexTip, kCentre}});
    Frame();
    EXPECT_EQ(Touch(kRight), 0.75f);
}

TEST_F(MeshNoColliTest, TheTrialTimerMeasuresBetweenTwoPresses) {
    Build("Mesh_nocolli");
    // The first press stores the start time; the second one ends the trial, and 13.5 - 1.0 gives
    // the 12.5 checked below.
    Frame(1.0f, true);
    EXPECT_TRUE(explorer->record_time);
    EXPECT_EQ(explorer->starttime, 1.0f);
    // A frame without the key lies between the presses, which shows that the trial runs on while
    // space is not held.
    Frame(7.0f);
    Frame(13.5f, true);
    EXPECT_FALSE(explorer->record_time);
    EXPECT_FLOAT_EQ(explorer->deltatime, 12.5f);
    // A third press begins a new trial rather than extending the old one, so presses alternate
    // between start and stop.
    Frame(20.0f, true);
    EXPECT_TRUE(explorer->record_time);
    EXPECT_FLOAT_EQ(explorer->deltatime, 12.5f) << "kept until the next stop";
}

} // namespace
} // namespace sonotouch
