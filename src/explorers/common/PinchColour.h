#pragma once

#include "core/BoneId.h"
#include "core/HandRig.h"
#include "platform/scene/Ref.h"

namespace sonotouch {

class Renderer;

/// The pinch colour rule, by the middle finger: while the `holding` hand pinches nothing
/// changes; else the `painting` hand's pinch turns the shape yellow; else a red or yellow
/// shape turns white (any other colour stays). The conditions hold with the left hand and
/// paint with the right.
struct PinchColour {
    HandSide holding = kLeft;
    HandSide painting = kRight;

    void Run(const HandArray& m_hands, const Ref<Renderer>& renderer) const;
};

} // namespace sonotouch
