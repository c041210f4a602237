#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"

namespace sonotouch {

/// A hand probe that does nothing, at scene start or in any frame; scenes carry it as the
/// experiment's own scenes did.
class hand_pitch : public ComponentOf<hand_pitch, Behaviour> {
public:
    static constexpr const char* kTypeName = "hand_pitch";
};

} // namespace sonotouch
