/*
 * Passes the registry to each explorer family in turn; a new family needs its call here to be
 * registered.
 */
#include "explorers/ExplorerRegistry.h"

#include "explorers/guidance/GuidanceExplorers.h"
#include "explorers/mesh/MeshExplorers.h"
#include "explorers/primitive/PrimitiveExplorers.h"

namespace sonotouch {

void RegisterExplorers(ComponentRegistry& registry) {
    RegisterPrimitiveExplorers(registry);
    RegisterMeshExplorers(registry);
    RegisterGuidanceExplorers(registry);
}

} // namespace sonotouch
