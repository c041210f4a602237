#include "runtime/motion/MotionSource.h"

#include "platform/base/Errors.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionCsv.h"

#include <algorithm>
#include <cctype>

namespace sonotouch {

namespace {

class KeyframeMotion final : public MotionSource {
public:
    explicit KeyframeMotion(MotionFile motion) : m_motion(std::move(motion)) {}
    double duration() const override { return m_motion.duration; }
    HandPose Sample(int side, double t) override { return SampleHand(m_motion, side, t); }
    std::set<std::string> KeysDown(int frame, double fps) override { return sonotouch::KeysDown(m_motion, frame, fps); }
    const std::string& importRecord() const override { return m_none; }
    const std::string& sha256() const override { return m_motion.sha256; }
    // Read once, whole: later edits of the file are not what the run uses.
    void CheckUnchanged() override {}

private:
    MotionFile m_motion;
    std::string m_none;
};

} // namespace

bool IsCsvMotionPath(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".csv";
}

std::unique_ptr<MotionSource> MotionSourceOf(MotionFile motion) { return std::make_unique<KeyframeMotion>(std::move(motion)); }

std::unique_ptr<MotionSource> OpenMotion(const std::string& path, std::string_view namedBy) {
    if (IsCsvMotionPath(path)) {
        try {
            return std::make_unique<CsvMotion>(path);
        } catch (const InputError& e) {
            throw InputError(std::string(e.what()) + " (the motion named by " + std::string(namedBy) + ")");
        }
    }
    return MotionSourceOf(LoadMotion(path, namedBy));
}

} // namespace sonotouch
