#pragma once

#include <string>

namespace sonotouch {

/// The value of --participant / --session for `run`: checked, InputError naming the option.
std::string ParseParticipant(const std::string& text);
int ParseSession(const std::string& text);

} // namespace sonotouch
