/*
 * Drives the trigger step of the scene's physics and checks which enter and leave events come out,
 * and in what order. Each test places colliders, calls Step, changes something and calls Step
 * again. Events describe the change since the previous step, so every Step call moves the
 * remembered state on and none can be added or dropped freely. A touching pair yields two events,
 * one for each side, written as short strings that name the receiver first.
 */
#include "platform/scene/Physics.h"

#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonotouch {
namespace {

using Events = std::vector<std::string>;

// One trigger cube at the origin and bone capsules that move in and out of it.
class TriggerTest : public ::testing::Test {
protected:
    // The cube is created before any bone, which puts it first wherever events follow creation
    // order. It is a trigger but not rigid, so by itself it pairs only with rigid colliders.
    TriggerTest() {
        GameObject& o = scene.CreateObject("cube");
        cube = &o.AddComponent<BoxCollider>();
        cube->isTrigger = true;
    }

    // Bones start rigid and are not triggers; tests that need another kind change the flags on the
    // returned collider before the first Step.
    CapsuleCollider& Bone(const char* name, glm::vec3 at) {
        GameObject& o = scene.CreateObject(name);
        o.transform().SetLocalPosition(at);
        auto& c = o.AddComponent<CapsuleCollider>();
        c.radius = 0.01f;
        c.height = 0.04f;
        c.rigidbody = true;
        return c;
    }

    static void Move(Collider& c, glm::vec3 at) { c.gameObject().transform().SetLocalPosition(at); }

    // "enter cube>a" reads: cube receives the enter of a.
    Events Step() {
        Events out;
        for (const TriggerEvent& e : scene.physics().StepTriggers()) {
            out.push_back(std::string(e.enter ? "enter " : "leave ") + e.self->gameObject().name() + ">" +
                          e.other->gameObject().name());
        }
        return out;
    }

    Scene scene;
    BoxCollider* cube = nullptr;
    const glm::vec3 kInside{0.2f, 0.0f, 0.0f};
    const glm::vec3 kOutside{2.0f, 0.0f, 0.0f};
};

TEST_F(TriggerTest, EnterAndLeaveOnceEach) {
    auto& a = Bone("a", kOutside);
    EXPECT_EQ(Step(), Events{});
    Move(a, kInside);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments.
    EXPECT_EQ(Step(), (Events{"enter cube>a", "enter a>cube"}));
    EXPECT_EQ(Step(), Events{});
    Move(a, {0.1f, 0.1f, 0.1f});
    EXPECT_EQ(Step(), Events{}) << "moving within";
    Move(a, kOutside);
    EXPECT_EQ(Step(), (Events{"leave cube>a", "leave a>cube"}));
    EXPECT_EQ(Step(), Events{});
}

TEST_F(TriggerTest, TouchingTheSurfaceCountsAsInside) {
    auto& a = Bone("a", {0.51f, 0, 0}); // capsule radius 0.01 reaches x = 0.5
    EXPECT_EQ(Step(), (Events{"enter cube>a", "enter a>cube"}));
    // At 0.52 the capsule reaches only x = 0.51, which leaves a gap of 0.01 to the cube's face at
    // 0.5.
    Move(a, {0.52f, 0, 0});
    EXPECT_EQ(Step(), (Events{"leave cube>a", "leave a>cube"}));
}

TEST_F(TriggerTest, LeavesComeFirstThenEntersInCreationOrder) {
    auto& a = Bone("a", kInside);
    auto& b = Bone("b", kOutside);
    auto& c = Bone("c", kOutside);
    auto& second = scene.CreateObject("cube2").AddComponent<SphereCollider>();
    second.isTrigger = true;
    second.gameObject().transform().SetLocalPosition({5, 0, 0});
    EXPECT_EQ(Step(), (Events{"enter cube>a", "enter a>cube"}));
    Move(a, kOutside);
    Move(c, kInside);
    Move(b, {5, 0, 0.1f}); // into the second trigger
    // Enters follow the creation order of the triggers, not of the bones: c enters before b
    // although b was created first, because cube is older than cube2.
    EXPECT_EQ(Step(), (Events{"leave cube>a", "leave a>cube", "enter cube>c", "enter c>cube", "enter cube2>b",
                              "enter b>cube2"}));
}

TEST_F(TriggerTest, InactiveOrDisabledWhileInsideLeaves) {
    struct Case {
        const char* name;
        // Each case switches one condition off and back on while the bone stays where it is, so
        // the events come from the flags alone. Ending with the pair inside again lets the next
        // case start from the same state.
        void (*off)(Collider& bone, Collider& cube);
        void (*on)(Collider& bone, Collider& cube);
    };
    const Case cases[] = {
        {"bone disabled", [](Collider& b, Collider&) { b.enabled = false; }, [](Collider& b, Collider&) { b.enabled = true; }},
        {"bone object inactive", [](Collider& b, Collider&) { b.gameObject().SetActive(false); },
         [](Collider& b, Collider&) { b.gameObject().SetActive(true); }},
        {"trigger disabled", [](Collider&, Collider& t) { t.enabled = false; }, [](Collider&, Collider& t) { t.enabled = true; }},
        {"no longer a trigger", [](Collider&, Collider& t) { t.isTrigger = false; },
         [](Collider&, Collider& t) { t.isTrigger = true; }},
        {"no longer rigid", [](Collider& b, Collider&) { b.rigidbody = false; }, [](Collider& b, Collider&) { b.rigidbody = true; }},
    };
    auto& a = Bone("a", kInside);
    ASSERT_EQ(Step().size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.off(a, *cube);
        EXPECT_EQ(Step(), (Events{"leave cube>a", "leave a>cube"}));
        // A second step while still switched off must stay silent: the leave is reported once.
        EXPECT_EQ(Step(), Events{});
        c.on(a, *cube);
        EXPECT_EQ(Step(), (Events{"enter cube>a", "enter a>cube"}));
    }
}

TEST_F(TriggerTest, OnlyTriggerWithRigidPairsCount) {
    Bone("rigid", kInside).rigidbody = true;
    Bone("plain", kInside).rigidbody = false;
    auto& otherTrigger = Bone("trigger", kInside);
    otherTrigger.rigidbody = false;
    otherTrigger.isTrigger = true;
    // A rigid collider on the cube's own object is part of the same body as the cube's
    // trigger, but it does meet the other trigger.
    auto& own = cube->gameObject().AddComponent<SphereCollider>();
    own.rigidbody = true;
    // Three pairs remain, with two events each. Names are those of the objects, so "cube" in the
    // last pair stands for the rigid sphere on the cube's object, not for its box trigger. The box
    // and "trigger" make no pair, since neither is rigid, and "plain" is neither rigid nor a
    // trigger.
    EXPECT_EQ(Step(), (Events{"enter cube>rigid", "enter rigid>cube", "enter trigger>rigid", "enter rigid>trigger",
                              "enter trigger>cube", "enter cube>trigger"}));
}

TEST_F(TriggerTest, TwoRigidTriggersMakeOnePair) {
    // Each collider is now both trigger and rigid, so the pair qualifies from either side. It
    // still has to be reported once, with the older collider as the first receiver.
    cube->rigidbody = true;
    auto& a = Bone("a", kInside);
    a.isTrigger = true;
    EXPECT_EQ(Step(), (Events{"enter cube>a", "enter a>cube"}));
}

} // namespace
} // namespace sonotouch
