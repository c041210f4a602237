/*
 * Tests how Shapes reveals its hidden child groups at scene start: all of them in a row, or in
 * TestMode a single one drawn from the scene's generator. Groups builds the parent and its groups
 * but leaves the start to the test, so that a seed can be set first. Random choices are predicted
 * with a second generator that has the same seed and makes the same draw. The remaining tests
 * cover the seed that RandomShapes sets and the failures when children are missing.
 */
#include "experiment/Shapes.h"

#include "experiment/RandomShapes.h"

#include "TestSupport.h"
#include "core/SceneNames.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotouch {
namespace {

std::string Numbered(const char* stem, int i) {
    std::string name = stem;
    name += std::to_string(i);
    return name;
}

/// A parent with `children` hidden groups, each with one shape child unless `bare`.
struct Groups {
    Scene scene;
    Engine engine{scene};
    GameObject* parent = nullptr;
    Shapes* shapes = nullptr;

    // Does not start the engine; the caller does that once the scene is set up.
    Groups(int children, bool testMode, bool bare = false) {
        parent = &scene.CreateObject("Shapes");
        for (int i = 0; i < children; ++i) {
            GameObject& group = parent->AddChild(Numbered("Group", i));
            group.SetActive(false);
            // (9, 9, 9) lies far from any place in the row, so a shape that was moved can be told
            // from one that was not.
            if (!bare) group.AddChild("Shape").transform().SetLocalPosition({9, 9, 9});
        }
        shapes = &parent->AddComponent<Shapes>();
        shapes->TestMode = testMode;
    }
    GameObject& Child(int i) { return parent->transform().GetChild(i).gameObject(); }
    int Revealed() {
        int n = 0;
        for (int i = 0; i < parent->transform().childCount(); ++i) n += Child(i).activeSelf() ? 1 : 0;
        return n;
    }
};

TEST(Shapes, LinedUpRevealsEveryChildAndPlacesItsFirstChild) {
    Groups g(3, false);
    g.engine.StartScene();
    ASSERT_TRUE(g.engine.failures().empty());
    // Three children stand 0.4 apart and centred on 0, all at height 1.35 and depth 0.4.
    const float x[] = {-0.4f, 0.0f, 0.4f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(g.Child(i).activeSelf());
        test::ExpectVecNear(g.Child(i).transform().GetChild(0).localPosition(), {x[i], 1.35f, 0.4f});
    }
}

TEST(Shapes, TestModeRevealsOneChildDrawnFromTheGenerator) {
    for (std::uint64_t seed : {0u, 1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        Groups g(4, true);
        g.scene.random().InitState(seed);
        // The twin matches only if the draw in Shapes is the first after seeding; another draw
        // before it would shift the choice.
        Random expected(seed);
        g.engine.StartScene();
        ASSERT_TRUE(g.engine.failures().empty());
        EXPECT_EQ(g.shapes->random_child, expected.Range(0, 4));
        EXPECT_EQ(g.Revealed(), 1);
        EXPECT_TRUE(g.Child(g.shapes->random_child).activeSelf());
        // The revealed shape still has its marker position: test mode does not line anything up.
        test::ExpectVecNear(g.Child(g.shapes->random_child).transform().GetChild(0).localPosition(), {9, 9, 9});
    }
}

TEST(Shapes, AfterTheRandomFieldTheChoiceFollowsTheLocalTime) {
    // The field seeds the generator in its scene start; Shapes, later in scene order, draws after.
    for (int ms : {0, 321, 999}) {
        SCOPED_TRACE(ms);
        Scene scene;
        Engine engine(scene);
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529}) scene.CreateObject(n).AddComponent<AudioSource>();
        // One bare inactive object serves as both templates, as this test needs just the seeding
        // and not the copies' parts.
        GameObject& templ = scene.CreateObject("Template");
        templ.SetActive(false);
        auto& field = scene.CreateObject("Field").AddComponent<RandomShapes>();
        field.Cube = field.Sphere = &templ;
        // Created after the field on purpose: its start must come after the seeding, or the draw
        // would not depend on `ms`.
        GameObject& parent = scene.CreateObject("Shapes");
        for (int i = 0; i < 4; ++i) parent.AddChild(Numbered("G", i)).SetActive(false);
        auto& shapes = parent.AddComponent<Shapes>();
        scene.now().millisecond = ms;
        engine.StartScene();
        Random expected(static_cast<std::uint64_t>(ms));
        EXPECT_EQ(shapes.random_child, expected.Range(0, 4));
    }
}

TEST(Shapes, MissingChildrenFailTheSceneStart) {
    struct Case {
        const char* name;
        int children;
        bool testMode;
        bool bare;
        const char* cause;
    };
    // Without children, test mode fails on index 0 of the parent's empty list. With bare groups,
    // the start ends at Group0, so Group1 adds no second failure.
    const Case cases[] = {
        {"test mode without children", 0, true, false, "index error: children of Shapes: index 0 outside a list of 0"},
        {"lined up, a group without a shape", 2, false, true, "index error: children of Group0: index 0 outside a list of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groups g(c.children, c.testMode, c.bare);
        g.engine.StartScene();
        ASSERT_EQ(g.engine.failures().size(), 1u);
        EXPECT_EQ(g.engine.failures()[0].cause, c.cause);
    }
}

} // namespace
} // namespace sonotouch
