/*
 * Takes one input per frame from a hand feed, rounds it to what the CSV text gives back, and both
 * hands it to the run and writes it to motion.csv. Sample and KeysDown share one cached frame:
 * whichever asks first for a new frame triggers Take, and the others read the cache. Frames must
 * come in order, without gaps. Write failures are remembered rather than thrown, and surface in
 * Close, which also fills in the real length.
 */
#include "live/LiveMotion.h"

#include "platform/scene/Keyboard.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/motion/PlausibleUnits.h"
#include "runtime/output/OutputError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sonotouch {

namespace {

constexpr double kMaxCoordinate = kCsvMotionMaxCoordinate;
constexpr double kMaxTime = kCsvMotionMaxTime;
constexpr const auto& kFingerNames = kCsvMotionFingerNames;
// The length line's number is padded with leading zeros to this width, so that Close can
// write the length in place once it is known.
constexpr int kDurationWidth = 24;

/// The shortest text that reads back as `v`, and `v` as the motion reader reads that text back
/// (a double parsed, then narrowed): what the live frame uses is what the replay samples.
float ExactFloat(float v, std::string& out) {
    // Parsing as a double and then narrowing can round differently from parsing a float directly,
    // so this goes the reader's way rather than returning `v` unchanged.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) throw std::logic_error("ExactFloat(): cannot format a float");
    double d = 0.0;
    std::from_chars(buf, end, d);
    out.append(buf, end);
    return static_cast<float>(d);
}

// Fixed notation keeps exponents out of the text, which also lets PaddedDuration put zeros in
// front of it.
std::string TimeText(double t) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed);
    if (ec != std::errc()) throw std::logic_error("TimeText(): cannot format a time");
    return std::string(buf, end);
}

std::string PaddedDuration(double seconds) {
    std::string text = TimeText(std::min(seconds, kMaxTime));
    if (text.size() < kDurationWidth) text.insert(0, kDurationWidth - text.size(), '0');
    return text;
}

bool IsKeyName(std::string_view key) {
    const auto names = Keyboard::KeyNames();
    return std::find(names.begin(), names.end(), key) != names.end();
}

} // namespace

std::optional<std::string> MotionRowFault(const HandPose& pose) {
    float size = 0.0f;
    for (const glm::vec3& b : pose.bones) {
        for (int axis = 0; axis < 3; ++axis) {
            // Written as a negated `<=` so that NaN, which fails every ordered comparison, is
            // refused as well.
            if (!(std::abs(b[axis]) <= kMaxCoordinate)) return "coordinates from -10000 to 10000 (metres)";
        }
        // The size is the distance from bone 0 to the farthest bone; it has to be complete before
        // the second loop judges any bone against it.
        size = std::max(size, glm::length(b - pose.bones[0]));
    }
    for (const glm::vec3& b : pose.bones) {
        if (auto wrong = ImplausiblePosition(b, size)) return wrong;
    }
    return ImplausibleHandSize(pose.bones, kAllBonesGiven);
}

LiveMotion::LiveMotion(std::unique_ptr<HandFeed> feed, std::function<std::string()> csvPath, int fps, double duration)
    : m_feed(std::move(feed)), m_pathOf(std::move(csvPath)), m_fps(fps), m_duration(std::min(duration, kMaxTime)) {
    if (!m_feed) throw std::logic_error("LiveMotion(): no hand feed");
    // With no good pose yet, a refused first pose turns into an absent hand.
    for (HandPose& p : m_lastGood) {
        p.initialised = false;
        p.confident = false;
    }
}

void LiveMotion::Create() {
    m_path = m_pathOf();
    m_file = std::fopen(m_path.c_str(), "wb");
    if (m_file == nullptr) throw OutputError(m_path + ": cannot create: " + std::strerror(errno));
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    Line("# live: " + m_feed->name() + " at " + std::to_string(m_fps) + " fps; sonotouch run SCENE --motion this-file replays it");
    Line("# duration: " + PaddedDuration(m_duration));
    // The position is now just past the newline, so stepping back over it and the 24 digits finds
    // the number: at 200 it would start at 175.
    m_durationAt = std::ftell(m_file) - 1 - kDurationWidth;
    Line(CsvMotionHeader());
}

LiveMotion::~LiveMotion() {
    if (m_file != nullptr) std::fclose(m_file);
}

// After the first failure nothing more is written and its errno is kept, so the session can go on
// and Close can report the original cause.
void LiveMotion::Line(const std::string& text) {
    if (m_file == nullptr || m_failed) return;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fputc('\n', m_file) == EOF) {
        m_failed = true;
        m_error = errno;
    }
}

void LiveMotion::WriteRow(double t, int side, const HandPose& pose) {
    std::string s = TimeText(t) + (side == 0 ? ",left," : ",right,") + (pose.initialised ? "1," : "0,") + (pose.confident ? "1," : "0,");
    bool first = true;
    for (std::size_t f = 0; f < kFingerCount; ++f) {
        if (!pose.pinch[f]) continue;
        if (!first) s += ' ';
        s += kFingerNames[f];
        first = false;
    }
    std::string unused;
    for (const glm::vec3& b : pose.bones) {
        for (int axis = 0; axis < 3; ++axis) {
            s += ',';
            // The commas are written even for an absent hand, so each row has the same number of
            // columns.
            if (pose.initialised) ExactFloat(b[axis], s);
        }
    }
    Line(s);
}

void LiveMotion::Take(int frame) {
    // The feed is asked exactly once per frame, so a repeated or skipped frame is a caller's
    // error.
    if (frame != m_frame + 1) throw std::logic_error("LiveMotion::Take(): frame " + std::to_string(frame) + " after " + std::to_string(m_frame));
    if (m_file == nullptr && !m_closed) Create();
    m_frame = frame;
    const double t = static_cast<double>(frame) / m_fps;
    FrameInput in;
    m_feed->Take(frame, t, m_fps, in);
    for (std::size_t side = 0; side < 2; ++side) {
        HandPose pose = in.hands[side];
        if (pose.initialised) {
            std::string scratch;
            for (glm::vec3& b : pose.bones) {
                for (int axis = 0; axis < 3; ++axis) {
                    scratch.clear();
                    // Rounded before the check below, so the values judged are the ones a replay
                    // will read.
                    b[axis] = ExactFloat(b[axis], scratch);
                }
            }
            if (MotionRowFault(pose)) {
                ++m_refused;
                const bool confident = pose.confident;
                pose = m_lastGood[side];
                // The hand falls back to its last accepted bones. It counts as confident only if
                // such a pose exists and the refused one claimed confidence.
                pose.confident = pose.initialised && confident;
            } else {
                m_lastGood[side] = pose;
            }
        }
        // A row without bones keeps the hand's last ones, as the reader does.
        if (pose.initialised) {
            m_held[side] = pose.bones;
        } else {
            pose.bones = m_held[side];
        }
        m_input.hands[side] = pose;
    }
    // The set drops duplicates between the feed and the terminal and sorts the names. Names the
    // keyboard does not know are dropped, since they would end up in the file.
    m_keys.clear();
    for (std::string& k : in.keys) {
        if (IsKeyName(k)) m_keys.insert(std::move(k));
    }
    for (std::string& k : m_extraKeys) {
        if (IsKeyName(k)) m_keys.insert(std::move(k));
    }
    m_extraKeys.clear();
    m_input.keys.assign(m_keys.begin(), m_keys.end());
    if (t > kMaxTime) return; // beyond what a motion holds; the session ends there
    for (int side = 0; side < 2; ++side) WriteRow(t, side, m_input.hands[static_cast<std::size_t>(side)]);
    for (const std::string& k : m_keys) Line(TimeText(t) + ",key," + k);
}

HandPose LiveMotion::Sample(int side, double t) {
    if (side != 0 && side != 1) throw std::logic_error("LiveMotion::Sample(): side " + std::to_string(side));
    // Rounding absorbs the error of dividing and multiplying again: frame 7 at 90 fps is asked for
    // as 0.0777... s and must give 7, even if the product falls just short.
    const auto frame = static_cast<int>(std::llround(t * m_fps));
    if (frame != m_frame) Take(frame);
    return m_input.hands[static_cast<std::size_t>(side)];
}

std::set<std::string> LiveMotion::KeysDown(int frame, double fps) {
    if (fps != m_fps) throw std::logic_error("LiveMotion::KeysDown(): asked at another fps");
    if (frame != m_frame) Take(frame);
    return m_keys;
}

void LiveMotion::Close(int frames) {
    // Set even when no file was made, so that a later Take cannot create one.
    m_closed = true;
    if (m_file == nullptr) return;
    const std::string length = PaddedDuration(static_cast<double>(frames) / m_fps);
    if (!m_failed) {
        // The flush brings out pending write errors before the seek. The new text has the width of
        // the old, so it overwrites the number without shifting what follows: 180 frames at 90 fps
        // give 23 zeros and a 2.
        if (std::fflush(m_file) != 0 || std::fseek(m_file, m_durationAt, SEEK_SET) != 0 ||
            std::fwrite(length.data(), 1, length.size(), m_file) != length.size()) {
            m_failed = true;
            m_error = errno;
        }
    }
    const bool closed = std::fclose(m_file) == 0;
    // An error from closing counts only when nothing failed earlier; EIO stands in when no errno
    // was set.
    if (!closed && !m_failed) m_error = errno;
    m_file = nullptr;
    if (m_failed || !closed) throw OutputError(m_path + ": cannot write: " + std::strerror(m_error != 0 ? m_error : EIO));
}

} // namespace sonotouch
