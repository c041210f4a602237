#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers the trigger explorers of cubes, spheres and cylinders.
void RegisterPrimitiveExplorers(ComponentRegistry& registry);

} // namespace sonotouch
