#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers the guidance explorers.
void RegisterGuidanceExplorers(ComponentRegistry& registry);

} // namespace sonotouch
