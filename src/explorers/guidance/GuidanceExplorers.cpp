#include "explorers/guidance/GuidanceExplorers.h"

#include "platform/ComponentRegistry.h"

namespace sonotouch {

void RegisterGuidanceExplorers(ComponentRegistry& /*registry*/) {}

} // namespace sonotouch
