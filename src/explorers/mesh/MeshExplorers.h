#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers the mesh explorers and the hull helpers they use.
void RegisterMeshExplorers(ComponentRegistry& registry);

} // namespace sonotouch
