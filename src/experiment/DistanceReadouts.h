#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/Ref.h"
#include "platform/scene/TextLabel.h"

namespace sonotouch {

/// A label on the readout's own object showing shared distances; the label text is replaced
/// every frame. A readout whose variable is unassigned fails its frame at the read and the
/// label keeps its text. Main thread only.
class DistanceReadout : public Behaviour {
public:
    Ref<TextLabel> text_distance{"text_distance"};

    void Start() override;
};

/// A hand distance (metres) shown in centimetres as "<Hand>: 1.250cm\n", with a trial timer on
/// the space bar whose elapsed time follows the clock while it runs.
class HandDistanceReadout : public DistanceReadout {
public:
    Ref<FloatVariable> distance{"distance"};
    bool record_time = false;
    float starttime = 0.0f;
    float deltatime = 0.0f;

    void Start() override;
    void Update() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

protected:
    virtual const char* HandLabel() const = 0;
};

/// The right hand's distance: "Right: 1.250cm\n".
class GetTime : public ComponentOf<GetTime, HandDistanceReadout> {
public:
    static constexpr const char* kTypeName = "GetTime";

protected:
    const char* HandLabel() const override { return "Right: "; }
};

/// The left hand's distance: "Left: 1.250cm\n".
class GetTime_left : public ComponentOf<GetTime_left, HandDistanceReadout> {
public:
    static constexpr const char* kTypeName = "GetTime_left";

protected:
    const char* HandLabel() const override { return "Left: "; }
};

/// The pyramid's apex, base-corner and base-face distances (metres) in centimetres, "0.00".
class GetDistancePyramid : public ComponentOf<GetDistancePyramid, DistanceReadout> {
public:
    static constexpr const char* kTypeName = "GetDistancePyramid";
    Ref<FloatVariable> distance_top{"distance_top"};
    Ref<FloatVariable> distance_bCorner{"distance_bCorner"};
    Ref<FloatVariable> distance_bFace{"distance_bFace"};

    void Update() override;
    void Reflect(FieldVisitor& v) override;
};

/// The animal's paw, tail and ear distances, already centimetres, "0.00".
class GetDistanceDog : public ComponentOf<GetDistanceDog, DistanceReadout> {
public:
    static constexpr const char* kTypeName = "GetDistanceDog";
    Ref<FloatVariable> distance_cat_feet{"distance_cat_feet"};
    Ref<FloatVariable> distance_cat_tail{"distance_cat_tail"};
    Ref<FloatVariable> distance_cat_ear{"distance_cat_ear"};

    void Update() override;
    void Reflect(FieldVisitor& v) override;
};

} // namespace sonotouch
