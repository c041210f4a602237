#pragma once

#include <string>
#include <vector>

namespace sonotouch {

/// Key presses typed on the terminal while live: stdin in raw mode (no echo, no line
/// buffering; Ctrl-C still signals) when it is a terminal, restored when this goes. Letters,
/// digits, space, return, tab, escape, backspace and the arrow keys, named as motions name
/// them. Main thread only.
class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool active() const { return m_active; }
    /// Keys typed since the last call, without waiting.
    std::vector<std::string> Poll();

private:
    bool m_active = false;
    std::string m_pending; // an escape sequence cut between two reads
    struct Saved;
    Saved* m_saved = nullptr;
};

/// Key names of typed bytes, in order (a trailing lone ESC waits in `pending` for the rest of
/// its sequence unless `flush`). Bytes of no key are passed over.
std::vector<std::string> KeysOfBytes(std::string& pending, bool flush);

} // namespace sonotouch
