#pragma once

#include <string>
#include <string_view>

namespace sonotouch {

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

} // namespace sonotouch
