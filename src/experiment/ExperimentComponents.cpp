#include "experiment/ExperimentComponents.h"

#include "experiment/DistanceReadouts.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterExperimentComponents(ComponentRegistry& registry) {
    registry.Register<GetTime>();
    registry.Register<GetTime_left>();
    registry.Register<GetDistancePyramid>();
    registry.Register<GetDistanceDog>();
}

} // namespace sonotouch
