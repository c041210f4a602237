/*
 * Enters the four concrete guidance components from Guidance.h in the registry passed in, one
 * template call for each type.
 */
#include "explorers/guidance/GuidanceExplorers.h"

#include "explorers/guidance/Guidance.h"
#include "platform/engine/ComponentRegistry.h"

namespace sonotouch {

void RegisterGuidanceExplorers(ComponentRegistry& registry) {
    registry.Register<Guidance_Cube>();
    registry.Register<Guidance_Sphere>();
    registry.Register<Multi_Guidance_Cube>();
    registry.Register<Multi_Guidance_Sphere>();
}

} // namespace sonotouch
