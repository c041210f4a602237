/*
 * Fills the caller's component registry with the explorer types of this family in one call, naming
 * each type once; nothing is kept here afterwards.
 */
#include "explorers/primitive/PrimitiveExplorers.h"

#include "explorers/primitive/Baseline_Cube.h"
#include "explorers/primitive/CreatedShapeVolume.h"
#include "explorers/primitive/CubeDiagonalStudies.h"
#include "explorers/primitive/Edge_corner_Cube.h"
#include "explorers/primitive/PrimitiveTriggers.h"
#include "platform/engine/ComponentRegistry.h"

namespace sonotouch {

void RegisterPrimitiveExplorers(ComponentRegistry& registry) {
    // Baseline_Cube and CreatedShapeVolume have no row in kPrimitiveMembers; the other nine types
    // registered here do, under the same names.
    registry.Register<Baseline_Cube>();
    registry.Register<Shape_Cube>();
    registry.Register<Baseline_Sphere>();
    registry.Register<Cylinder>();
    registry.Register<Sphere_collider_onsurfacecheck>();
    registry.Register<Shapes_backup>();
    registry.Register<Edge_corner_Cube>();
    registry.Register<Cube_1_index_diag>();
    registry.Register<Cube_2_RLdiff_diag>();
    registry.Register<Cube_5_pitchtodis>();
    registry.Register<CreatedShapeVolume>();
}

} // namespace sonotouch
