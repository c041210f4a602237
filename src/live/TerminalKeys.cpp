/*
 * Reads typed keys from the terminal without blocking and turns the bytes into key names. The
 * constructor saves the terminal mode and switches it, Poll drains stdin into a pending buffer and
 * has KeysOfBytes decode it, and the destructor puts the saved mode back.
 */
#include "live/TerminalKeys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>

namespace sonotouch {

struct TerminalKeys::Saved {
    termios mode;
};

TerminalKeys::TerminalKeys() {
    if (::isatty(STDIN_FILENO) == 0) return;
    termios mode{};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
    m_saved = new Saved{mode};
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero, read returns at once even when no byte is there.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    m_active = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

TerminalKeys::~TerminalKeys() {
    if (m_saved != nullptr) ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved->mode);
    delete m_saved;
}

std::vector<std::string> TerminalKeys::Poll() {
    if (!m_active) return {};
    char buf[64];
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        m_pending.append(buf, static_cast<std::size_t>(n));
    }
    // Stdin is drained by now, so an ESC still alone is taken as the escape key rather than held
    // for the next call.
    return KeysOfBytes(m_pending, true);
}

std::vector<std::string> KeysOfBytes(std::string& pending, bool flush) {
    std::vector<std::string> keys;
    std::size_t i = 0;
    while (i < pending.size()) {
        const auto c = static_cast<unsigned char>(pending[i]);
        if (c == 0x1b) {
            if (i + 1 >= pending.size() && !flush) break;
            // ESC [ A gives "up" and uses three bytes; an unknown third byte uses them too, but
            // gives no key.
            if (i + 2 < pending.size() && (pending[i + 1] == '[' || pending[i + 1] == 'O')) {
                const char code = pending[i + 2];
                const char* name = code == 'A' ? "up" : code == 'B' ? "down" : code == 'C' ? "right" : code == 'D' ? "left" : nullptr;
                if (name != nullptr) keys.emplace_back(name);
                i += 3;
                continue;
            }
            if (i + 1 < pending.size() && pending[i + 1] == '[' && !flush) break;
            keys.emplace_back("escape");
            ++i;
            continue;
        }
        if (c == ' ') keys.emplace_back("space");
        else if (c == '\r' || c == '\n') keys.emplace_back("return");
        else if (c == '\t') keys.emplace_back("tab");
        else if (c == 0x7f || c == 0x08) keys.emplace_back("backspace");
        else if (std::isalpha(c)) keys.emplace_back(1, static_cast<char>(std::tolower(c)));
        else if (std::isdigit(c)) keys.emplace_back(1, static_cast<char>(c));
        ++i;
    }
    // Drops only the bytes decoded; a sequence held back stays at the front for the next call.
    pending.erase(0, i);
    return keys;
}

} // namespace sonotouch
