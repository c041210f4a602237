#pragma once

#include <string>

namespace sonotouch {

/// A shared value named in the scene: one writer component, any number of readers.
/// Main thread only.
struct FloatVariable {
    std::string name;
    float value = 0.0f;
};

} // namespace sonotouch
