/*
 * Puts a factory for each built-in component type into the given registry, keyed by that type's
 * kTypeName; a second call replaces the same entries, so it adds no duplicates.
 */
#include "platform/ComponentRegistry.h"

#include "platform/Audio.h"
#include "platform/HandTracking.h"
#include "platform/scene/Collider.h"
#include "platform/scene/Renderer.h"

namespace sonotouch {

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
