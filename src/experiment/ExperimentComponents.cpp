/*
 * Registers the experiment's component types with one explicit call per type; a new component
 * needs its own line here and its header above, because nothing in this function discovers types
 * by itself.
 */
#include "experiment/ExperimentComponents.h"

#include "experiment/DistanceReadouts.h"
#include "experiment/RandomShapes.h"
#include "experiment/Shapes.h"
#include "experiment/hand_pitch.h"
#include "experiment/handaudio.h"
#include "platform/engine/ComponentRegistry.h"

namespace sonotouch {

void RegisterExperimentComponents(ComponentRegistry& registry) {
    registry.Register<handaudio>();
    registry.Register<hand_pitch>();
    registry.Register<RandomShapes>();
    registry.Register<Shapes>();
    registry.Register<GetTime>();
    registry.Register<GetTime_left>();
    registry.Register<GetDistancePyramid>();
    registry.Register<GetDistanceDog>();
}

} // namespace sonotouch
