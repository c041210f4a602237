#pragma once

#include <string>
#include <string_view>

namespace sonotouch {

/// Refuses a name that becomes a folder of a study (a condition, a motion): empty, "." or
/// "..", or holding "/", "\", NUL or a control character could climb out of the study's
/// folder or make one no tool can name. InputError "<where>: expected <what> usable as a
/// folder name (...), got "<name>"".
void CheckFolderName(const std::string& name, const std::string& where, std::string_view what);

/// A participant id as BIDS labels are: letters and digits only, so that "sub-<id>" is a folder
/// name everywhere. InputError "<where>: expected a participant id of letters and digits, got "<id>"".
void CheckParticipantId(const std::string& id, const std::string& where);

/// The session numbers a run or study takes: 1 to 9999.
constexpr int kMinSession = 1;
constexpr int kMaxSession = 9999;

} // namespace sonotouch
