// CSV motions: the check, then sampling both hands and the keys forward, back and past the end.
// InputError is the reader's error channel; anything else is a finding.
#include "FuzzSupport.h"

#include "platform/base/Errors.h"
#include "runtime/motion/MotionCsv.h"

#include <cstddef>
#include <cstdint>

using namespace sonotouch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = fuzz::TempDir("motioncsv") / "motion.csv";
    fuzz::WriteBytes(path, data, size);
    try {
        CsvMotion motion(path.string());
        constexpr double kFps = 90.0;
        for (double f : {0.0, 0.25, 0.5, 0.999, 1.0, 2.0, 0.1}) {
            const double t = motion.duration() * f;
            for (int side = 0; side < 2; ++side) motion.Sample(side, t);
            const double frame = t * kFps;
            if (frame < 1e6) motion.KeysDown(static_cast<int>(frame), kFps);
        }
    } catch (const InputError&) {
        return 0;
    }
    return 0;
}
