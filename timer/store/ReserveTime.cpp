/*
 * Turns date texts into checked times and times into a single minute count, so that lengths and
 * overlaps become plain subtraction. Both parsers pass their fields through isValidTime, and
 * minuteNumber relies on that check because it uses the month to index the day table. Nothing here
 * keeps state; failure is reported as nullopt.
 */
#include "ReserveTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace calendrix {

namespace {
constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    return month == 2 && isLeapYear(year) ? 29 : monthDays[month - 1];
}

int daysInYear(int year) {
    return isLeapYear(year) ? 366 : 365;
}

bool isValidTime(const BrokenDownTime& t) {
    // The month range must be tested before daysInMonth runs, or month 0 or 13 would index outside
    // monthDays.
    return t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59;
}

std::optional<BrokenDownTime> parseDateText(const char* text) {
    if (!text || std::strlen(text) != 12) return std::nullopt;
    // Each field is copied out first, since atoi would otherwise run on into the digits of the
    // next one.
    const auto field = [text](int at, int length) {
        return std::atoi(std::string(text + at, length).c_str());
    };
    const BrokenDownTime t{field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2)};
    if (!isValidTime(t)) return std::nullopt;
    return t;
}

std::optional<BrokenDownTime> parseEntryTime(const char* date, const char* time) {
    BrokenDownTime t;
    if (!date || !time || std::sscanf(date, "%2d/%2d/%4d", &t.day, &t.month, &t.year) != 3 ||
        std::sscanf(time, "%2d:%2d", &t.hour, &t.minute) != 2 || !isValidTime(t))
        return std::nullopt;
    return t;
}

int64_t minuteNumber(const BrokenDownTime& t) {
    // Days of the years before: 365 each and one more for each leap year among them (year 0 is one).
    const int64_t y = t.year;
    // The divisions round up to count leap years before y: for 2024, 506 - 21 + 6 = 491.
    int64_t days = 365 * y + (y + 3) / 4 - (y + 99) / 100 + (y + 399) / 400;
    for (int month = 1; month < t.month; ++month)
        days += daysInMonth(t.year, month);
    days += t.day;
    return (days * 24 + t.hour) * 60 + t.minute;
}

std::optional<int64_t> periodSeconds(const BrokenDownTime& start, const BrokenDownTime& end) {
    if (start.year > end.year) return std::nullopt;
    const int64_t from = minuteNumber(start), to = minuteNumber(end);
    if (to <= from) return std::nullopt;
    // 23:30 to 00:15 the next day is 45 minutes, so 2700.
    return (to - from) * 60;
}

}  // namespace calendrix
