#include "explorers/mesh/MeshExplorers.h"

#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterMeshExplorers(ComponentRegistry& /*registry*/) {}

} // namespace sonotouch
