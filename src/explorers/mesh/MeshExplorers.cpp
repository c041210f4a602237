#include "explorers/mesh/MeshExplorers.h"

#include "explorers/mesh/TriggerHull.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterMeshExplorers(ComponentRegistry& registry) {
    registry.Register<Trigger_Hull>();
    registry.Register<Trigger_Hull_Manual>();
}

} // namespace sonotouch
