// Motion files: the reader, then sampling both hands and the key presses over the motion's
// length and past it. InputError is the reader's error channel; anything else is a finding.
#include "FuzzSupport.h"

#include "platform/base/Errors.h"
#include "runtime/motion/Motion.h"

#include <cstddef>
#include <cstdint>

using namespace sonotouch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = fuzz::TempDir("motion") / "motion.json";
    fuzz::WriteBytes(path, data, size);
    MotionFile motion;
    try {
        motion = LoadMotion(path.string());
    } catch (const InputError&) {
        return 0;
    }
    constexpr double kFps = 90.0;
    for (double f : {-0.5, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0}) {
        const double t = motion.duration * f;
        for (int side = 0; side < 2; ++side) SampleHand(motion, side, t);
        const double frame = t * kFps;
        // KeysDown takes whole frames; the motion's own length bounds them.
        if (frame > -1e6 && frame < 1e6) KeysDown(motion, static_cast<int>(frame), kFps);
    }
    for (const auto& keys : motion.hands) {
        for (const MotionKeyframe& k : keys) {
            for (int side = 0; side < 2; ++side) SampleHand(motion, side, k.t);
        }
    }
    return 0;
}
