#include "explorers/mesh/MeshExplorers.h"

#include "explorers/mesh/MeshFinal.h"
#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterMeshExplorers(ComponentRegistry& registry) {
    registry.Register<Mesh_final_2>();
    registry.Register<Mesh_final_1>();
    registry.Register<Mesh_final_sound>();
    registry.Register<Mesh_final_download>();
    registry.Register<Mesh_final_dog>();
    registry.Register<Mesh_final_pyramid>();
}

} // namespace sonotouch
