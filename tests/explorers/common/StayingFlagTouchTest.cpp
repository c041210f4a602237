/*
 * Checks a touch piece that keeps one flag per bone for each hand, one tone per hand and one
 * colour for the shape. An enter sets the bone's flag, starts the hand's tone if it is silent and
 * paints the hand's colour. A leave clears the flag; when the hand's last one goes while its tone
 * plays, the tone stops and the colour depends on whether the other tone is playing. The piece is
 * built anew for each call, so what carries over lives in the fixture's flags, sources and
 * renderer.
 */
#include "explorers/common/StayingFlagTouch.h"

#include "core/Colors.h"
#include "explorers/ExplorerFixture.h"

namespace sonotouch {
namespace {

/// The staying-flag touch seen from one hand, so that a left/right mix-up shows on either side.
class StayingFlagTouchTest : public testing::ExplorerFixture, public ::testing::WithParamInterface<HandSide> {
protected:
    // No hand rig is built: contacts reach the piece as plain numbers, so no skeleton is needed.
    void SetUp() override {
        GameObject& shape = scene.CreateObject("Shape");
        renderer = &shape.AddComponent<Renderer>();
        renderer->material->color = kScene;
        sources[kLeft] = &AddSource("Left");
        sources[kRight] = &AddSource("Right");
        // The lists need their full length before the first contact, because a bone number beyond
        // the end is an error.
        flags[kLeft].assign(kBoneCount, 0.0f);
        flags[kRight].assign(kBoneCount, 0.0f);
        sourceRefs[kLeft] = sources[kLeft];
        sourceRefs[kRight] = sources[kRight];
        rendererRef = renderer;
    }
    StayingFlagTouch Touch() {
        return {.flags = {&flags[kLeft], &flags[kRight]},
                .sources = {&sourceRefs[kLeft], &sourceRefs[kRight]},
                .renderer = &rendererRef};
    }
    // Packs hand and bone into one number by shifting the bone by a whole bone list per hand. The
    // piece has to undo this: the index tip is bone 20 in either hand's list.
    ContactId Bone(HandSide h, int bone) const { return bone + Number(h) * kBoneCount; }
    glm::vec4 Colour() const { return renderer->material->color; }

    static constexpr glm::vec4 kScene{0.5f, 0.5f, 0.5f, 1.0f};
    Renderer* renderer = nullptr;
    HandPair<AudioSource*> sources{};
    HandPair<Ref<AudioSource>> sourceRefs{Ref<AudioSource>("left"), Ref<AudioSource>("right")};
    Ref<Renderer> rendererRef{"m_renderer"};
    HandPair<std::vector<float>> flags;
};

// Left is blue and right is red, by HandSide.
const HandPair<glm::vec4> kHandColour = {colors::kBlue, colors::kRed};

TEST_P(StayingFlagTouchTest, LastLeaveOfOneHandShowsTheOtherHandWhileItsSourcePlays) {
    const HandSide h = GetParam();
    const HandSide other = Other(h);
    Touch().Enter(Bone(other, Hand_Index1));
    // The other hand is already inside, yet the colour goes to the hand that entered last.
    for (int bone : {Hand_IndexTip, Hand_ThumbTip, Hand_WristRoot}) Touch().Enter(Bone(h, bone));
    EXPECT_TRUE(ColorEquals(Colour(), kHandColour[h]));
    EXPECT_EQ(sources[h]->startsThisFrame, 1) << "a playing source is not started again";
    EXPECT_EQ(flags[h][Hand_ThumbTip], 1.0f);
    // Three bones of this hand went in, but the other list still sums to its own single flag.
    EXPECT_EQ(FlagSum(flags[other]), 1.0f) << "flags stay with their own hand";

    Touch().Leave(Bone(h, Hand_IndexTip));
    Touch().Leave(Bone(h, Hand_ThumbTip));
    EXPECT_TRUE(sources[h]->isPlaying()) << "one bone is still inside";
    EXPECT_TRUE(ColorEquals(Colour(), kHandColour[h]));
    // The last flag goes, so this tone stops; the other one still plays, and its hand colour takes
    // over.
    Touch().Leave(Bone(h, Hand_WristRoot));
    EXPECT_FALSE(sources[h]->isPlaying());
    EXPECT_TRUE(sources[other]->isPlaying());
    EXPECT_TRUE(ColorEquals(Colour(), kHandColour[other]));

    Touch().Leave(Bone(other, Hand_Index1));
    EXPECT_TRUE(ColorEquals(Colour(), colors::kWhite));
}

TEST_P(StayingFlagTouchTest, ColourAfterLeaveFollowsTheOtherSourceNotItsFlags) {
    const HandSide h = GetParam();
    const HandSide other = Other(h);
    Touch().Enter(Bone(other, Hand_Index1));
    sources[other]->Stop(); // as the diagonal check does, leaving the flag set
    Touch().Enter(Bone(h, Hand_Index2));
    Touch().Leave(Bone(h, Hand_Index2));
    // White although the other hand's flag is still set, since its source no longer plays.
    EXPECT_TRUE(ColorEquals(Colour(), colors::kWhite));
    // A leave while silent only clears the flag.
    Touch().Leave(Bone(other, Hand_Index1));
    // The source was already stopped, so there is no tone to end and no reason to repaint.
    EXPECT_EQ(flags[other][Hand_Index1], 0.0f);
    EXPECT_TRUE(ColorEquals(Colour(), colors::kWhite));
}

TEST_P(StayingFlagTouchTest, OtherCollidersChangeNothingAndShortFlagListsFail) {
    const HandSide h = GetParam();
    // -1 is no bone of either hand: flags, tone and colour all stay as they were.
    Touch().Enter(-1);
    Touch().Leave(-1);
    EXPECT_TRUE(ColorEquals(Colour(), kScene));
    EXPECT_FALSE(sources[h]->isPlaying());
    // Three slots are too few for bone 20, so the enter must fail at the flag, before the tone and
    // the colour.
    flags[h].resize(3);
    try {
        Touch().Enter(Bone(h, Hand_IndexTip));
        ADD_FAILURE() << "no failure";
    } catch (const IndexError& e) {
        // The list's name in the message ends in l or r, which also proves that the contact was
        // sorted to the right hand.
        EXPECT_STREQ(e.what(), h == kLeft ? "index error: m_isStaying_l: index 20 outside a list of 3"
                                          : "index error: m_isStaying_r: index 20 outside a list of 3");
    }
    EXPECT_TRUE(ColorEquals(Colour(), kScene)) << "the call ended before the colour";
}

INSTANTIATE_TEST_SUITE_P(Hands, StayingFlagTouchTest, ::testing::Values(kLeft, kRight),
                         [](const auto& p) { return p.param == kLeft ? "Left" : "Right"; });

} // namespace
} // namespace sonotouch
