/*
 * Reads the system clock as local calendar fields and converts such fields from and to text. Parse
 * checks the layout first, then the ranges from month down to second, so the first failed check
 * decides the InputError. ToString writes a three-digit fraction even when it is zero.
 */
#include "platform/scene/LocalDateTime.h"

#include "platform/base/Errors.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace sonotouch {

LocalDateTime LocalDateTime::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // to_time_t has no milliseconds, so they come from the same `now`; a second clock reading
    // could fall in the next second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

namespace {

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table; Parse checks it before calling.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

/// The number in text[at, at + width) when it is all digits.
bool Digits(std::string_view text, std::size_t at, std::size_t width, int& out) {
    // Text that ends early fails here, before any character is read.
    if (at + width > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

LocalDateTime LocalDateTime::Parse(std::string_view text, std::string_view what) {
    const std::string got = ", got \"" + std::string(text) + "\"";
    // Throws on each call, so the checks below need no return after it.
    auto fail = [&](const std::string& expected) { throw InputError(std::string(what) + ": expected " + expected + got); };
    LocalDateTime d;
    // Exactly YYYY-MM-DDTHH:MM:SS, then an optional fraction of one to three digits.
    const bool shape = Digits(text, 0, 4, d.year) && text.size() > 4 && text[4] == '-' && Digits(text, 5, 2, d.month) &&
                       text.size() > 7 && text[7] == '-' && Digits(text, 8, 2, d.day) && text.size() > 10 &&
                       text[10] == 'T' && Digits(text, 11, 2, d.hour) && text.size() > 13 && text[13] == ':' &&
                       Digits(text, 14, 2, d.minute) && text.size() > 16 && text[16] == ':' &&
                       Digits(text, 17, 2, d.second);
    // 19 characters is the form without a fraction; longer text must earn `true` in the branch
    // below.
    bool fraction = text.size() == 19;
    if (shape && text.size() > 19 && text[19] == '.' && text.size() >= 21 && text.size() <= 23) {
        int ms = 0;
        fraction = Digits(text, 20, text.size() - 20, ms);
        // Pads to three digits: ".25" reads as 25, has two digits and is multiplied once, giving
        // 250.
        for (std::size_t n = text.size() - 20; n < 3; ++n) ms *= 10; // ".5" is 500 ms
        d.millisecond = ms;
    }
    if (!shape || !fraction) fail("a local time YYYY-MM-DDTHH:MM:SS[.mmm]");
    if (d.month < 1 || d.month > 12) fail("a month from 01 to 12");
    const int days = DaysInMonth(d.year, d.month);
    if (d.day < 1 || d.day > days) {
        // Exactly fits "2023-02" and its terminator, since the year was read from four digits and
        // the month is already in range.
        char month[8];
        std::snprintf(month, sizeof month, "%04d-%02d", d.year, d.month);
        fail("a day from 01 to " + std::to_string(days) + " in " + month);
    }
    if (d.hour > 23) fail("an hour from 00 to 23");
    if (d.minute > 59) fail("minutes from 00 to 59");
    if (d.second > 60) fail("seconds from 00 to 60"); // 60: a leap second
    return d;
}

std::string LocalDateTime::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  millisecond);
    return buf;
}

} // namespace sonotouch
