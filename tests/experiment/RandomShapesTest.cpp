/*
 * Tests the field that copies a cube and a sphere template into five shapes at scene start and
 * then, on each Update, sets the right guidance volume from the nearest sphere. Build assembles
 * rig, sources, templates and field and starts the scene, after which tests look at the copies or
 * call Update by hand. In `shapes` and `dis`, slots 0 and 1 are the cubes and 2 to 4 the spheres,
 * and that layout runs through the expectations. The last test builds its own scenes to make the
 * start fail.
 */
#include "experiment/RandomShapes.h"

#include "explorers/ExplorerFixture.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "explorers/guidance/Guidance.h"
#include "platform/base/Errors.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/SphereCollider.h"

#include <string>

namespace sonotouch {
namespace {

/// The rig, the five named sources, inactive templates (a cube, a sphere with
/// Guidance_Sphere unless told otherwise) and the field, started at local time …:…:….`ms`.
class RandomShapesTest : public testing::ExplorerFixture {
protected:
    // Everything is wired before StartScene, since the copies are made there. Failures are not
    // checked here, so a test that depends on a good start asserts that itself.
    void Build(bool sphereExplorer = true, int ms = 678) {
        BuildRig();
        for (const char* n : {names::kDiagCheck, names::kTouchLeft0529, names::kTouchRight0529, names::kDistanceLeft0529,
                              names::kDistanceRight0529}) {
            AddSource(n);
        }
        GameObject& templates = scene.CreateObject("Templates");
        // Switching off the parent takes both templates out of the active hierarchy, while their
        // copies, which have no parent, are expected to be active.
        templates.SetActive(false);
        cube = &templates.AddChild("Cube");
        // The templates' scales, 0.2 and 0.3, differ from the 0.1 expected of the copies, so a
        // scale merely carried over from the template would be noticed.
        cube->transform().SetLocalScale(glm::vec3(0.2f));
        cube->AddComponent<Renderer>();
        cube->AddComponent<BoxCollider>();
        sphere = &templates.AddChild("Sphere");
        sphere->transform().SetLocal({0, 1.2f, 0.4f}, glm::quat(1, 0, 0, 0), glm::vec3(0.3f));
        sphere->AddComponent<Renderer>();
        sphere->AddComponent<SphereCollider>();
        // Left out for the test in which a sphere copy lacks its explorer.
        if (sphereExplorer) sphere->AddComponent<Guidance_Sphere>();
        field = &scene.CreateObject("Field").AddComponent<RandomShapes>();
        field->Cube = cube;
        field->Sphere = sphere;
        field->interval = 0.1f;
        // Has to be set before StartScene, because the field reads the clock for its seed during
        // the start.
        scene.now().millisecond = ms;
        engine.StartScene();
    }
    // `k` counts through all shapes, so it must be 2, 3 or 4: the cube copies carry no
    // Guidance_Sphere. A number past the end throws from at().
    Guidance_Sphere& SphereExplorer(int k) { return *field->shapes.at(static_cast<std::size_t>(k))->GetComponent<Guidance_Sphere>(); }

    GameObject* cube = nullptr;
    GameObject* sphere = nullptr;
    RandomShapes* field = nullptr;
};

TEST_F(RandomShapesTest, CopiesStandOnTheGridAtAScaleOfOneTenth) {
    Build();
    ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    struct Case {
        const char* name;
        GameObject* original;
        glm::vec3 position;
    };
    // Listed in the order of `shapes`, cubes first. The first cube stands at the centre (0, 1.15,
    // 0.3) and the other four lie 0.2 away from it: left, right, above and below.
    const Case cases[] = {
        {"cube 0", cube, {0, 1.15f, 0.3f}},     {"cube 1", cube, {-0.2f, 1.15f, 0.3f}},
        {"sphere 0", sphere, {0.2f, 1.15f, 0.3f}}, {"sphere 1", sphere, {0, 1.35f, 0.3f}},
        {"sphere 2", sphere, {0, 0.95f, 0.3f}},
    };
    // Fatal, because the loop below indexes five entries.
    ASSERT_EQ(field->shapes.size(), 5u);
    EXPECT_EQ(field->dis, std::vector<float>(5, 0.0f));
    EXPECT_EQ(field->nums, (std::vector<int>{2, 3}));
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(cases[k].name);
        GameObject& copy = *field->shapes[k];
        EXPECT_EQ(copy.name(), cases[k].original->name() + "(Clone)");
        EXPECT_EQ(copy.parent(), nullptr);
        EXPECT_TRUE(copy.activeInHierarchy());
        test::ExpectVecNear(copy.transform().position(), cases[k].position);
        test::ExpectVecNear(copy.transform().localScale(), glm::vec3(0.1f));
        // The copy's own renderer and material: its colours stay on it.
        auto* renderer = copy.GetComponent<Renderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_NE(renderer->material, cases[k].original->GetComponent<Renderer>()->material);
        if (cases[k].original == sphere) {
            Guidance_Sphere& explorer = SphereExplorer(static_cast<int>(k));
            EXPECT_EQ(explorer.m_renderer.get(), renderer) << "a working copy, started on the copy";
            EXPECT_EQ(explorer.coll.get(), copy.GetComponent<SphereCollider>());
        }
    }
    // Each sphere colours only itself.
    SphereExplorer(2).OnTriggerEnter(Capsule(kRight, Hand_IndexTip));
    EXPECT_TRUE(ColorEquals(Colour(*field->shapes[2]), colors::kMagenta));
    EXPECT_TRUE(ColorEquals(Colour(*field->shapes[3]), colors::kWhite));
    EXPECT_TRUE(ColorEquals(Colour(*sphere), colors::kWhite));
}

// Comparing the next draw with the first draw of a twin seeded with 42 also shows that the scene
// start takes no number from the generator after seeding it.
TEST_F(RandomShapesTest, SeedsTheGeneratorWithTheMillisecondOfTheLocalTime) {
    Build(true, 42);
    Random expected(42);
    EXPECT_EQ(scene.random().NextU32(), expected.NextU32());
}

TEST_F(RandomShapesTest, RightGuidanceFollowsTheNearestSphereOnly) {
    Build();
    struct Case {
        const char* name;
        float sphere0, sphere1, sphere2; // the spheres' min_dis
        float volume;
    };
    // The volume is 2 * (0.4 - x) for the nearest sphere x: 0.2 gives 0.4 and 0.1 gives 0.6. From
    // 0.4 on it is 0, and so it is on contact. 0.0001f widens to a double just below 0.0001 and
    // still counts as contact, while 0.00011 jumps to 0.79978.
    const Case cases[] = {
        {"nearest 0.2 m: the far law", 0.3f, 0.2f, 0.35f, 0.4f},
        {"the cube slots (0) do not count", 0.1f, 0.2f, 0.3f, 0.6f},
        {"all at 0.4 m or farther", 0.4f, 0.5f, 1.0f, 0.0f},
        {"on a sphere", 0.3f, 0.0f, 0.2f, 0.0f},
        {"0.0001 is contact (compared in double)", 0.0001f, 0.3f, 0.3f, 0.0f},
        {"just above contact", 0.00011f, 0.3f, 0.3f, 2.0f * (0.4f - 0.00011f)},
    };
    AudioSource& right = Source(names::kDistanceRight0529);
    AudioSource& left = Source(names::kDistanceLeft0529);
    // A marker value, checked after all cases to show that the left source was left alone.
    left.SetVolume(0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distances are written by hand and hold because field->Update() is called directly:
        // no explorer runs in between to measure them anew.
        SphereExplorer(2).min_dis = c.sphere0;
        SphereExplorer(3).min_dis = c.sphere1;
        SphereExplorer(4).min_dis = c.sphere2;
        field->Update();
        EXPECT_NEAR(right.volume(), c.volume, 1e-6f);
        EXPECT_TRUE(right.isPlaying());
        EXPECT_FLOAT_EQ(field->dis[4], c.sphere2);
        EXPECT_FLOAT_EQ(field->dis[0], 0.0f) << "never written";
    }
    EXPECT_FLOAT_EQ(left.volume(), 0.25f) << "the left source is not this component's";
}

// The start succeeds without the explorer; it is Update that fails, at slot 2, the first sphere.
TEST_F(RandomShapesTest, ASphereCopyWithoutItsExplorerFailsTheFrame) {
    Build(false);
    ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
    // A marker that must survive the failing Update.
    Source(names::kDistanceRight0529).SetVolume(0.5f);
    EXPECT_EQ(test::MessageOf<NullReferenceError>([&] { field->Update(); }),
              "null reference: shapes[2] (Sphere(Clone)) has no Guidance_Sphere");
    EXPECT_FLOAT_EQ(Source(names::kDistanceRight0529).volume(), 0.5f) << "the frame ends before the volume";
}

TEST(RandomShapes, StartFailsOnUnsetOrSelfCopyingTemplates) {
    struct Case {
        const char* name;
        bool fieldInsideTemplate;
        const char* cause;
    };
    // With both templates unset, the first one is reported. In the second case both slots point at
    // the object that holds the field, so a copy would contain another field.
    const Case cases[] = {
        {"no templates", false, "null reference: primitives[0] (Cube) is not set"},
        {"a template holding the field", true, "bad template: \"Holder\" holds this RandomShapes itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        Engine engine(scene);
        // The two distance sources are present so that the templates are the one thing wrong.
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529}) {
            scene.CreateObject(n).AddComponent<AudioSource>();
        }
        GameObject& holder = scene.CreateObject("Holder");
        auto& field = (c.fieldInsideTemplate ? holder.AddChild("Field") : scene.CreateObject("Field")).AddComponent<RandomShapes>();
        if (c.fieldInsideTemplate) field.Cube = field.Sphere = &holder;
        engine.StartScene();
        ASSERT_EQ(engine.failures().size(), 1u);
        EXPECT_EQ(engine.failures()[0].cause, c.cause);
        // Copies have no parent, so one would raise the number of roots. The two sources and
        // Holder make 3; a field outside Holder is a fourth.
        EXPECT_EQ(scene.roots().size(), c.fieldInsideTemplate ? 3u : 4u) << "no copy made";
    }
}

} // namespace
} // namespace sonotouch
