#pragma once

// OutputError stands with the engine's other errors, so that the engine's own writers (the
// asset cache) throw it too.
#include "platform/base/Errors.h"
