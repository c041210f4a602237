/*
 * Picks the form of a motion by its file extension and gives the run one interface for both.
 * OpenMotion builds a CsvMotion that streams from disk, or loads a JSON motion and passes it to
 * MotionSourceOf, whose KeyframeMotion holds it whole. That class answers pose queries from the
 * loaded motion and key queries mostly from a time-sorted copy of its events, made once at
 * construction.
 */
#include "runtime/motion/MotionSource.h"

#include "platform/base/Errors.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionCsv.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sonotouch {

namespace {

class KeyframeMotion final : public MotionSource {
public:
    explicit KeyframeMotion(MotionFile motion) : m_motion(std::move(motion)) {
        m_events = m_motion.events;
        // KeysDown finds its span by binary search, which holds only while these events stay in
        // ascending time; m_motion keeps its own order.
        std::stable_sort(m_events.begin(), m_events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.t < b.t; });
    }
    double duration() const override { return m_motion.duration; }
    HandPose Sample(int side, double t) override { return SampleHand(m_motion, side, t); }
    /// As sonotouch::KeysDown, from the events in time order: a frame looks at its own span
    /// only, where a scan of every event made long motions cost frames × events.
    std::set<std::string> KeysDown(int frame, double fps) override {
        if (frame <= 0) return sonotouch::KeysDown(m_motion, frame, fps);
        if (!(fps > 0.0) || !std::isfinite(fps)) return sonotouch::KeysDown(m_motion, frame, fps); // throws
        const double hi = static_cast<double>(frame) / fps;
        const double lo = static_cast<double>(frame - 1) / fps;
        // Finds the first event later than t, so the span leaves out lo and takes in hi. Frame 5
        // at 10 fps covers 0.4 < t ≤ 0.5: an event at exactly 0.4 went to frame 4, whose hi is the
        // same quotient.
        auto after = [&](double t) {
            return std::upper_bound(m_events.begin(), m_events.end(), t, [](double v, const KeyEvent& e) { return v < e.t; });
        };
        std::set<std::string> down;
        for (auto e = after(lo), end = after(hi); e != end; ++e) down.insert(e->key);
        return down;
    }
    const std::string& importRecord() const override { return m_none; }
    const std::string& sha256() const override { return m_motion.sha256; }
    // Read once, whole: later edits of the file are not what the run uses.
    void CheckUnchanged() override {}

private:
    MotionFile m_motion;
    std::vector<KeyEvent> m_events; // by time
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
            // CsvMotion is given only the path, so the origin is added here; LoadMotion receives
            // namedBy itself.
            throw InputError(std::string(e.what()) + " (the motion named by " + std::string(namedBy) + ")");
        }
    }
    return MotionSourceOf(LoadMotion(path, namedBy));
}

} // namespace sonotouch
