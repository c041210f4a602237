/*
 * Checks the scene (lookup, transforms, copies, primitives), the random generator and time
 * parsing, and then the order in which the engine runs behaviours. The engine tests put probe
 * behaviours on objects; the probes of a test append a line per call to one vector owned by that
 * test, which is compared with the expected sequence. A probe writes through its `calls` pointer
 * without a check, so the pointer has to be set before the engine starts the scene. StartScene
 * comes first and runs the Starts, then each Frame does the trigger step, the trigger events and
 * the updates.
 */
#include "platform/Engine.h"
#include "platform/base/Errors.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/TextLabel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace sonotouch {
namespace {

using test::ExpectVecNear;

// Two objects are named Hand under different parents, so a plain name has to pick one by scene
// order while a path names one exactly.
TEST(SceneGraph, FindsByNameAndByPath) {
    Scene scene;
    GameObject& rig = scene.CreateObject("Rig");
    GameObject& left = rig.AddChild("Hand");
    GameObject& other = scene.CreateObject("Other");
    GameObject& right = other.AddChild("Hand");

    EXPECT_EQ(scene.Find("Hand"), &left) << "first in scene order";
    EXPECT_EQ(scene.Find("Other/Hand"), &right);
    // A leading slash is accepted and leads to the same object as the path without it.
    EXPECT_EQ(scene.Find("/Rig/Hand"), &left);
    EXPECT_EQ(scene.Find("Rig/Missing"), nullptr);
    EXPECT_EQ(scene.Find("Nothing"), nullptr);

    // Only the parent is switched off. Hand itself is untouched, so finding the other Hand shows
    // that activity is taken from the whole chain of parents.
    rig.SetActive(false);
    EXPECT_EQ(scene.Find("Hand"), &right) << "inactive subtrees are not found by name";
    EXPECT_EQ(scene.Find("Rig/Hand"), nullptr);
    EXPECT_EQ(scene.FindPath("Rig/Hand"), &left) << "FindPath sees inactive objects";
    EXPECT_EQ(left.Path(), "Rig/Hand");
}

// IsChildOf looks up through any number of levels and counts a transform as a child of itself.
// childCount takes in direct children alone: A has 1, although C also lies below it.
TEST(SceneGraph, SubtreeTestAndChildren) {
    Scene scene;
    GameObject& a = scene.CreateObject("A");
    GameObject& b = a.AddChild("B");
    GameObject& c = b.AddChild("C");
    GameObject& d = scene.CreateObject("D");
    EXPECT_TRUE(c.transform().IsChildOf(a.transform()));
    EXPECT_TRUE(a.transform().IsChildOf(a.transform()));
    EXPECT_FALSE(a.transform().IsChildOf(c.transform()));
    EXPECT_FALSE(c.transform().IsChildOf(d.transform()));
    EXPECT_EQ(a.transform().childCount(), 1);
    EXPECT_EQ(&a.transform().GetChild(0), &b.transform());
    // A has one child, so 1 is the first index past the end; both ends of the range throw instead
    // of returning a wrong child.
    EXPECT_THROW(a.transform().GetChild(1), IndexError);
    EXPECT_THROW(a.transform().GetChild(-1), IndexError);
}

TEST(SceneGraph, WorldTransformsComposeAndFollowParents) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    parent.transform().SetLocal({1, 2, 3}, EulerDegrees({0, 90, 0}), {2, 2, 2});
    GameObject& child = parent.AddChild("C");
    child.transform().SetLocalPosition({0, 0, 1});

    // Parent turned 90 degrees about y maps local +z to world +x, scaled by 2.
    ExpectVecNear(child.transform().position(), {3, 2, 3});
    // Scale comes first, then rotation, then position: (0, 0, 1) becomes (0, 0, 2), turns to (2,
    // 0, 0) and moves by (1, 2, 3) to (3, 2, 3). The inverse takes the same steps backwards.
    ExpectVecNear(parent.transform().TransformPoint({0, 0, 1}), {3, 2, 3});
    ExpectVecNear(parent.transform().InverseTransformPoint({3, 2, 3}), {0, 0, 1});

    parent.transform().SetLocalPosition({0, 0, 0});
    ExpectVecNear(child.transform().position(), {2, 0, 0}); // the child follows its moved parent

    // The setter takes a world position and has to store a local one. Undoing the parent's quarter
    // turn takes (5, 5, 5) to (-5, 5, 5), and halving for the scale of 2 leaves (-2.5, 2.5, 2.5).
    child.transform().SetPosition({5, 5, 5});
    ExpectVecNear(child.transform().position(), {5, 5, 5});
    const glm::quat world = EulerDegrees({10, 20, 30});
    child.transform().SetRotation(world);
    // q and -q are the same rotation, so the dot product may come out near 1 or near -1; its
    // absolute value accepts both.
    EXPECT_NEAR(std::abs(glm::dot(child.transform().rotation(), world)), 1.0f, 1e-5f);

    // A position read after the parent turned leaves the world rotation to follow it too.
    const glm::quat local = child.transform().localRotation();
    parent.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The parent is now unturned and at the origin, so its scale of 2 is all that is left between
    // local and world position.
    ExpectVecNear(child.transform().position(), 2.0f * child.transform().localPosition());
    EXPECT_NEAR(std::abs(glm::dot(child.transform().rotation(), local)), 1.0f, 1e-5f);
}

// The rotations are compared rather than the angles, because different angle triples can describe
// the same rotation and the conversion back need not return the triple it was given.
TEST(SceneGraph, EulerAnglesRoundTrip) {
    struct Case {
        const char* name;
        glm::vec3 degrees;
    };
    const Case cases[] = {{"zero", {0, 0, 0}}, {"x", {30, 0, 0}}, {"y", {0, -45, 0}}, {"z", {0, 0, 60}},
                          {"all", {20, 30, 40}}, {"negative", {-10, 170, -80}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::quat q = EulerDegrees(c.degrees);
        const glm::quat back = EulerDegrees(ToEulerDegrees(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f);
    }
    // z first, then x, then y: a point on +y turned 90 about z lands on -x, then y turns it to +z.
    ExpectVecNear(EulerDegrees({0, 90, 90}) * glm::vec3(0, 1, 0), {0, 0, 1});
}

// The three scale factors differ and the rotation turns about all three axes, so undoing the steps
// in the wrong order would give another point.
TEST(SceneGraph, InverseTrsPointUndoesTrs) {
    const glm::vec3 pos(0.3f, 1.1f, -0.4f);
    const glm::quat rot = EulerDegrees({15, -40, 70});
    const glm::vec3 scale(0.5f, 2.0f, 1.5f);
    const glm::vec3 p(0.1f, -0.2f, 0.7f);
    ExpectVecNear(InverseTrsPoint(pos, rot, scale, TransformPoint(Trs(pos, rot, scale), p)), p);
    // A zero scale axis collapses to 0 instead of dividing by zero.
    const glm::vec3 q = InverseTrsPoint({0, 0, 0}, glm::quat(1, 0, 0, 0), {0, 1, 1}, {3, 4, 5});
    ExpectVecNear(q, {0, 4, 5});
}

// The copy must own what it can change: its material is a different object with an equal colour,
// and its child comes with its component's text. The pose given to Instantiate replaces the
// template's.
TEST(SceneGraph, InstantiateCopiesComponentsAndChildren) {
    Scene scene;
    GameObject& original = scene.CreateObject("Template");
    // The renderer already holds a material when it is added, and this colours that one in place.
    // The next test assigns a material from outside instead.
    original.AddComponent<Renderer>().material->color = {0, 1, 0, 1};
    original.AddChild("Part").AddComponent<TextLabel>().text = "hello";

    GameObject& copy = scene.Instantiate(original, {1, 2, 3}, EulerDegrees({0, 90, 0}));
    EXPECT_EQ(copy.name(), "Template(Clone)");
    ExpectVecNear(copy.transform().position(), {1, 2, 3});
    ASSERT_NE(copy.GetComponent<Renderer>(), nullptr);
    const auto& copied = copy.GetComponent<Renderer>()->material;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original.GetComponent<Renderer>()->material) << "a copy's colour changes stay on the copy";
    EXPECT_EQ(copied->color, glm::vec4(0, 1, 0, 1));
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.children()[0]->GetComponent<TextLabel>()->text, "hello");
    EXPECT_GT(copy.id(), original.id());
}

// The pointers themselves are compared: an equal copy of the material would not do, since a later
// change to the shared one would then miss the new object.
TEST(SceneGraph, ACopyKeepsASharedMaterialShared) {
    Scene scene;
    auto shared = std::make_shared<Material>(Material{"Shape", {1, 0, 0, 1}});
    GameObject& original = scene.CreateObject("Template");
    original.AddComponent<Renderer>().material = shared;
    GameObject& copy = scene.Instantiate(original, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(copy.GetComponent<Renderer>()->material, shared) << "as every renderer naming it";
}

TEST(SceneGraph, PrimitivesComeWithMeshRendererAndMatchingCollider) {
    struct Case {
        PrimitiveType type;
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        bool (*hasCollider)(const GameObject&);
    };
    const Case cases[] = {
        {PrimitiveType::Cube, "cube", [](const GameObject& o) { return o.GetComponent<BoxCollider>() != nullptr; }},
        {PrimitiveType::Sphere, "sphere", [](const GameObject& o) { return o.GetComponent<SphereCollider>() != nullptr; }},
        {PrimitiveType::Capsule, "capsule", [](const GameObject& o) { return o.GetComponent<CapsuleCollider>() != nullptr; }},
        {PrimitiveType::Cylinder, "cylinder",
         [](const GameObject& o) { return o.GetComponent<MeshCollider>() != nullptr && o.GetComponent<MeshCollider>()->convex; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& o = scene.CreatePrimitive(c.type);
        EXPECT_EQ(o.name(), c.name);
        ASSERT_NE(o.GetComponent<MeshFilter>(), nullptr);
        ASSERT_NE(o.GetComponent<MeshFilter>()->sharedMesh, nullptr);
        EXPECT_GT(o.GetComponent<MeshFilter>()->sharedMesh->triangleCount(), 0u);
        EXPECT_NE(o.GetComponent<Renderer>(), nullptr);
        EXPECT_TRUE(c.hasCollider(o));
        // The collider fits the mesh: a point just inside the mesh bounds' top is inside.
        const Bounds b = o.GetComponent<MeshFilter>()->sharedMesh->bounds();
        // This lies inside only for a mesh that reaches both above and below its origin. With a
        // top at 0.5, the point would be at 0.45. ClosestPoint returns a point inside the collider
        // unchanged.
        const glm::vec3 inside(0.0f, b.max.y * 0.9f, 0.0f);
        ExpectVecNear(o.GetComponent<Collider>()->ClosestPoint(inside), inside);
        const glm::vec3 above(0.0f, b.max.y + 1.0f, 0.0f);
        // A point one unit above must come down onto the top. The tolerance leaves room for a
        // collider whose surface does not match the mesh's bounds exactly.
        EXPECT_NEAR(o.GetComponent<Collider>()->ClosestPoint(above).y, b.max.y, 0.02f);
    }
}

// a and b share a seed and must agree on each float drawn; c has another seed and has to differ
// from a at least once in 1000 draws.
TEST(SceneGraph, RandomIsSeededAndInRange) {
    Random a(7);
    Random b(7);
    Random c(8);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const float x = a.Range(0.15f, 0.3f);
        EXPECT_EQ(x, b.Range(0.15f, 0.3f));
        EXPECT_GE(x, 0.15f);
        EXPECT_LE(x, 0.3f);
        differs |= x != c.Range(0.15f, 0.3f);
        const int k = a.Range(0, 4);
        // These results are dropped. The draws keep the three generators in step: without them,
        // the next float from b would come from an earlier place in the sequence than the one from
        // a.
        b.Range(0, 4);
        c.Range(0, 4);
        EXPECT_GE(k, 0);
        // The integer range leaves out its maximum, so Range(0, 4) gives 0 to 3, while the float
        // check above also admits the upper bound.
        EXPECT_LT(k, 4);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.Range(5, 5), 5) << "an empty integer range gives its minimum";
}

// The fraction is read as milliseconds, so .089 is 89, and it is written back padded to three
// digits. A time without a fraction has 0 milliseconds.
TEST(SceneGraph, LocalTimeParses) {
    const LocalDateTime d = LocalDateTime::Parse("2026-03-04T05:06:07.089", "--now");
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.millisecond, 89);
    EXPECT_EQ(d.ToString(), "2026-03-04T05:06:07.089");
    EXPECT_EQ(LocalDateTime::Parse("2026-03-04T05:06:07", "x").millisecond, 0);
    // In turn: nothing at all, a month past 12, a space in place of the T, and a fraction with a
    // letter in it.
    for (const char* bad : {"", "2026-13-01T00:00:00", "2026-03-04 05:06:07", "2026-03-04T05:06:07.5x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(LocalDateTime::Parse(bad, "--now"), InputError);
    }
}

/// Records its calls; throws where told.
class Probe : public ComponentOf<Probe, Behaviour> {
public:
    static constexpr const char* kTypeName = "Probe";
    std::vector<std::string>* calls = nullptr;
    bool throwInUpdate = false;
    void Start() override { calls->push_back(gameObject().name() + ".Start"); }
    void Update() override {
        // Noted before the throw, so a failing Update still shows up in the list of calls.
        calls->push_back(gameObject().name() + ".Update");
        if (throwInUpdate) throw IndexError("bone list: index 20 outside a list of 0");
    }
};

// Scene order is a parent, then its children, then the next root: A, A1, B. B throws in both
// frames and is still called in the second, so a failure neither stops the frame nor switches the
// behaviour off.
TEST(EngineTest, RunsStartThenUpdatesInSceneOrderAndCatchesFailures) {
    Scene scene;
    std::vector<std::string> calls;
    GameObject& a = scene.CreateObject("A");
    GameObject& b = scene.CreateObject("B");
    GameObject& a1 = a.AddChild("A1");
    // Added in the order B, A1, A, so that running them in the order of adding would fail the
    // test.
    for (GameObject* o : {&b, &a1, &a}) o->AddComponent<Probe>().calls = &calls;
    b.GetComponent<Probe>()->throwInUpdate = true;

    Engine engine(scene);
    std::vector<std::string> reported;
    engine.onFirstFailure = [&](const ComponentFailure& f) { reported.push_back(f.cause); };
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    engine.Frame(1, 1.0f / 90, 1.0f / 90);

    const std::vector<std::string> expected = {"A.Start",  "A1.Start", "B.Start",  "A.Update", "A1.Update",
                                               "B.Update", "A.Update", "A1.Update", "B.Update"};
    EXPECT_EQ(calls, expected);
    // Both throws come from the same object and entry point, so they share one record: its count
    // rises to 2 and its first frame stays 0.
    ASSERT_EQ(engine.failures().size(), 1u);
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
    // The bone and the cube both start at the origin, so the capsule overlaps the box trigger from
    // frame 0 on.
    auto& bone = scene.CreateObject("bone").AddComponent<CapsuleCollider>();
    bone.rigidbody = true;
    bone.radius = 0.01f;
    bone.height = 0.04f;
    Engine engine(scene);
    // Writes the whole step as one entry, trigger first and the other collider second. A step
    // without overlaps leaves just "step:", which frame 1 expects.
    engine.afterTriggerStep = [&] {
        std::string seen = "step:";
        scene.physics().ForEachOverlap([&](const Collider& trigger, const Collider& other) {
            seen += " " + trigger.gameObject().name() + "/" + other.gameObject().name();
        });
        calls.push_back(seen);
    };
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    // Five units away the capsule is clear of the box, so frame 1 has no overlap to list and no
    // enter event to send.
    bone.gameObject().transform().SetLocalPosition({5, 0, 0});
    engine.Frame(1, 1.0f / 90, 1.0f / 90);
    EXPECT_EQ(calls, (std::vector<std::string>{"step: cube/bone", "enter bone", "Update", "step:", "Update"}));
}

// The two ways of switching off differ: a disabled behaviour on an active object still gets its
// Start but no Update, whereas an inactive object's behaviour gets neither.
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
    // A missed StartScene, so its Start is made up for in the first frame that finds it active,
    // ahead of its Update. B is not started a second time.
    a.SetActive(true);
    engine.Frame(1, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"B.Start", "A.Start", "A.Update"}));
}

/// Records "object.Type.entry point" for every call; three types to order.
class OrderProbe : public ComponentOf<OrderProbe, Behaviour> {
public:
    // Script order goes by this name and not by the class name, so the lists below say Alpha for
    // an OrderProbe.
    static constexpr const char* kTypeName = "Alpha";
    std::vector<std::string>* calls = nullptr;
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnTriggerEnter(Collider&) override { Note("Enter"); }

private:
    void Note(const char* entryPoint) {
        // TypeName() gives the name of the object's actual type, so Beta and Gamma log under their
        // own names through this inherited method.
        calls->push_back(gameObject().name() + "." + std::string(TypeName()) + "." + entryPoint);
    }
};
// Inherits the logging entry points and changes the name alone. A script order that lists Alpha
// does not move it, although it derives from OrderProbe.
class Beta : public ComponentOf<Beta, OrderProbe> {
public:
    static constexpr const char* kTypeName = "Beta";
};
class Gamma : public ComponentOf<Gamma, OrderProbe> {
public:
    static constexpr const char* kTypeName = "Gamma";
};

// The order has three groups: types in the first list, in list order; unlisted types, in scene
// order; types in the last list, in list order. With Gamma and Alpha last, Y.Beta is the one
// unlisted behaviour and leads, then come Z.Gamma, X.Alpha and Y.Alpha.
TEST(EngineTest, ScriptOrderPutsNamedTypesFirstOrLastForEveryEntryPoint) {
    struct Case {
        const char* name;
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
        y.AddComponent<Beta>().calls = &calls;
        y.AddComponent<OrderProbe>().calls = &calls;
        scene.CreateObject("Z").AddComponent<Gamma>().calls = &calls;
        // A rigid capsule that enters a trigger on Y in frame 0: the event goes to Y's two behaviours.
        auto& trigger = y.AddComponent<BoxCollider>();
        trigger.isTrigger = true;
        GameObject& bone = scene.CreateObject("Bone");
        bone.transform().SetLocalPosition({5, 0, 0});
        auto& capsule = bone.AddComponent<CapsuleCollider>();
        capsule.rigidbody = true;

        Engine engine(scene);
        engine.StartScene();
        // Moved in after StartScene and before the first frame, so the enter event falls between
        // the Starts and the first Updates.
        bone.transform().SetLocalPosition({0, 0, 0});
        engine.Frame(0, 0.0f, 1.0f / 90);
        engine.Frame(1, 1.0f / 90, 1.0f / 90);

        // Built from the case's one order: a Start for each behaviour, then the enter events, then
        // two rounds of Updates. The capsule stays inside during frame 1, so no second enter is
        // expected.
        std::vector<std::string> expected;
        for (const std::string& u : c.updates) expected.push_back(u + ".Start");
        for (const std::string& u : c.updates) {
            // The trigger sits on Y, so the behaviours of X and Z hear nothing of it.
            if (u.starts_with("Y.")) expected.push_back(u + ".Enter");
        }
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
        // Logged before the copy is made, so the Maker's Start stands ahead of the Start of what
        // it creates.
        OrderProbe::Start();
        scene().Instantiate(*original, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    }
    // Has to be set before the scene starts, as Start dereferences it without a check.
    GameObject* original = nullptr;
};

TEST(EngineTest, BehavioursMadeDuringStartJoinTheScriptOrder) {
    // The copies are made by a type that runs last; they start and run in their own type's place.
    Scene scene;
    scene.scriptOrder = {{}, {"Maker"}};
    std::vector<std::string> calls;
    GameObject& templates = scene.CreateObject("T");
    GameObject& original = templates.AddChild("Copy");
    // The copy takes this pointer over with the component, which is how its calls reach the same
    // list.
    original.AddComponent<OrderProbe>().calls = &calls;
    // The inactive parent keeps the original from running, so the Alpha entries in the list come
    // from the copy alone.
    templates.SetActive(false);
    auto& maker = scene.CreateObject("M").AddComponent<Maker>();
    maker.calls = &calls;
    maker.original = &original;
    scene.CreateObject("A").AddComponent<Beta>().calls = &calls;

    Engine engine(scene);
    engine.StartScene();
    engine.Frame(0, 0.0f, 1.0f / 90);
    // The copy cannot start before the Maker has made it, so its Start comes last. From the first
    // frame on it is an ordinary unlisted type and updates after A, ahead of the Maker.
    const std::vector<std::string> expected = {"A.Beta.Start",  "M.Maker.Start",       "Copy(Clone).Alpha.Start",
                                               "A.Beta.Update", "Copy(Clone).Alpha.Update", "M.Maker.Update"};
    EXPECT_EQ(calls, expected);
}

} // namespace
} // namespace sonotouch
