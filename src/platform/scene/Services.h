#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace sonotouch {

/// Frame clock: seconds since scene start of the frame being run. Main thread only.
struct FrameClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    int frameCount = 0;
};

/// A local calendar date and time; injectable so that runs reproduce.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    /// The machine's current local time.
    static LocalDateTime Now();
    /// "YYYY-MM-DDTHH:MM:SS[.mmm]"; throws InputError naming `what` when malformed.
    static LocalDateTime Parse(std::string_view text, std::string_view what);
    std::string ToString() const;
};

/// Keys held down this frame. The motion's events press a key for exactly one frame.
class Keyboard {
public:
    /// The key names a motion may press, spelt as components ask for them: "space", "a" … "z",
    /// "0" … "9", "return", "escape", "tab", "backspace", "up", "down", "left", "right".
    static std::span<const std::string_view> KeyNames() {
        static constexpr std::string_view kNames[] = {
            "space", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
            "s", "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "return",
            "escape", "tab", "backspace", "up", "down", "left", "right",
        };
        return kNames;
    }

    /// True in the frame in which `key` ("space", "a", ...) was pressed.
    bool GetKeyDown(std::string_view key) const { return m_down.count(std::string(key)) != 0; }
    void SetFrameKeys(std::set<std::string> keys) { m_down = std::move(keys); }
    /// The keys pressed this frame, in name order.
    const std::set<std::string>& keysDown() const { return m_down; }

private:
    std::set<std::string> m_down;
};

/// The global seeded generator (PCG32): same seed, same draws on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed = 0) { InitState(seed); }
    void InitState(std::uint64_t seed);
    /// Uniform float in [min, max], both ends included.
    float Range(float min, float max);
    /// Uniform integer in [min, max); min when max <= min.
    int Range(int min, int max);
    std::uint32_t NextU32();

private:
    std::uint64_t m_state = 0;
    std::uint64_t m_inc = 0;
};

/// The debug log: lines exactly as the components write them.
class DebugLog {
public:
    using Sink = std::function<void(std::string_view)>;
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    void Log(std::string_view line) const {
        if (m_sink) m_sink(line);
    }

private:
    Sink m_sink;
};

} // namespace sonotouch
