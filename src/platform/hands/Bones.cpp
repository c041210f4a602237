#include "platform/hands/Bones.h"

#include "platform/base/Errors.h"

namespace sonotouch {

namespace {

// Parent per bone: wrist root 0; the forearm stub and each finger's first bone hang off it.
constexpr std::array<int, kBoneCount> kParent = {
    -1, 0,           // wrist root, forearm stub
    0,  2,  3,  4,   // thumb 0..3
    0,  6,  7,       // index 1..3
    0,  9,  10,      // middle 1..3
    0,  12, 13,      // ring 1..3
    0,  15, 16, 17,  // pinky 0..3
    5,  8,  11, 14, 18, // tips
};

} // namespace

const std::array<const char*, kBoneCount>& BoneNames() {
    static const std::array<const char*, kBoneCount> names = {
        "Hand_WristRoot", "Hand_ForearmStub", "Hand_Thumb0",   "Hand_Thumb1",    "Hand_Thumb2",
        "Hand_Thumb3",    "Hand_Index1",      "Hand_Index2",   "Hand_Index3",    "Hand_Middle1",
        "Hand_Middle2",   "Hand_Middle3",     "Hand_Ring1",    "Hand_Ring2",     "Hand_Ring3",
        "Hand_Pinky0",    "Hand_Pinky1",      "Hand_Pinky2",   "Hand_Pinky3",    "Hand_ThumbTip",
        "Hand_IndexTip",  "Hand_MiddleTip",   "Hand_RingTip",  "Hand_PinkyTip",
    };
    return names;
}

int BoneParent(int bone) { return At(kParent, bone, "BoneParent()"); }

} // namespace sonotouch
