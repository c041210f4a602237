#include "explorers/ExplorerRegistry.h"

#include "explorers/primitive/Baseline_Cube.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterExplorers(ComponentRegistry& registry) { registry.Register<Baseline_Cube>(); }

} // namespace sonotouch
