#pragma once

#include "core/HandSide.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Ref.h"

#include <array>

namespace sonotouch {

class Scene;

/// Left and right audio source, index HandSide.
using AudioPair = HandPair<Ref<AudioSource>>;

/// The audio source of the object named `name`. A missing object is a NullReferenceError;
/// an object without a source gives an unset reference that fails when used.
AudioSource* FindSource(Scene& scene, const char* name);

/// A new pair: element 0 from the left name, then element 1 from the right name. When a
/// look-up fails the caller's field is never assigned.
AudioPair FindPair(Scene& scene, const char* leftName, const char* rightName);

} // namespace sonotouch
