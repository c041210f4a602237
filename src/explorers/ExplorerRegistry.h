#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers every family of experiment conditions; each family registers its members.
void RegisterExplorers(ComponentRegistry& registry);

} // namespace sonotouch
