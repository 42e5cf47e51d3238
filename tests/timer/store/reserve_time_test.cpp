// Date texts, the day tables and periods.
#include <gtest/gtest.h>

#include "ReserveTime.h"

using namespace calendrix;

namespace {

// Checks the date functions by tables of input and expected result: parsing of 12-character date
// texts, the length of a period, the running minute number and the reading of stored Date and Time
// values. Periods are computed from parsed texts, so those cases rely on the parser as well. The
// minute number is compared with a sum built independently from the month lengths.
TEST(ReserveTime, DateTextsParseOnlyWhenWholeAndOnTheCalendar) {
    struct Case {
        const char* text;
        bool parses;
    } cases[] = {
        {"200302290000", false},  // 2003 is no leap year
        {"200402290000", true},   {"200012312359", true},
        {"190002290000", false},   // 1900 is none
        {"200002290000", true},    // 2000 is one
        {"2003040521000", false},  // 13 characters
        {"20030405210", false},   {"", false},
        {"200304052400", false},  // hour 24
        {"200304052360", false},  {"200313010000", false},
        {"200300010000", false},  {"200304310000", false},
        {"200304300000", true},   {"000001010000", true},
        {"-00101010000", false},  // a negative year
        {"2003 4 5 9 0", true},   // fields are taken as atoi takes them
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDateText(c.text).has_value(), c.parses) << c.text;
    EXPECT_FALSE(parseDateText(nullptr));
    EXPECT_EQ(*parseDateText("200304052100"), (BrokenDownTime{2003, 4, 5, 21, 0}));
}

// The expected seconds follow the calendar: from 28 February 2004 23:00 to 1 March 00:00 is one
// hour plus the leap day, 25 hours. From 31 December 1999 23:59 to 1 January 2001 is one minute
// plus the 366 days of 2000.
TEST(ReserveTime, PeriodsCountWholeMinutesAcrossMonthsAndYears) {
    struct Case {
        const char *start, *end;
        int64_t seconds;  // -1: refused
    } cases[] = {
        {"200312312330", "200401010030", 3600},
        {"200304052100", "200304060000", 10800},
        {"200304052100", "200304060001", 10860},
        {"200304052100", "200304052100", -1},  // equal
        {"200304052100", "200304052059", -1},  // before
        {"200401010000", "200312312359", -1},  // the start's year after the end's
        {"200402282300", "200403010000", 25 * 3600},
        {"200302282300", "200303010000", 3600},
        {"199912312359", "200101010000", (366 * 1440 + 1) * 60},
    };
    for (const auto& c : cases) {
        const auto period = periodSeconds(*parseDateText(c.start), *parseDateText(c.end));
        // A refused period has no value and becomes -1, which no accepted period can equal, as its
        // end lies after its start.
        EXPECT_EQ(period.value_or(-1), c.seconds) << c.start << " " << c.end;
    }
}

TEST(ReserveTime, TheMinuteCountAgreesWithTheDayTablesSummedYearByYear) {
    int64_t days = 0;  // days before 1 January of `year`
    for (int year = 0; year <= 2500; ++year) {
        // 1 January of year 0 counts as day 1, not day 0, so its midnight is minute 1440. ASSERT
        // stops at the first wrong year, since later sums would only repeat the error.
        ASSERT_EQ(minuteNumber({year, 1, 1, 0, 0}), (days + 1) * 1440) << year;
        int inYear = 0;
        for (int month = 1; month <= 12; ++month)
            inYear += daysInMonth(year, month);
        ASSERT_EQ(inYear, daysInYear(year)) << year;
        days += inYear;
    }
}

// The day comes before the month, and leading zeros may be missing. Impossible dates, letters,
// hour 24, a missing year and empty texts give no value.
TEST(ReserveTime, StoredDatesAndTimesReadAsTheWritersWroteThem) {
    EXPECT_EQ(parseEntryTime("05/04/2003", "21:00"), (BrokenDownTime{2003, 4, 5, 21, 0}));
    EXPECT_EQ(parseEntryTime("5/4/2003", "9:5"), (BrokenDownTime{2003, 4, 5, 9, 5}));
    EXPECT_FALSE(parseEntryTime("31/02/2003", "21:00"));
    EXPECT_FALSE(parseEntryTime("ab/cd/efgh", "21:00"));
    EXPECT_FALSE(parseEntryTime("05/04/2003", "24:00"));
    EXPECT_FALSE(parseEntryTime("05/04", "21:00"));
    EXPECT_FALSE(parseEntryTime("", ""));
}

}  // namespace
