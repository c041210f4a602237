/*
 * Fills a registry with the engine's built-in component types, so that Create can make each by its
 * kTypeName.
 */
#include "platform/engine/ComponentRegistry.h"

#include "platform/audio/AudioSource.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/SphereCollider.h"
#include "platform/scene/TextLabel.h"

namespace sonotouch {

// The order of these calls does not matter, as the registry sorts by name. Registering a name
// again replaces its factory.
void ComponentRegistry::RegisterBuiltins(ComponentRegistry& registry) {
    registry.Register<Renderer>();
    registry.Register<MeshFilter>();
    registry.Register<TextLabel>();
    registry.Register<BoxCollider>();
    registry.Register<SphereCollider>();
    registry.Register<CapsuleCollider>();
    registry.Register<MeshCollider>();
    registry.Register<AudioSource>();
    registry.Register<TrackedHand>();
    registry.Register<HandSkeleton>();
}

} // namespace sonotouch
