// What the scene keeps between frames (world segments of capsules, activity in the hierarchy,
// the last hand pose, untouched transforms) must follow every change that bears on it.
#include "platform/base/Errors.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandModel.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SphereCollider.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

using test::ExpectVecNear;

// Each case starts from the same p, r and s and asks whether one setter call leaves the
// transform's version alone. Callers can then use the version to tell whether anything really
// changed, so a false bump costs work and a missed one leaves stale results.
TEST(KeptTransform, SettingWhatItHoldsKeepsTheVersionAnythingElseBumpsIt) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    GameObject& child = parent.AddChild("C");
    Transform& t = child.transform();
    const glm::vec3 p(0.25f, 0.0f, -1.5f);
    const glm::quat r = glm::normalize(EulerDegrees({10, 20, 30}));
    const glm::vec3 s(1.0f, 2.0f, 0.5f);

    struct Case {
        const char* name;
        std::function<void(Transform&)> set;
        bool changes;
    };
    // The offset of 1e-6 is added to y, which is 0, so it is stored without being rounded away.
    // "one part of three" differs from s only in x (2 against 1), which shows that one changed
    // part is enough to count for SetLocal.
    const std::vector<Case> cases = {
        {"same position", [&](Transform& x) { x.SetLocalPosition(p); }, false},
        {"same rotation", [&](Transform& x) { x.SetLocalRotation(r); }, false},
        {"same scale", [&](Transform& x) { x.SetLocalScale(s); }, false},
        {"same everything", [&](Transform& x) { x.SetLocal(p, r, s); }, false},
        {"other position", [&](Transform& x) { x.SetLocalPosition(p + glm::vec3(0, 1e-6f, 0)); }, true},
        // Bit for bit: -0 and 0 compare equal yet may print differently downstream.
        {"negative zero", [&](Transform& x) { x.SetLocalPosition({p.x, -0.0f, p.z}); }, true},
        {"other rotation", [&](Transform& x) { x.SetLocalRotation(EulerDegrees({10, 20, 31})); }, true},
        {"other scale", [&](Transform& x) { x.SetLocalScale({1, 2, 0.25f}); }, true},
        {"one part of three", [&](Transform& x) { x.SetLocal(p, r, {2, 2, 0.5f}); }, true},
        {"world pose moved", [&](Transform& x) { x.SetPositionAndRotation({3, 0, 0}, r); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset can itself raise the version, because the case before may have left other
        // values. The version is therefore read after it, not before.
        t.SetLocal(p, r, s);
        const unsigned before = t.version();
        c.set(t);
        // Only a difference is asked for; by how much the version grows is left open.
        EXPECT_EQ(t.version() != before, c.changes);
    }
}

// Guards against a shortcut in the setter: finding the local value unchanged must not mark the
// world position as up to date when the parent has moved in between.
TEST(KeptTransform, AChildSetToItsOwnValuesStillFollowsItsMovedParent) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    GameObject& child = parent.AddChild("C");
    child.transform().SetLocalPosition({0, 0, 1});
    // Reading the position here makes the transform work out its world pose before the parent
    // moves, so there is an older answer that could wrongly be returned later.
    ExpectVecNear(child.transform().position(), {0, 0, 1});

    const unsigned before = child.transform().version();
    parent.transform().SetLocalPosition({5, 0, 0});
    EXPECT_NE(child.transform().version(), before) << "a parent's move reaches the subtree";
    child.transform().SetLocalPosition({0, 0, 1}); // unchanged: nothing to redo, yet the world moved
    ExpectVecNear(child.transform().position(), {5, 0, 1});
    // Setting the world position it already has must come back to the same local one: (5, 0, 1)
    // under a parent at (5, 0, 0) is (0, 0, 1).
    child.transform().SetPosition({5, 0, 1});
    ExpectVecNear(child.transform().localPosition(), {0, 0, 1});
}

// An object counts as active only when its own flag and those of its ancestors are on. The answers
// are read before each flag changes, so one kept from the earlier state would show up as a
// failure.
TEST(KeptActivity, FollowsEveryAncestorsFlag) {
    Scene scene;
    GameObject& a = scene.CreateObject("A");
    GameObject& b = a.AddChild("B");
    GameObject& c = b.AddChild("C");
    GameObject& other = scene.CreateObject("Other");
    EXPECT_TRUE(c.activeInHierarchy());
    EXPECT_TRUE(b.activeInHierarchy());

    a.SetActive(false);
    EXPECT_FALSE(c.activeInHierarchy()) << "the root went off after C's answer was kept";
    EXPECT_FALSE(b.activeInHierarchy());
    EXPECT_TRUE(other.activeInHierarchy());
    a.SetActive(false); // no change
    EXPECT_FALSE(c.activeInHierarchy());

    // Late's own flag is never touched in this test; its answers come from the chain A, B, C above
    // it. It is created while A is off, so its first answer has to be false.
    GameObject& late = c.AddChild("Late");
    EXPECT_FALSE(late.activeInHierarchy()) << "an object made under an inactive one";
    a.SetActive(true);
    EXPECT_TRUE(late.activeInHierarchy());
    EXPECT_TRUE(c.activeInHierarchy());

    // Switching off the middle of the chain affects what hangs below it (Late) but not what is
    // above it (B).
    c.SetActive(false);
    EXPECT_FALSE(late.activeInHierarchy());
    EXPECT_TRUE(b.activeInHierarchy());
    EXPECT_FALSE(c.activeSelf());
    c.SetActive(true);
    EXPECT_TRUE(late.activeInHierarchy());
}

// Compares without a tolerance: both sides are meant to come from the same arithmetic on the same
// inputs, so a difference in the last bit already means that one of them used other inputs.
void ExpectSameBounds(const Bounds& a, const Bounds& b) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.min[i], b.min[i]) << "min " << i;
        EXPECT_EQ(a.max[i], b.max[i]) << "max " << i;
    }
}

// Answers instead of reporting, so a test can demand that two bounds differ.
bool SameBounds(const Bounds& a, const Bounds& b) { return a.min == b.min && a.max == b.max; }

// A capsule under a parent, its bounds asked for (and kept) before each change.
class KeptCapsuleTest : public ::testing::Test {
protected:
    // Both levels are turned, so a change to either object goes through a real chain of rotations.
    // With the ends counted in the height, 0.6 at radius 0.1 leaves an inner segment 0.4 long.
    KeptCapsuleTest() {
        parent = &scene.CreateObject("Parent");
        parent->transform().SetLocal({0.1f, 0.2f, 0.3f}, EulerDegrees({0, 30, 0}), glm::vec3(1.0f));
        holder = &parent->AddChild("Holder");
        holder->transform().SetLocal({0.5f, 0.0f, 0.0f}, EulerDegrees({0, 0, 45}), glm::vec3(1.0f));
        capsule = &holder->AddComponent<CapsuleCollider>();
        capsule->radius = 0.1f;
        capsule->height = 0.6f;
    }

    // The same collider without anything kept, on the same object.
    Bounds Fresh() const {
        // The clone takes the present settings and sits on the same object, so its bounds are the
        // right answer for this moment. Each call leaves one more collider on the holder, which
        // does not disturb the queries made directly on `capsule`.
        auto copy = capsule->Clone();
        auto& fresh = static_cast<CapsuleCollider&>(holder->AddComponent(std::move(copy)));
        return fresh.WorldBounds();
    }

    Scene scene;
    GameObject* parent = nullptr;
    GameObject* holder = nullptr;
    CapsuleCollider* capsule = nullptr;
};

TEST_F(KeptCapsuleTest, BoundsFollowMovesScalesParentsAndSettings) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The changes pile up and are not undone: "parent scaled" acts on the parent already moved to
    // x = -1, and "height" applies to a capsule whose radius is already 0.2. A new case must still
    // alter the bounds from the state the earlier ones leave.
    const std::vector<Case> cases = {
        {"moved", [this] { holder->transform().SetLocalPosition({0.7f, 0.1f, 0.0f}); }},
        {"turned", [this] { holder->transform().SetLocalRotation(EulerDegrees({90, 0, 0})); }},
        {"scaled", [this] { holder->transform().SetLocalScale({1.0f, 3.0f, 1.0f}); }},
        {"parent moved", [this] { parent->transform().SetLocalPosition({-1.0f, 0.0f, 0.0f}); }},
        {"parent scaled", [this] { parent->transform().SetLocalScale({2.0f, 2.0f, 2.0f}); }},
        {"world pose set", [this] { holder->transform().SetPositionAndRotation({0, 1, 0}, EulerDegrees({0, 0, 10})); }},
        {"radius", [this] { capsule->radius = 0.2f; }},
        {"height", [this] { capsule->height = 1.0f; }},
        {"axis", [this] { capsule->direction = 0; }},
        {"center", [this] { capsule->center = {0.0f, 0.3f, 0.0f}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds before = capsule->WorldBounds();
        ExpectSameBounds(capsule->WorldBounds(), before); // asked twice: kept, unchanged
        c.change();
        const Bounds after = capsule->WorldBounds();
        // Without this check a change that happens to leave the bounds alone would pass even if
        // the collider ignored it.
        EXPECT_FALSE(SameBounds(after, before)) << "the change must move the bounds for the case to tell";
        // The kept answer must equal, to the bit, the one worked out from nothing.
        ExpectSameBounds(after, Fresh());
    }
}

// Margin and ClosestPoint must notice changes just as WorldBounds does, including a plain write to
// a public field, which calls no setter that could announce it.
TEST_F(KeptCapsuleTest, ShapeQueriesFollowTheChangeToo) {
    capsule->direction = 1;
    glm::vec3 a, b;
    float r = 0.0f;
    capsule->WorldSegment(a, b, r);
    EXPECT_FLOAT_EQ(capsule->Margin(), r);
    capsule->radius = 0.05f;
    EXPECT_FLOAT_EQ(capsule->Margin(), 0.05f);
    holder->transform().SetLocalScale(glm::vec3(2.0f));
    // The radius of 0.05 is doubled by the holder's scale of 2, and the parent's scale is 1, so
    // the margin is 0.1.
    EXPECT_FLOAT_EQ(capsule->Margin(), 0.1f);
    // Far away along x: the closest point lies on the capsule's surface nearest it.
    const glm::vec3 far = capsule->ClosestPoint({50, 0, 0});
    // The holder goes from x = 0.5 to -3 in its parent's frame. The parent is turned by 30 degrees
    // about y, so the world shift along x is about -3.5 * cos 30 = -3.03, and the closest point
    // has to follow.
    holder->transform().SetLocalPosition({-3, 0, 0});
    EXPECT_LT(capsule->ClosestPoint({50, 0, 0}).x, far.x);
}

// The kept bounds must not hide a bad setting. An axis of 3 makes HasShape false and WorldBounds
// throw, even though a good answer was worked out just before.
TEST_F(KeptCapsuleTest, AnAxisOutOfRangeAfterAKeptSegmentStillThrows) {
    const Bounds kept = capsule->WorldBounds();
    capsule->direction = 3;
    EXPECT_FALSE(capsule->HasShape());
    EXPECT_EQ(test::MessageOf<IndexError>([&] { capsule->WorldBounds(); }),
              "index error: CapsuleCollider.direction: axis 3 outside 0..2");
    // Back on axis 1 the bounds must equal the first ones exactly, so the failed query has left
    // nothing behind.
    capsule->direction = 1;
    ExpectSameBounds(capsule->WorldBounds(), kept);
}

TEST_F(KeptCapsuleTest, ACopyElsewhereHasItsOwnBounds) {
    // Asked for before copying, so the original has bounds to hand over by mistake when it is
    // cloned.
    const Bounds here = capsule->WorldBounds();
    GameObject& copy = scene.Instantiate(*holder, {4, 0, 0}, glm::quat(1, 0, 0, 0));
    const CapsuleCollider* copied = copy.GetComponent<CapsuleCollider>();
    ASSERT_NE(copied, nullptr);
    const Bounds there = copied->WorldBounds();
    // The copy stands upright at x = 4 with radius 0.1, so its box starts near 3.9, while the
    // original's ends near 0.76. Bounds carried over from the original would fail here.
    EXPECT_GT(there.min.x, here.max.x);
    ExpectVecNear(there.center(), {4, 0, 0});
    ExpectSameBounds(capsule->WorldBounds(), here);
}

// The box is checked like the capsule above, with Support added: the farthest point of the box in
// a given direction, which depends on the same pose and settings as the bounds.
TEST(KeptBox, BoundsAndSupportFollowMovesScalesParentsAndSettings) {
    Scene scene;
    GameObject& parent = scene.CreateObject("Parent");
    GameObject& holder = parent.AddChild("Holder");
    holder.transform().SetLocal({0.5f, 0.0f, 0.0f}, EulerDegrees({0, 0, 30}), glm::vec3(1.0f));
    auto& box = holder.AddComponent<BoxCollider>();
    box.size = {0.4f, 0.2f, 0.6f};
    const glm::vec3 along(0.3f, 0.9f, -0.2f);

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"moved", [&] { holder.transform().SetLocalPosition({0.7f, 0.1f, 0.0f}); }},
        {"turned", [&] { holder.transform().SetLocalRotation(EulerDegrees({90, 0, 0})); }},
        {"scaled", [&] { holder.transform().SetLocalScale({1.0f, 3.0f, 1.0f}); }},
        {"parent moved", [&] { parent.transform().SetLocalPosition({-1.0f, 0.0f, 0.0f}); }},
        {"parent turned", [&] { parent.transform().SetLocalRotation(EulerDegrees({0, 45, 0})); }},
        {"size", [&] { box.size = {1.0f, 0.2f, 0.6f}; }},
        {"center", [&] { box.center = {0.0f, 0.3f, 0.0f}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds before = box.WorldBounds();
        const glm::vec3 supportBefore = box.Support(along);
        c.change();
        // Cloned after the change, so it holds the new size and centre and has to work out its
        // answers from them. It stays on the holder, as in the capsule tests.
        auto& fresh = static_cast<BoxCollider&>(holder.AddComponent(box.Clone()));
        EXPECT_FALSE(SameBounds(box.WorldBounds(), before));
        ExpectSameBounds(box.WorldBounds(), fresh.WorldBounds());
        // The support point has to differ from the earlier one and then match the fresh box
        // exactly; the first check alone would accept a wrong new point.
        EXPECT_NE(box.Support(along), supportBefore);
        EXPECT_EQ(box.Support(along), fresh.Support(along));
    }
    GameObject& copy = scene.Instantiate(holder, {4, 0, 0}, glm::quat(1, 0, 0, 0));
    // A box is symmetric about its centre, so the middle of its world bounds is the transformed
    // centre however it is turned. By now the centre setting is (0, 0.3, 0), not the origin.
    ExpectVecNear(copy.GetComponent<BoxCollider>()->WorldBounds().center(), copy.transform().TransformPoint(box.center));
}

// A bone resting against a trigger cube; changes that do not move it still decide contact.
TEST(KeptTriggers, ResizingMovingItsParentOrDeactivatingAStillBoneLeavesAndEnters) {
    Scene scene;
    auto& cube = scene.CreateObject("cube").AddComponent<BoxCollider>();
    cube.isTrigger = true;
    GameObject& arm = scene.CreateObject("arm");
    GameObject& bone = arm.AddChild("bone");
    bone.transform().SetLocalPosition({0.55f, 0.0f, 0.0f});
    auto& capsule = bone.AddComponent<CapsuleCollider>();
    capsule.radius = 0.06f; // reaches x = 0.49, inside the cube's face at 0.5
    capsule.height = 0.2f;
    capsule.rigidbody = true;

    // Runs one trigger step and keeps only the events reported with the cube as `self`, in the
    // order they came. An event reported from the capsule's side would otherwise appear as an
    // extra entry.
    auto step = [&] {
        std::vector<std::string> out;
        for (const TriggerEvent& e : scene.physics().StepTriggers()) {
            if (e.self == &cube) out.push_back(e.enter ? "enter" : "leave");
        }
        return out;
    };
    using Events = std::vector<std::string>;
    EXPECT_EQ(step(), Events{"enter"});
    // Contact that merely goes on produces no event; only a change of state does.
    EXPECT_EQ(step(), Events{});
    capsule.radius = 0.04f; // now ends at 0.51
    EXPECT_EQ(step(), Events{"leave"});
    capsule.radius = 0.06f;
    EXPECT_EQ(step(), Events{"enter"});
    // The bone's own local position stays at 0.55, but in the world it is now at 0.65 and reaches
    // down only to 0.59, clear of the face at 0.5.
    arm.transform().SetLocalPosition({0.1f, 0.0f, 0.0f}); // the parent carries it away
    EXPECT_EQ(step(), Events{"leave"});
    arm.transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(step(), Events{"enter"});
    // Nothing moves here. Contact ends because an ancestor was switched off, and must begin again
    // when it is switched on.
    arm.SetActive(false);
    EXPECT_EQ(step(), Events{"leave"});
    arm.SetActive(true);
    EXPECT_EQ(step(), Events{"enter"});
    arm.transform().SetLocalScale({0.5f, 0.5f, 0.5f}); // bone at 0.275: deeper inside
    EXPECT_EQ(step(), Events{});
    capsule.direction = 0; // lies along x now, still inside
    EXPECT_EQ(step(), Events{});
    // Lying along x at half scale the capsule is 0.1 long, so its near end is at 0.95, well clear
    // of the cube.
    bone.transform().SetLocalPosition({2.0f, 0.0f, 0.0f}); // at 1.0 in the world, scaled
    EXPECT_EQ(step(), Events{"leave"});
}

// A tracked hand given the same pose again, after something else changed.
class KeptPoseTest : public ::testing::Test {
protected:
    // Applies the pose once, so that each later call with `pose` in the tests is a repeat of one
    // the skeleton has already seen.
    KeptPoseTest() {
        anchor = &scene.CreateObject("Anchor");
        hand = &anchor->AddChild("Hand");
        skeleton = &hand->AddComponent<HandSkeleton>();
        pose.bones = PlaceHand(0, {0.1f, 1.0f, 0.3f}, {10, 20, 0}, 0.3f);
        skeleton->ApplyPose(pose);
    }

    // Finds the capsule by place: the children of "Capsules" are taken to stand in bone order. The
    // index is not checked, so `bone` must be from 0 to kBoneCount - 1.
    CapsuleCollider& Capsule(int bone) const {
        for (const auto& c : hand->children()) {
            if (c->name() == "Capsules") return *c->children()[static_cast<std::size_t>(bone)]->GetComponent<CapsuleCollider>();
        }
        throw std::logic_error("no capsules");
    }

    // Compares the skeleton with `pose` in world space: joints at the pose's points, and each
    // capsule centred on its bone segment and enabled. The wanted height includes both round ends,
    // so a segment of 0.03 with radius 0.01 needs 0.05.
    void ExpectPosed() const {
        for (int i = 0; i < kBoneCount; ++i) {
            SCOPED_TRACE(i);
            const auto k = static_cast<std::size_t>(i);
            ExpectVecNear(skeleton->bones()[k].transform->position(), pose.bones[k], 1e-5f);
            const BoneSegment s = CapsuleSegment(pose.bones, i);
            ExpectVecNear(Capsule(i).transform().position(), 0.5f * (s.start + s.end), 1e-5f);
            // Uses the capsule's present radius. After the "a radius changed" case the height must
            // therefore be fitted to 0.02 rather than the old radius put back.
            EXPECT_NEAR(Capsule(i).height, glm::length(s.end - s.start) + 2.0f * Capsule(i).radius, 1e-6f);
            EXPECT_TRUE(Capsule(i).enabled);
        }
    }

    Scene scene;
    GameObject* anchor = nullptr;
    GameObject* hand = nullptr;
    HandSkeleton* skeleton = nullptr;
    HandPose pose;
};

// Repeating a pose may skip work only while nothing else has been disturbed. The changes remain in
// force from case to case, so once the anchor has moved, the world positions can match only if new
// local ones are worked out.
TEST_F(KeptPoseTest, TheSamePoseAgainPutsBackWhatElseMoved) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}},
        {"a capsule moved", [this] { Capsule(20).transform().SetPosition({3, 3, 3}); }},
        {"a bone moved", [this] { skeleton->bones()[5].transform->SetLocalPosition({1, 0, 0}); }},
        {"the hand's parent moved", [this] { anchor->transform().SetLocalPosition({0, -2, 0}); }},
        {"the hand turned", [this] { hand->transform().SetLocalRotation(EulerDegrees({0, 90, 0})); }},
        {"a radius changed", [this] { Capsule(7).radius = 0.02f; }},
        {"a capsule disabled", [this] { Capsule(3).enabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        skeleton->ApplyPose(pose);
        ExpectPosed();
    }
}

// Losing the hand drops the bone count to 0 and disables the capsules. The pose that follows has
// the same points as the last good one, so comparing points alone would wrongly conclude that
// there is nothing to do.
TEST_F(KeptPoseTest, LostAndFoundAgainInTheSamePlaceReportsTheBones) {
    HandPose lost = pose;
    lost.initialised = false;
    skeleton->ApplyPose(lost);
    EXPECT_EQ(skeleton->boneCount(), 0);
    EXPECT_FALSE(Capsule(0).enabled);
    skeleton->ApplyPose(pose);
    EXPECT_EQ(skeleton->boneCount(), kBoneCount);
    ExpectPosed();
}

TEST(KeptSphere, FollowsEveryChangeOfPoseAndSettings) {
    Scene scene;
    GameObject& parent = scene.CreateObject("P");
    GameObject& o = parent.AddChild("Ball");
    auto& ball = o.AddComponent<SphereCollider>();
    const glm::vec3 far(10, 0, 0);
    struct Case {
        const char* name;
        std::function<void()> change;
        glm::vec3 closest; // to `far`, after the change
    };
    // Each expected x builds on the cases before it. After the parent's move it is 2 + 1 + 0.5 =
    // 3.5; scaling the parent by 2 gives 2 + 2 + 1 = 5; radius 1 gives 4 + 2 = 6; centre 0.5 adds
    // 1 more, making 7.
    const std::vector<Case> cases = {
        {"as made", [] {}, {0.5f, 0, 0}},
        {"own move", [&] { o.transform().SetLocalPosition({1, 0, 0}); }, {1.5f, 0, 0}},
        {"parent moved", [&] { parent.transform().SetLocalPosition({2, 0, 0}); }, {3.5f, 0, 0}},
        {"parent scaled", [&] { parent.transform().SetLocalScale(glm::vec3(2)); }, {5, 0, 0}},
        {"radius", [&] { ball.radius = 1.0f; }, {6, 0, 0}},
        {"centre", [&] { ball.center = {0.5f, 0, 0}; }, {7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ExpectVecNear(ball.ClosestPoint(far), c.closest);
        ExpectVecNear(ball.ClosestPoint(far), c.closest); // asked again: the kept sphere
    }
    // A copy starts without the original's sphere.
    GameObject& copy = scene.Instantiate(o, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    // The copy sits at the origin with scale 1, so centre 0.5 plus radius 1 gives 1.5. The
    // original's answer was 7.
    ExpectVecNear(copy.GetComponent<SphereCollider>()->ClosestPoint(far), {1.5f, 0, 0});
}

} // namespace
} // namespace sonotouch
