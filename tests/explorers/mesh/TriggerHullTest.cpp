/*
 * Builds small object chains in code, starts the engine on them and checks which material the hull
 * at the bottom ends up with. The Chain helper creates the objects, adds the hull component last
 * and starts the scene, so the search is over before a test body looks at the result. A table of
 * chains covers both hull variants, levels without a renderer and chains with nothing to find,
 * where the engine must record a failure and the hull keep its own material. A second test sets a
 * colour on the shape and reads it back from the hull.
 */
#include "explorers/mesh/TriggerHull.h"

#include "TestSupport.h"
#include "core/Colors.h"
#include "platform/engine/Engine.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using test::ExpectVecNear;

/// A chain of objects from a root down to the hull; `renderers[i]` says whether level i
/// (0 the root) carries a renderer. The hull is the last level and always has one.
struct Chain {
    // Declared before the engine, which is constructed from a reference to it.
    Scene scene;
    Engine engine{scene};
    std::vector<GameObject*> levels;

    // Takes one flag per level above the hull, so n flags make n + 1 objects: {true, false} gives
    // L0, L1 and the hull L2, and an empty list makes the root itself the hull.
    Chain(const std::vector<bool>& renderers, bool manual) {
        GameObject* parent = nullptr;
        for (std::size_t i = 0; i <= renderers.size(); ++i) {
            std::string name = "L";
            name += std::to_string(i);
            GameObject& o = parent != nullptr ? parent->AddChild(name) : scene.CreateObject(name);
            // Every level is offset, turned and scaled, so a hull placed in local instead of world
            // coordinates would miss the expected position.
            o.transform().SetLocal({0.5f, 0.25f, -1.0f}, glm::quat(glm::vec3(0.0f, 0.3f, 0.0f)), glm::vec3(2.0f));
            const bool isHull = i == renderers.size();
            // The red value marks the level, 0.2 for level 2, so a material can be traced to its
            // owner.
            if (isHull || renderers[i]) o.AddComponent<Renderer>().material->color = glm::vec4(0.1f * static_cast<float>(i), 0, 0, 1);
            levels.push_back(&o);
            parent = &o;
        }
        if (manual) {
            hull().AddComponent<Trigger_Hull_Manual>();
        } else {
            hull().AddComponent<Trigger_Hull>();
        }
        engine.StartScene();
    }
    GameObject& hull() { return *levels.back(); }
    // The level must carry a renderer, as the lookup is dereferenced unchecked.
    std::shared_ptr<Material> MaterialOf(std::size_t level) { return levels[level]->GetComponent<Renderer>()->material; }
};

TEST(TriggerHull, SearchesUpwardFromParentOrGrandparent) {
    struct Case {
        const char* name;
        bool manual;
        std::vector<bool> renderers; // root first; the hull comes after these
        int sharedWith;              // level whose material the hull ends with; -1: its own
        const char* error;           // part of the failure's cause, or nullptr
    };
    // In the manual case {true, false, true} the hull is L3: its parent L2 has a renderer but is
    // skipped, the grandparent L1 has none, and the search ends at L0.
    const Case cases[] = {
        {"parent's renderer", false, {true, true}, 1, nullptr},
        {"renderer-less parent: the search goes on up", false, {true, false}, 0, nullptr},
        {"manual skips the parent", true, {true, true, true}, 1, nullptr},
        {"manual, hull two levels below the shape", true, {true, false}, 0, nullptr},
        {"manual, renderer-less grandparent: on up", true, {true, false, true}, 0, nullptr},
        {"no renderer above", false, {false, false}, -1, "no renderer on \"L0/L1\" or above it for hull \"L0/L1/L2\""},
        {"manual under a root: no grandparent", true, {true}, -1, "hull \"L0/L1\" has no grandparent"},
        {"hull at the root: no parent", false, {}, -1, "hull \"L0\" has no parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(c.renderers, c.manual);
        const auto hullMaterial = chain.hull().GetComponent<Renderer>()->material;
        if (c.sharedWith >= 0) {
            // The message may index failures()[0] because gtest evaluates it only when the
            // assertion fails, that is, when the list is not empty.
            ASSERT_TRUE(chain.engine.failures().empty()) << chain.engine.failures()[0].cause;
            EXPECT_EQ(hullMaterial, chain.MaterialOf(static_cast<std::size_t>(c.sharedWith))) << "the very instance";
        } else {
            ASSERT_EQ(chain.engine.failures().size(), 1u);
            EXPECT_EQ(chain.engine.failures()[0].entryPoint, "Start");
            EXPECT_NE(chain.engine.failures()[0].cause.find(c.error), std::string::npos) << chain.engine.failures()[0].cause;
            // The hull's level equals the number of flags, so {false, false} expects 0.2.
            EXPECT_NEAR(hullMaterial->color.x, 0.1f * static_cast<float>(c.renderers.size()), 1e-6f) << "keeps its own";
        }
        // Moved before the search, so also when the search fails.
        ExpectVecNear(chain.hull().transform().position(), {0.0f, 1.0f, 0.4f}); // in front of the user
    }
}

TEST(TriggerHull, ColourSetOnTheShapeShowsOnTheHull) {
    Chain chain({true, false}, false);
    ASSERT_TRUE(chain.engine.failures().empty());
    SetColor(chain.levels[0]->GetComponent<Renderer>(), colors::kBlue);
    EXPECT_TRUE(ColorEquals(chain.hull().GetComponent<Renderer>()->material->color, colors::kBlue));
    // The hull keeps its own renderer; only the material is shared.
    EXPECT_EQ(chain.hull().GetComponent<TriggerHull>()->p_renderer.get(), chain.hull().GetComponent<Renderer>());
}

} // namespace
} // namespace sonotouch
