#pragma once

namespace sonotouch {

class ComponentRegistry;

/// Registers the experiment's support components: readouts, the random shape field, hand probes.
void RegisterExperimentComponents(ComponentRegistry& registry);

} // namespace sonotouch
