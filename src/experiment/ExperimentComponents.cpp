#include "experiment/ExperimentComponents.h"

#include "experiment/hand_pitch.h"
#include "experiment/handaudio.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterExperimentComponents(ComponentRegistry& registry) {
    registry.Register<handaudio>();
    registry.Register<hand_pitch>();
}

} // namespace sonotouch
