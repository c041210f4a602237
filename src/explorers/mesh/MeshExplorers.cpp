/*
 * Enters the trigger hulls, the mesh explorers and their baselines in the caller's registry. The
 * types are passed as template arguments, so the header defining each one has to be included here,
 * and a new component also needs its own Register line to be entered by this function.
 */
#include "explorers/mesh/MeshExplorers.h"

#include "explorers/mesh/BaselineMesh.h"
#include "explorers/mesh/MeshFinal.h"
#include "explorers/mesh/MeshNoColli.h"
#include "explorers/mesh/TriggerHull.h"
#include "platform/engine/ComponentRegistry.h"

namespace sonotouch {

void RegisterMeshExplorers(ComponentRegistry& registry) {
    registry.Register<Trigger_Hull>();
    registry.Register<Trigger_Hull_Manual>();
    registry.Register<Mesh_final_2>();
    registry.Register<Mesh_final_1>();
    registry.Register<Mesh_final_sound>();
    registry.Register<Mesh_final_download>();
    registry.Register<Mesh_final_dog>();
    registry.Register<Mesh_final_pyramid>();
    registry.Register<Mesh_nocolli_g3>();
    registry.Register<Mesh_nocolli>();
    registry.Register<Baseline_Mesh>();
    registry.Register<Baseline_Mesh_included>();
    registry.Register<Baseline_ManualMesh>();
    registry.Register<Baseline_ManualMesh_record_sound>();
    registry.Register<test_mesh>();
}

} // namespace sonotouch
