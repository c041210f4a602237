#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sonotouch {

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

} // namespace sonotouch
