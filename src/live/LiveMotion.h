#pragma once

#include "live/HandFeed.h"
#include "runtime/motion/MotionSource.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sonotouch {

/// Nothing when `pose`'s bones pass what a CSV motion's hand row must (each coordinate within
/// ±10000, each bone within 10 m of the origin, a hand 0.08 to 0.4 m long); otherwise what
/// was expected. A live pose that fails would make its recording unreadable.
std::optional<std::string> MotionRowFault(const HandPose& pose);

/// The motion of a live session: each frame takes its input from a HandFeed once (the first
/// time the run asks for that frame's hands or keys), fixes it exactly as motion.csv then
/// holds it and writes it there, so that `run --motion motion.csv` samples the very same
/// poses and keys. Keys from the terminal join the feed's through AddKey. Main thread only.
class LiveMotion final : public MotionSource {
public:
    /// Writes the file `csvPath` names, made when the first frame is taken (the run has its
    /// folder by then); OutputError when it cannot be created. `duration`: the planned length,
    /// for the run; the file's own length line is written at Close.
    LiveMotion(std::unique_ptr<HandFeed> feed, std::function<std::string()> csvPath, int fps, double duration);
    ~LiveMotion() override;

    double duration() const override { return m_duration; }
    HandPose Sample(int side, double t) override;
    std::set<std::string> KeysDown(int frame, double fps) override;
    const std::string& importRecord() const override { return m_empty; }
    const std::string& sha256() const override { return m_empty; }
    void CheckUnchanged() override {}

    /// A key for the next frame that takes input (the terminal's).
    void AddKey(std::string key) { m_extraKeys.push_back(std::move(key)); }
    HandFeed& feed() { return *m_feed; }
    /// The pose frame `frame()` − 1 took, per hand.
    const FrameInput& last() const { return m_input; }
    /// Frames taken so far.
    int frames() const { return m_frame + 1; }
    /// Poses a feed gave that a motion could not hold (MotionRowFault): the hand kept its
    /// last pose. The OSC feed drops such data itself, so only other feeds count here.
    long long refused() const { return m_refused; }
    /// Sets the length line to `frames` / fps and closes; OutputError with the first failure.
    void Close(int frames);

private:
    void Take(int frame);
    void Create();
    void WriteRow(double t, int side, const HandPose& pose);
    void Line(const std::string& text);

    std::unique_ptr<HandFeed> m_feed;
    std::function<std::string()> m_pathOf;
    std::string m_path;
    int m_fps;
    double m_duration;
    int m_frame = -1;
    FrameInput m_input;
    std::array<std::array<glm::vec3, kBoneCount>, 2> m_held{}; // bones a row without them keeps
    std::array<HandPose, 2> m_lastGood;
    std::vector<std::string> m_extraKeys;
    std::set<std::string> m_keys;
    long long m_refused = 0;
    std::FILE* m_file = nullptr;
    long m_durationAt = 0; // where the length line's number starts
    bool m_failed = false;
    bool m_closed = false;
    int m_error = 0;
    std::string m_empty;
};

} // namespace sonotouch
