#pragma once

namespace sonotouch {

/// Frame clock: seconds since scene start of the frame being run. Main thread only.
struct FrameClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    int frameCount = 0;
};

} // namespace sonotouch
