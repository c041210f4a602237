#include "experiment/ExperimentComponents.h"

#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterExperimentComponents(ComponentRegistry& /*registry*/) {}

} // namespace sonotouch
