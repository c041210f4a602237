#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers every experiment condition under its component name.
void RegisterExplorers(ComponentRegistry& registry);

} // namespace sonotouch
