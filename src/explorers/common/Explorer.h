#pragma once

#include "core/HandRig.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Renderer.h"

#include <array>

namespace sonotouch {

/// What every condition has under its given names: the shape's renderer and the hand rig.
/// A member declares only its own fields. Main thread only.
class Explorer : public Behaviour {
public:
    Ref<Renderer> m_renderer{"m_renderer"};
    HandArray m_hands{Ref<TrackedHand>("m_hands[0]"), Ref<TrackedHand>("m_hands[1]")};
    SkeletonArray m_skeletons{Ref<HandSkeleton>("m_skeletons[0]"), Ref<HandSkeleton>("m_skeletons[1]")};

protected:
    /// m_renderer = the renderer of the explorer's own object.
    void BindRenderer();
    /// Binds the hands, then the skeletons (a missing hand object ends the binding there).
    void BindRig();
};

/// A registered condition: `Derived::kTypeName` names it, the copy keeps its settings.
template <class Derived>
using ExplorerOf = ComponentOf<Derived, Explorer>;

/// Pointers to a condition's own per-hand fields, index HandSide. Built for each call, never
/// kept: a copied component must not point into its original.
template <class T>
using PerHand = HandPair<T*>;

} // namespace sonotouch
