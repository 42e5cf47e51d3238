#pragma once
// Reservation times: the broken-down time of a date text, the Gregorian day tables, and one minute
// count from year 0 that every comparison and length is taken on (no time zone, no daylight time:
// the texts are the user's wall-clock times).

#include <cstdint>
#include <optional>

namespace calendrix {

struct BrokenDownTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const BrokenDownTime&) const = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // month 1..12
int daysInYear(int year);

// Year 0..9999, month 1..12, day within the month of that year, hour 0..23, minute 0..59.
bool isValidTime(const BrokenDownTime& time);

// "YYYYMMDDhhmm": exactly 12 characters, each field taken as the C library's atoi takes it (no
// check that they are digits), then checked as isValidTime.
std::optional<BrokenDownTime> parseDateText(const char* text);

// The stored "%02d/%02d/%04d" (day, month, year) and "%02d:%02d" (hour, minute) of an entry, as
// sscanf reads them, checked as isValidTime.
std::optional<BrokenDownTime> parseEntryTime(const char* date, const char* time);

// Minutes since 0000-01-01 00:00 of a valid time.
int64_t minuteNumber(const BrokenDownTime& time);

// Seconds from start to end; nullopt when the start's year is after the end's or the end is not
// after the start.
std::optional<int64_t> periodSeconds(const BrokenDownTime& start, const BrokenDownTime& end);

}  // namespace calendrix
