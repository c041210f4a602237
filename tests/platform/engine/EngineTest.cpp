/*
 * Drives an Engine over small scenes and checks the order in which it calls behaviours. The probe
 * components append a line to a list owned by the test on each call they record, and the test
 * compares that list with the expected sequence. A test fills the scene first, then makes the
 * Engine, calls StartScene once and Frame for each step. The cases cover scene order, caught
 * exceptions, the hook after the trigger step, inactive and disabled objects, ScriptOrder, and
 * objects created while others start.
 */
#include "platform/engine/Engine.h"

#include "platform/base/Errors.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/ScriptOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonotouch {
namespace {

/// Records its calls; throws where told.
class Probe : public ComponentOf<Probe, Behaviour> {
public:
    static constexpr const char* kTypeName = "Probe";
    // Not owned, and used without a null check: it has to be set before the engine runs.
    std::vector<std::string>* calls = nullptr;
    bool throwInUpdate = false;
    void Start() override { calls->push_back(gameObject().name() + ".Start"); }
    void Update() override {
        // Recorded before the throw, so a failing call still shows in the list.
        calls->push_back(gameObject().name() + ".Update");
        if (throwInUpdate) throw IndexError("bone list: index 20 outside a list of 0");
    }
};

// Scene order walks the tree depth first: A1 was created after B but is A's child, so it runs
// before B. B throws in both frames, yet its Update is called again in the second, which shows
// that one failure neither stops the frame nor switches the component off.
TEST(EngineTest, RunsStartThenUpdatesInSceneOrderAndCatchesFailures) {
    Scene scene;
    std::vector<std::string> calls;
    GameObject& a = scene.CreateObject("A");
    GameObject& b = scene.CreateObject("B");
    GameObject& a1 = a.AddChild("A1");
    // Components are added in an order unlike the scene's, so the expected list can't come from
    // the order of adding.
    for (GameObject* o : {&b, &a1, &a}) o->AddComponent<Probe>().calls = &calls;
    b.GetComponent<Probe>()->throwInUpdate = true;

    Engine engine(scene);
    std::vector<std::string> reported;
    // Collects the hook's calls apart from failures(): the hook fires for the first throw, while
    // the stored record keeps counting.
    engine.onFirstFailure = [&](const ComponentFailure& f) { reported.push_back(f.cause); };
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    engine.Frame(1, 1.0f / 90, 1.0f / 90);

    const std::vector<std::string> expected = {"A.Start",  "A1.Start", "B.Start",  "A.Update", "A1.Update",
                                               "B.Update", "A.Update", "A1.Update", "B.Update"};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(engine.failures().size(), 1u);
    // One record for two throws: same object and entry point, counted twice, with the frame of the
    // first.
    EXPECT_EQ(engine.failures()[0].count, 2);
    EXPECT_EQ(engine.failures()[0].objectPath, "B");
    EXPECT_EQ(engine.failures()[0].entryPoint, "Update");
    EXPECT_EQ(engine.failures()[0].firstFrame, 0);
    EXPECT_EQ(reported.size(), 1u) << "a repeated failure is reported once";
}

/// Records the trigger enters it hears.
class EnterProbe : public ComponentOf<EnterProbe, Behaviour> {
public:
    static constexpr const char* kTypeName = "EnterProbe";
    std::vector<std::string>* calls = nullptr;
    // Names the other object, so the list tells which collider came in.
    void OnTriggerEnter(Collider& other) override { calls->push_back("enter " + other.gameObject().name()); }
    void Update() override { calls->push_back("Update"); }
};

// The run measures the hands between the trigger step and the components: the step's overlaps
// are there to read, and no component has heard of them yet.
TEST(EngineTest, AfterTriggerStepComesBeforeTriggerEventsAndUpdates) {
    Scene scene;
    std::vector<std::string> calls;
    GameObject& cube = scene.CreateObject("cube");
    cube.AddComponent<BoxCollider>().isTrigger = true;
    cube.AddComponent<EnterProbe>().calls = &calls;
    // The bone and the cube are both left at their default place, so they already overlap in the
    // first frame.
    auto& bone = scene.CreateObject("bone").AddComponent<CapsuleCollider>();
    bone.rigidbody = true;
    bone.radius = 0.01f;
    bone.height = 0.04f;
    Engine engine(scene);
    engine.afterTriggerStep = [&] {
        // Built anew on each call; a frame without overlaps leaves the bare "step:".
        std::string seen = "step:";
        scene.physics().ForEachOverlap([&](const Collider& trigger, const Collider& other) {
            seen += " " + trigger.gameObject().name() + "/" + other.gameObject().name();
        });
        calls.push_back(seen);
    };
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    // Moves the bone clear of the cube. The second step then finds no overlap and no enter
    // follows, so just the step and Update are recorded.
    bone.gameObject().transform().SetLocalPosition({5, 0, 0});
    engine.Frame(1, 1.0f / 90, 1.0f / 90);
    EXPECT_EQ(calls, (std::vector<std::string>{"step: cube/bone", "enter bone", "Update", "step:", "Update"}));
}

// The two switches differ: a disabled behaviour on an active object still gets Start but no
// Update, while an inactive object gets neither. Once A is activated, the next Frame gives it the
// missed Start and then its Update, in that order.
TEST(EngineTest, InactiveObjectsAndDisabledBehavioursDoNotRun) {
    Scene scene;
    std::vector<std::string> calls;
    GameObject& a = scene.CreateObject("A");
    a.AddComponent<Probe>().calls = &calls;
    GameObject& b = scene.CreateObject("B");
    b.AddComponent<Probe>().calls = &calls;
    b.GetComponent<Probe>()->enabled = false;
    a.SetActive(false);
    Engine engine(scene);
    engine.StartScene();
    engine.Frame(0, 0, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"B.Start"});
    a.SetActive(true);
    engine.Frame(1, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"B.Start", "A.Start", "A.Update"}));
}

/// Records "object.Type.entry point" for every call; three types to order.
class OrderProbe : public ComponentOf<OrderProbe, Behaviour> {
public:
    // This name, not the class name, is what the ScriptOrder lists below refer to.
    static constexpr const char* kTypeName = "Alpha";
    std::vector<std::string>* calls = nullptr;
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnTriggerEnter(Collider&) override { Note("Enter"); }

private:
    // Shared by the subclasses: TypeName() answers for the actual component, so a Beta that runs
    // this inherited code is recorded as "Beta".
    void Note(const char* entryPoint) {
        calls->push_back(gameObject().name() + "." + std::string(TypeName()) + "." + entryPoint);
    }
};
// Inherits the recording and differs just in its name, which is what the order goes by.
class Beta : public ComponentOf<Beta, OrderProbe> {
public:
    static constexpr const char* kTypeName = "Beta";
};
class Gamma : public ComponentOf<Gamma, OrderProbe> {
public:
    static constexpr const char* kTypeName = "Gamma";
};

// Named types move to the front or back in the order of their list, and the rest keep scene order
// between them. With Gamma and Alpha last, Y.Beta comes first as the one unnamed behaviour, then
// Z.Gamma, then X.Alpha and Y.Alpha, which share a type and so keep scene order. One object's
// components can thus be split up: Y's two no longer run side by side.
TEST(EngineTest, ScriptOrderPutsNamedTypesFirstOrLastForEveryEntryPoint) {
    struct Case {
        const char* name;
        // Two lists: the types that run first, then those that run last.
        ScriptOrder order;
        std::vector<std::string> updates; // one frame's Updates; Start and the trigger event follow the same order
    };
    // Scene order: X (Alpha), Y (Beta, Alpha), Z (Gamma).
    const Case cases[] = {
        {"no setting: scene order", {}, {"X.Alpha", "Y.Beta", "Y.Alpha", "Z.Gamma"}},
        {"one type last", {{}, {"Alpha"}}, {"Y.Beta", "Z.Gamma", "X.Alpha", "Y.Alpha"}},
        {"one type first", {{"Gamma"}, {}}, {"Z.Gamma", "X.Alpha", "Y.Beta", "Y.Alpha"}},
        {"first in list order", {{"Gamma", "Beta"}, {}}, {"Z.Gamma", "Y.Beta", "X.Alpha", "Y.Alpha"}},
        {"last in list order", {{}, {"Gamma", "Alpha"}}, {"Y.Beta", "Z.Gamma", "X.Alpha", "Y.Alpha"}},
        {"first and last", {{"Alpha"}, {"Beta"}}, {"X.Alpha", "Y.Alpha", "Z.Gamma", "Y.Beta"}},
        {"a type not in the scene changes nothing", {{"Delta"}, {"Omega"}}, {"X.Alpha", "Y.Beta", "Y.Alpha", "Z.Gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.scriptOrder = c.order;
        std::vector<std::string> calls;
        GameObject& x = scene.CreateObject("X");
        x.AddComponent<OrderProbe>().calls = &calls;
        GameObject& y = scene.CreateObject("Y");
        // Beta goes on before Alpha, which sets their scene order within Y.
        y.AddComponent<Beta>().calls = &calls;
        y.AddComponent<OrderProbe>().calls = &calls;
        scene.CreateObject("Z").AddComponent<Gamma>().calls = &calls;
        // A rigid capsule that enters a trigger on Y in frame 0: the event goes to Y's two behaviours.
        auto& trigger = y.AddComponent<BoxCollider>();
        trigger.isTrigger = true;
        GameObject& bone = scene.CreateObject("Bone");
        // Starts away from the trigger and is moved in after StartScene, so the enter falls in
        // frame 0, after the Starts and before the first Updates.
        bone.transform().SetLocalPosition({5, 0, 0});
        auto& capsule = bone.AddComponent<CapsuleCollider>();
        capsule.rigidbody = true;

        Engine engine(scene);
        engine.StartScene();
        bone.transform().SetLocalPosition({0, 0, 0});
        engine.Frame(0, 0.0f, 1.0f / 90);
        engine.Frame(1, 1.0f / 90, 1.0f / 90);

        std::vector<std::string> expected;
        for (const std::string& u : c.updates) expected.push_back(u + ".Start");
        for (const std::string& u : c.updates) {
            // Only Y carries the trigger, so the behaviours on X and Z hear nothing.
            if (u.starts_with("Y.")) expected.push_back(u + ".Enter");
        }
        // The capsule stays inside during the second frame, which adds Updates but no second
        // enter.
        for (int frame = 0; frame < 2; ++frame) {
            for (const std::string& u : c.updates) expected.push_back(u + ".Update");
        }
        EXPECT_EQ(calls, expected);
        EXPECT_TRUE(engine.failures().empty());
    }
}

/// Copies `original` in its Start, as the random shape field does.
class Maker : public ComponentOf<Maker, OrderProbe> {
public:
    static constexpr const char* kTypeName = "Maker";
    void Start() override {
        // Recorded before the copy is made, so Maker's line comes ahead of the copy's Start.
        OrderProbe::Start();
        scene().Instantiate(*original, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    }
    // Not owned; has to be set before StartScene, as Start dereferences it.
    GameObject* original = nullptr;
};

// The scene order is T, M, A. Maker is named last, so A starts first, then M, whose Start makes
// the copy, and the copy can only start after that. In the frame's Updates the copy, of type
// Alpha, runs ahead of Maker.
TEST(EngineTest, BehavioursMadeDuringStartJoinTheScriptOrder) {
    // The copies are made by a type that runs last; they start and run in their own type's place.
    Scene scene;
    scene.scriptOrder = {{}, {"Maker"}};
    std::vector<std::string> calls;
    GameObject& templates = scene.CreateObject("T");
    GameObject& original = templates.AddChild("Copy");
    original.AddComponent<OrderProbe>().calls = &calls;
    // Keeps the original from running, so no "Copy.Alpha" line appears. The copy isn't held back
    // by this and runs under the name "Copy(Clone)".
    templates.SetActive(false);
    auto& maker = scene.CreateObject("M").AddComponent<Maker>();
    maker.calls = &calls;
    maker.original = &original;
    scene.CreateObject("A").AddComponent<Beta>().calls = &calls;

    Engine engine(scene);
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    const std::vector<std::string> expected = {"A.Beta.Start",  "M.Maker.Start",       "Copy(Clone).Alpha.Start",
                                               "A.Beta.Update", "Copy(Clone).Alpha.Update", "M.Maker.Update"};
    EXPECT_EQ(calls, expected);
}

} // namespace
} // namespace sonotouch
