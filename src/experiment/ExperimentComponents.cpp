#include "experiment/ExperimentComponents.h"

#include "experiment/RandomShapes.h"
#include "experiment/Shapes.h"
#include "experiment/hand_pitch.h"
#include "experiment/handaudio.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterExperimentComponents(ComponentRegistry& registry) {
    registry.Register<handaudio>();
    registry.Register<hand_pitch>();
    registry.Register<RandomShapes>();
    registry.Register<Shapes>();
}

} // namespace sonotouch
