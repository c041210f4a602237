#include "explorers/primitive/PrimitiveExplorers.h"

#include "explorers/primitive/Baseline_Cube.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterPrimitiveExplorers(ComponentRegistry& registry) { registry.Register<Baseline_Cube>(); }

} // namespace sonotouch
