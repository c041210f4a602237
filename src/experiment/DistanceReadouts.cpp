/*
 * Turns shared distance variables into label text once per frame. Start binds the label on the
 * component's own object, and each Update builds the whole string in a local before assigning it,
 * so a failed read never leaves half a text. The hand readout steps its trial timer before it
 * reads the distance, so the timer still advances in a frame whose read fails.
 */
#include "experiment/DistanceReadouts.h"

#include "explorers/common/TrialTimer.h"
#include "platform/assets/Text.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"

#include <string>

namespace sonotouch {

namespace {

constexpr float kCentimetres = 100.0f;
constexpr const char* kLineEnd = "cm\n";

// Prints the unit but does not convert: callers pass centimetres, so 0.05 m is scaled to 5 first
// and reads "Top: 5.00cm".
std::string Line(const char* label, float value, int decimals) {
    return label + FormatFixed(value, decimals) + kLineEnd;
}

} // namespace

void DistanceReadout::Start() { text_distance = gameObject().GetComponent<TextLabel>(); }

void HandDistanceReadout::Start() {
    // This override replaces the base Start, so without this call the label would stay unbound.
    DistanceReadout::Start();
    record_time = false;
}

void HandDistanceReadout::Update() {
    // The timer is a temporary built anew each frame; its state persists because it works through
    // pointers to this component's fields.
    TrialTimer{.record_time = &record_time,
               .starttime = &starttime,
               .deltatime = &deltatime,
               .rule = TrialTimerRule::FollowWhileRunning}
        .Step(scene().input(), scene().time());
    const std::string text = Line(HandLabel(), distance->value * kCentimetres, 3);
    text_distance->text = text;
}

void HandDistanceReadout::Reflect(FieldVisitor& v) { v.Field("distance", distance); }

void HandDistanceReadout::ReflectState(StateVisitor& v) {
    v.State("record_time", record_time);
    v.State("starttime", starttime);
    v.State("deltatime", deltatime);
}

void GetDistancePyramid::Update() {
    std::string text = Line("Top: ", distance_top->value * kCentimetres, 2);
    text += Line("Bottom corner: ", distance_bCorner->value * kCentimetres, 2);
    text += Line("Bottom face: ", distance_bFace->value * kCentimetres, 2);
    text_distance->text = text;
}

void GetDistancePyramid::Reflect(FieldVisitor& v) {
    v.Field("distance_top", distance_top);
    v.Field("distance_bCorner", distance_bCorner);
    v.Field("distance_bFace", distance_bFace);
}

void GetDistanceDog::Update() {
    // No factor of 100 here, as these variables already hold centimetres.
    std::string text = Line("Paw: ", distance_cat_feet->value, 2);
    text += Line("Tail: ", distance_cat_tail->value, 2);
    text += Line("Ear: ", distance_cat_ear->value, 2);
    text_distance->text = text;
}

void GetDistanceDog::Reflect(FieldVisitor& v) {
    v.Field("distance_cat_feet", distance_cat_feet);
    v.Field("distance_cat_tail", distance_cat_tail);
    v.Field("distance_cat_ear", distance_cat_ear);
}

} // namespace sonotouch
