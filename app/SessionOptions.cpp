/*
 * Turns the text of --participant and --session into checked values, so that a bad one ends in an
 * InputError before the run starts.
 */
#include "SessionOptions.h"

#include "platform/base/Errors.h"
#include "study/StudyNames.h"

#include <charconv>

namespace sonotouch {

std::string ParseParticipant(const std::string& text) {
    CheckParticipantId(text, "--participant");
    return text;
}

int ParseSession(const std::string& text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use: without the end check "3x" would pass
    // as 3.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < kMinSession || v > kMaxSession) {
        throw InputError("--session: expected a whole number from " + std::to_string(kMinSession) + " to " +
                         std::to_string(kMaxSession) + ", got \"" + text + "\"");
    }
    return v;
}

} // namespace sonotouch
