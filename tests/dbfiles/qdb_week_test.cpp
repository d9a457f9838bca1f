// ISO week dates of the trip database against the standard library's
// calendar, for every day from 1901 to 3000 (the calendar's years, century
// years that are no leap years included), and the edges of both directions.
#include "dbfiles/qdb.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

int AsDate(const year_month_day &ymd)
{
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(ymd.day()));
}

TEST(QdbWeeks, EveryDayFrom1901To3000MatchesTheCalendar)
{
    int failures = 0;
    for (sys_days d = sys_days(year(1901) / January / 1); d <= sys_days(year(3000) / December / 31) && failures < 10;
         d += days(1)) {
        // The ISO year and week are those of the week's Thursday.
        weekday wd(d);
        int iso_day = static_cast<int>(wd.iso_encoding()) - 1;
        sys_days thursday = d - days(iso_day) + days(3);
        year iso_year = year_month_day(thursday).year();
        int iso_week = static_cast<int>((thursday - sys_days(iso_year / January / 1)).count() / 7 + 1);

        int date = AsDate(year_month_day(d));
        int y = 0, w = 0, dow = 0;
        qdb_date_to_week(date, &y, &w, &dow);
        if (y != static_cast<int>(iso_year) || w != iso_week || dow != iso_day) {
            ADD_FAILURE() << date << ": got " << y << "-W" << w << "-" << dow << ", expected "
                          << static_cast<int>(iso_year) << "-W" << iso_week << "-" << iso_day;
            ++failures;
        }
        int back = qdb_week_to_date(static_cast<int>(iso_year), iso_week, iso_day);
        if (back != date) {
            ADD_FAILURE() << static_cast<int>(iso_year) << "-W" << iso_week << "-" << iso_day << " gave " << back
                          << ", expected " << date;
            ++failures;
        }
    }
}

TEST(QdbWeeks, DateToWeekEdges)
{
    const struct {
        int date, year, week, day;
    } cases[] = {
        {20081229, 2009, 1, 0},  // Monday of week 1 of the next year
        {20100103, 2009, 53, 6}, // Sunday of week 53 of the year before
        {20080617, 2008, 25, 1}, {20080616, 2008, 25, 0}, {19010101, 1901, 1, 1},
        {20991231, 2099, 53, 3}, {20000229, 2000, 9, 1}, // a leap day
        {20040101, 2004, 1, 3},
        {21000228, 2100, 8, 6}, {21000301, 2100, 9, 0}, // 2100 is no leap year
        {22001231, 2201, 1, 2}, {24000229, 2400, 9, 1}, // 2400 is one
        {30001231, 3001, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        int y = 0, w = 0, dow = 0;
        qdb_date_to_week(c.date, &y, &w, &dow);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(w, c.week);
        EXPECT_EQ(dow, c.day);
    }
    // Every output may be left out.
    int w = 0;
    qdb_date_to_week(20080617, nullptr, &w, nullptr);
    EXPECT_EQ(w, 25);
    qdb_date_to_week(20080617, nullptr, nullptr, nullptr);
}

TEST(QdbWeeks, WeekToDateEdges)
{
    const struct {
        int year, week, day, date;
    } cases[] = {
        {2009, 53, 6, 20100103}, {2009, 1, 0, 20081229},
        {2008, 53, 0, 20081229},                         // 2008 has 52 weeks: week 53 is week 1 of 2009
        {2009, 0, 0, 20081222},                          // week 0 is the week before week 1
        {2008, 25, 1, 20080617}, {2008, 9, 4, 20080229}, // a leap day
        {1901, 1, 0, 19001231},                          // the first ISO week of 1901 starts in 1900
        {2099, 53, 6, 21000103},
        {2100, 9, 0, 21000301},                          // the day after 28 February 2100
        {2400, 9, 2, 24000301}, {2400, 9, 1, 24000229},
        {3001, 1, 2, 30001231},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-W" + std::to_string(c.week) + "-" + std::to_string(c.day));
        EXPECT_EQ(qdb_week_to_date(c.year, c.week, c.day), c.date);
    }
}

} // namespace
