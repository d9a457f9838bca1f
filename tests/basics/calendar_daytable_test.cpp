// The calendar's day table: ISO-week layout, selection, summary, Undo and
// Clear, and the rectangle rule of a drag.
#include "basics/DayTable.h"

#include "basics/SelectionState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// weekday runs from 0 for Monday to 6 for Sunday, the encoding the day table's functions take.
struct IsoDay {
    std::int32_t year, week, weekday;
};

// ISO week date of yyyymmdd, computed here on its own.
IsoDay Iso(std::int32_t date)
{
    using namespace std::chrono;
    // Splits yyyymmdd arithmetically: 20091231 gives year 2009, month 12, day 31.
    const sys_days d{year(date / 10000) / month(unsigned(date / 100 % 100)) / std::chrono::day(unsigned(date % 100))};
    const int weekday = int(std::chrono::weekday(d).iso_encoding()) - 1;
    // The Thursday of a day's Monday-to-Sunday week decides its ISO year. For 20100103, a Sunday
    // with weekday 6, that Thursday is 20091231, so the day belongs to ISO 2009.
    const sys_days thursday = d - days(weekday) + days(3);
    const int isoYear = int(year_month_day(thursday).year());
    // The week number is the day count from January 1 of the ISO year to that Thursday, divided by
    // 7, plus 1: for 20091231 it is 364/7 + 1 = 53.
    const int week = int((thursday - sys_days(year(isoYear) / January / 1)).count() / 7 + 1);
    return {isoYear, week, weekday};
}

// Select, Deselect, Selected and Flags let the tests name days by yyyymmdd while the table itself
// takes ISO year, week and weekday.
void Select(std::int32_t date)
{
    const IsoDay d = Iso(date);
    SelectDay(d.year, d.week, d.weekday);
}

void Deselect(std::int32_t date)
{
    const IsoDay d = Iso(date);
    DeselectDay(d.year, d.week, d.weekday);
}

int Selected(std::int32_t date)
{
    const IsoDay d = Iso(date);
    return IsDaySelected(d.year, d.week, d.weekday);
}

std::uint8_t Flags(std::int32_t date)
{
    const IsoDay d = Iso(date);
    const std::int32_t p = DayPosition(d.year, d.week, d.weekday);
    // A negative DayPosition means the day is outside the table, so 0xFF is returned instead of
    // indexing DayFlags with it.
    return p < 0 ? 0xFF : DayFlags[p];
}

// Every weekday (Monday to Friday) from first to last, as a day list would have them.
std::vector<std::int32_t> Weekdays(std::int32_t first, std::int32_t last)
{
    using namespace std::chrono;
    auto toDays = [](std::int32_t date) {
        return sys_days{year(date / 10000) / month(unsigned(date / 100 % 100)) / std::chrono::day(unsigned(date % 100))};
    };
    std::vector<std::int32_t> dates;
    for (sys_days d = toDays(first); d <= toDays(last); d += days(1)) {
        // iso_encoding is 6 for Saturday and 7 for Sunday, so those days are skipped.
        if (std::chrono::weekday(d).iso_encoding() > 5)
            continue;
        const year_month_day ymd(d);
        dates.push_back(int(ymd.year()) * 10000 + int(unsigned(ymd.month())) * 100 + int(unsigned(ymd.day())));
    }
    return dates;
}

class DayTableTest : public ::testing::Test {
protected:
    // The day table is global state, so releasing it before and after each test keeps one test's
    // table and selection out of the next.
    void SetUp() override { ReleaseDayTable(); }
    void TearDown() override { ReleaseDayTable(); }
};

TEST_F(DayTableTest, WeeksOfIsoYears)
{
    struct Row {
        std::int32_t year;
        int weeks;
    };
    const Row rows[] = {{2004, 53}, {2008, 52}, {2009, 53}, {2010, 52}, {2015, 53},
                        {2020, 53}, {2021, 52}, {2026, 53}, {1900, 52}, {2000, 52}};
    for (const Row &row : rows)
        EXPECT_EQ(WeeksOfIsoYear(row.year), row.weeks) << row.year;
}

TEST_F(DayTableTest, OneIsoYearGivesOneColumnPerWeek)
{
    struct Row {
        const char *name;
        std::vector<std::int32_t> dates;
        std::int32_t firstYear, lastYear, columns;
    };
    const Row rows[] = {
        // 2009/12/31 and 2010/01/03 both lie in ISO week 53 of 2009.
        {"week 53 of 2009", {20090302, 20091231, 20100103}, 2009, 2009, 1 + 53},
        {"2010 has 52 weeks", {20100104, 20100615, 20110102}, 2010, 2010, 1 + 52},
        {"2008/12/29 is in ISO 2009", {20081229, 20090105}, 2009, 2009, 1 + 53},
        {"two years", {20090302, 20100104}, 2009, 2010, 1 + 53 + 52},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Releasing before each row matters because a rebuild over the same ISO years keeps the
        // existing table, as RebuildKeepsTheSelectionWhileTheYearsStay shows.
        ReleaseDayTable();
        RebuildDayTable(row.dates);
        EXPECT_TRUE(TableRenewed);
        EXPECT_EQ(FirstYear, row.firstYear);
        EXPECT_EQ(LastYear, row.lastYear);
        // Column 0 is the label column, so the count is 1 plus the weeks of every ISO year in the
        // range.
        EXPECT_EQ(CalendarColumnCount(), row.columns);
        for (const std::int32_t date : row.dates)
            EXPECT_EQ(Flags(date), DAY_HAS_DATA) << date;
    }
}

TEST_F(DayTableTest, Week53OfDecemberAndJanuary)
{
    RebuildDayTable({20091231, 20100103});
    // Within a year, a day's position is (week - 1) * 7 + weekday; week 53, Thursday gives 52*7 +
    // 3.
    EXPECT_EQ(DayPosition(2009, 53, 3), 52 * 7 + 3);
    EXPECT_EQ(DayPosition(2009, 53, 6), 52 * 7 + 6);
    EXPECT_EQ(PositionToDate(52 * 7 + 3), 20091231);
    EXPECT_EQ(PositionToDate(52 * 7 + 6), 20100103);
    EXPECT_EQ(DayFlags[52 * 7 + 3], DAY_HAS_DATA);
    EXPECT_EQ(DayFlags[52 * 7 + 6], DAY_HAS_DATA);

    SelectDay(2009, 53, 3);
    SelectDay(2009, 53, 6);
    EXPECT_EQ(DaysSelectedText, "2 days selected between 2009/12/31 and 2010/01/03");
}

TEST_F(DayTableTest, ColumnsAndWeeksMapBothWays)
{
    RebuildDayTable({20081229, 20101231}); // ISO years 2009 (53 weeks) and 2010 (52)
    ASSERT_EQ(CalendarColumnCount(), 1 + 53 + 52);
    struct Row {
        std::int32_t column, year, week;
    };
    // ISO 2009 takes columns 1 to 53, so week 1 of 2010 starts at column 54 and its week 52 is
    // column 105.
    const Row rows[] = {{1, 2009, 1}, {53, 2009, 53}, {54, 2010, 1}, {105, 2010, 52}};
    for (const Row &row : rows) {
        std::int32_t year = 0, week = 0;
        ASSERT_TRUE(ColumnToWeek(row.column, year, week)) << row.column;
        EXPECT_EQ(year, row.year) << row.column;
        EXPECT_EQ(week, row.week) << row.column;
        EXPECT_EQ(WeekToColumn(row.year, row.week), row.column);
    }
    std::int32_t year = 0, week = 0, weekday = 0;
    EXPECT_FALSE(ColumnToWeek(0, year, week));
    EXPECT_FALSE(ColumnToWeek(106, year, week));
    // 2010 has only 52 weeks, and 2011 is outside the table; both give -1.
    EXPECT_EQ(WeekToColumn(2010, 53), -1);
    EXPECT_EQ(WeekToColumn(2011, 1), -1);

    // Every column round-trips, and every day of a column maps to its date.
    for (std::int32_t column = 1; column < CalendarColumnCount(); ++column) {
        ASSERT_TRUE(ColumnToWeek(column, year, week));
        EXPECT_EQ(WeekToColumn(year, week), column);
        // Rows 3 to 9 are the day rows, Monday to Sunday, so the weekday is row - 3.
        for (std::int32_t row = 3; row < 10; ++row) {
            ASSERT_TRUE(CellToDay(column, row, year, week, weekday));
            const IsoDay expected = Iso(PositionToDate(DayPosition(year, week, weekday)));
            EXPECT_EQ(expected.year, year);
            EXPECT_EQ(expected.week, week);
            EXPECT_EQ(expected.weekday, row - 3);
        }
    }
    // Header rows stand for the week's Sunday; the label column for nothing.
    ASSERT_TRUE(CellToDay(54, 0, year, week, weekday));
    EXPECT_EQ(weekday, 6);
    EXPECT_FALSE(CellToDay(0, 5, year, week, weekday));
    // Row 10 lies below Sunday, the last day row.
    EXPECT_FALSE(CellToDay(5, 10, year, week, weekday));
}

TEST_F(DayTableTest, PositionsAndDatesAgree)
{
    RebuildDayTable({20040101, 20101231}); // 2004 starts in ISO 2004, 53 weeks
    // Each ISO year gets a block of DAYS_PER_YEAR_BLOCK positions. The table spans 2004 to 2010,
    // seven years, so the loop covers seven blocks.
    for (std::int32_t p = 0; p < (LastYear - FirstYear + 1) * DAYS_PER_YEAR_BLOCK; ++p) {
        const std::int32_t date = PositionToDate(p);
        const std::int32_t rest = p % DAYS_PER_YEAR_BLOCK;
        // In a 52-week year, positions from 7 * 52 on within the block belong to no date.
        if (rest >= 7 * WeeksInYear[p / DAYS_PER_YEAR_BLOCK]) {
            EXPECT_EQ(date, -1) << p; // the unused week 53 of a 52-week year
            continue;
        }
        const IsoDay d = Iso(date);
        EXPECT_EQ(DayPosition(d.year, d.week, d.weekday), p) << date;
    }
    EXPECT_EQ(PositionToDate(-1), -1);
    // 7 * DAYS_PER_YEAR_BLOCK is the first position past the seven year blocks.
    EXPECT_EQ(PositionToDate(7 * DAYS_PER_YEAR_BLOCK), -1);
}

TEST_F(DayTableTest, IsDaySelectedOutsideTheTableAnswersZero)
{
    EXPECT_EQ(IsDaySelected(2009, 10, 0), 0) << "no table";

    RebuildDayTable({20090302, 20101231}); // ISO 2009 .. 2010
    // The loops also select week 53 of 2010, which does not exist; those calls must select
    // nothing, as the third row below checks.
    for (std::int32_t week = 1; week <= 53; ++week)
        for (std::int32_t weekday = 0; weekday < 7; ++weekday) {
            SelectDay(2009, week, weekday);
            SelectDay(2010, week, weekday);
        }
    struct Row {
        const char *name;
        std::int32_t year, week, weekday;
        int expected;
    };
    const Row rows[] = {
        {"selected day", 2009, 10, 0, 1},
        {"week 53 of a 53-week year", 2009, 53, 6, 1},
        {"week 53 of a 52-week year", 2010, 53, 0, 0},
        {"week 0", 2010, 0, 3, 0},
        {"week 54", 2009, 54, 0, 0},
        {"year before the range", 2008, 10, 0, 0},
        {"year after the range", 2011, 1, 0, 0},
        {"weekday 7", 2010, 52, 7, 0},
        {"weekday -1", 2009, 1, -1, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(IsDaySelected(row.year, row.week, row.weekday), row.expected) << row.name;
}

TEST_F(DayTableTest, SummaryTexts)
{
    // Only weekdays have data, so the weekend days of March 2009 can be selected but are never
    // counted in the summary.
    const std::vector<std::int32_t> march = Weekdays(20090302, 20090331);
    struct Row {
        const char *name;
        std::vector<std::int32_t> select;
        const char *text;
    };
    const Row rows[] = {
        {"none", {}, "0 days selected"},
        {"one", {20090302}, "1 day selected: 2009/03/02"},
        {"twelve",
         {20090302, 20090304, 20090306, 20090309, 20090311, 20090313, 20090316, 20090318,
          20090320, 20090323, 20090325, 20090327},
         "12 days selected between 2009/03/02 and 2009/03/27"},
        {"out of order", {20090327, 20090302, 20090310}, "3 days selected between 2009/03/02 and 2009/03/27"},
        // A selected day without data is not counted.
        {"weekend without data", {20090307, 20090308}, "0 days selected"},
        {"one with data, one without", {20090308, 20090309}, "1 day selected: 2009/03/09"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReleaseDayTable();
        RebuildDayTable(march);
        for (const std::int32_t date : row.select)
            Select(date);
        EXPECT_EQ(DaysSelectedText, row.text);
        for (const std::int32_t date : row.select)
            EXPECT_EQ(Selected(date), 1) << date;
    }
}

TEST_F(DayTableTest, DeselectingTheEndsMovesTheRange)
{
    RebuildDayTable(Weekdays(20090302, 20090331));
    for (const std::int32_t date : {20090303, 20090305, 20090310, 20090320})
        Select(date);
    // The summary's first and last dates come only from selected days with data.
    Select(20090307); // no data: never the first or last of the summary
    EXPECT_EQ(DaysSelectedText, "4 days selected between 2009/03/03 and 2009/03/20");

    struct Step {
        std::int32_t deselect;
        const char *text;
    };
    const Step steps[] = {
        {20090303, "3 days selected between 2009/03/05 and 2009/03/20"},
        {20090320, "2 days selected between 2009/03/05 and 2009/03/10"},
        {20090307, "2 days selected between 2009/03/05 and 2009/03/10"},
        {20090310, "1 day selected: 2009/03/05"},
        {20090310, "1 day selected: 2009/03/05"}, // already deselected
        {20090305, "0 days selected"},
    };
    for (const Step &step : steps) {
        Deselect(step.deselect);
        EXPECT_EQ(DaysSelectedText, step.text) << step.deselect;
        // Deselecting a day that is already deselected changes nothing, so the count and text stay
        // the same.
        EXPECT_EQ(Selected(step.deselect), 0);
    }
    Select(20090331);
    EXPECT_EQ(DaysSelectedText, "1 day selected: 2009/03/31");
}

TEST_F(DayTableTest, RebuildKeepsTheSelectionWhileTheYearsStay)
{
    RebuildDayTable(Weekdays(20090105, 20091231));
    Select(20090302);
    Select(20090615);
    Select(20090614); // Sunday, no data in the first route
    ASSERT_EQ(DaysSelectedText, "2 days selected between 2009/03/02 and 2009/06/15");

    struct Row {
        const char *name;
        std::vector<std::int32_t> dates;
        bool renewed;
        int keeps; // IsDaySelected of 2009/06/14 afterwards
        const char *text;
    };
    const Row rows[] = {
        // Same ISO years: the selection stays; only the data flags change.
        {"other route, same years", {20081229, 20090614, 20090615, 20100103}, false, 1,
         "2 days selected between 2009/06/14 and 2009/06/15"},
        {"last year changes", {20090302, 20100104}, true, 0, "0 days selected"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both dates of the first row lie in ISO 2009, so the table is kept and 2009/06/14,
        // selected earlier, becomes a counted day once it has data.
        RebuildDayTable(row.dates);
        EXPECT_EQ(TableRenewed, row.renewed);
        EXPECT_EQ(Selected(20090614), row.keeps);
        EXPECT_EQ(DaysSelectedText, row.text);
    }

    // The first year changing clears as well.
    Select(20100104);
    RebuildDayTable({20100104});
    EXPECT_TRUE(TableRenewed);
    EXPECT_EQ(Selected(20100104), 0);
}

TEST_F(DayTableTest, EmptyDayListReleasesTheTable)
{
    RebuildDayTable(Weekdays(20090302, 20090331));
    Select(20090302);
    ASSERT_EQ(Selected(20090302), 1);

    // An empty list resets every piece of shared state, leaving only the label column.
    RebuildDayTable({});
    EXPECT_EQ(FirstYear, 0);
    EXPECT_EQ(DayFlags, nullptr);
    EXPECT_EQ(DaysSelectedText, "0 days selected");
    EXPECT_EQ(DaysSelectedCount, 0);
    EXPECT_EQ(PendingChanges, 0);
    EXPECT_EQ(IsDaySelected(2009, 10, 0), 0);
    EXPECT_EQ(CalendarColumnCount(), 1);

    // The same years afterwards give a new, empty table.
    RebuildDayTable(Weekdays(20090302, 20090331));
    EXPECT_TRUE(TableRenewed);
    EXPECT_EQ(Selected(20090302), 0);
}

TEST_F(DayTableTest, YearsOutsideTheLimitsAreLeftOut)
{
    // The years 1850 and 4000 are dropped from the range; when nothing is left, no table is built.
    RebuildDayTable({18500104, 20090302, 40000103});
    EXPECT_EQ(FirstYear, 2009);
    EXPECT_EQ(LastYear, 2009);
    RebuildDayTable({18500104, 40000103});
    EXPECT_EQ(DayFlags, nullptr);
    EXPECT_EQ(DaysSelectedText, "0 days selected");
}

TEST_F(DayTableTest, RebuildFromDayListEntries)
{
    // Each entry is read by its leading date, with the trailing text ignored; an entry that does
    // not start with a date is skipped.
    RebuildDayTableFromList({"2009/12/31, week 53, Thu", "not a date", "2010/01/03, week 53, Sun"});
    EXPECT_EQ(FirstYear, 2009);
    EXPECT_EQ(LastYear, 2009);
    EXPECT_EQ(Flags(20091231), DAY_HAS_DATA);
    EXPECT_EQ(Flags(20100103), DAY_HAS_DATA);
    RebuildDayTableFromList({"garbage"});
    EXPECT_EQ(DayFlags, nullptr);
}

TEST_F(DayTableTest, UndoReturnsToTheSavedSelection)
{
    RebuildDayTable(Weekdays(20090302, 20090331));
    Select(20090303);
    Select(20090310);
    SaveDaySelection(); // mouse-down
    // Tests set PendingChanges to 0 by hand after the save, as a drag does at mouse-down.
    PendingChanges = 0;
    Deselect(20090303);
    Select(20090317);
    Select(20090318);
    EXPECT_EQ(PendingChanges, 3);
    // PendingChanges counts days whose state differs from the saved one, so returning 2009/03/18
    // to its saved state takes it from 3 to 2.
    Deselect(20090318); // back to its saved state
    EXPECT_EQ(PendingChanges, 2);
    EXPECT_EQ(DaysSelectedText, "2 days selected between 2009/03/10 and 2009/03/17");

    // Undo copies the saved state back and zeroes the count of changes.
    UndoDaySelection();
    EXPECT_EQ(PendingChanges, 0);
    EXPECT_EQ(DaysSelectedText, "2 days selected between 2009/03/03 and 2009/03/10");
    EXPECT_EQ(Selected(20090303), 1);
    EXPECT_EQ(Selected(20090317), 0);
}

TEST_F(DayTableTest, ClearThenUndoRestoresEverything)
{
    RebuildDayTable(Weekdays(20090302, 20090331));
    EXPECT_FALSE(ClearDaySelection()) << "nothing selected";

    Select(20090304);
    Select(20090326);
    Select(20090308); // selected without data: Clear takes it too
    SaveDaySelection();
    PendingChanges = 0;
    Select(20090312);
    ASSERT_EQ(PendingChanges, 1);

    // Clear counts changes against the selection just before it, not the earlier save: four days
    // were selected (03/04, 03/08, 03/12, 03/26), and all four change. That is why Undo afterwards
    // brings 03/12 back as well.
    ASSERT_TRUE(ClearDaySelection());
    EXPECT_EQ(PendingChanges, 4);
    EXPECT_EQ(DaysSelectedText, "0 days selected");
    EXPECT_EQ(Selected(20090308), 0);

    // With nothing left selected, Clear returns false and touches neither the saved state nor the
    // count.
    EXPECT_FALSE(ClearDaySelection());
    EXPECT_EQ(PendingChanges, 4) << "a second Clear leaves Undo as it was";

    UndoDaySelection();
    EXPECT_EQ(PendingChanges, 0);
    EXPECT_EQ(DaysSelectedText, "3 days selected between 2009/03/04 and 2009/03/26");
    EXPECT_EQ(Selected(20090308), 1);
    EXPECT_EQ(Selected(20090312), 1);

    // Only a day without data selected: Clear still clears it.
    ReleaseDayTable();
    RebuildDayTable(Weekdays(20090302, 20090331));
    Select(20090308);
    EXPECT_TRUE(ClearDaySelection());
    EXPECT_EQ(Selected(20090308), 0);
}

TEST_F(DayTableTest, ColumnHeaderLabels)
{
    RebuildDayTable({20090101, 20091231});
    struct Row {
        std::int32_t week, sunday;
        int month, shift;
    };
    // The month is that of the week's Sunday. LabelShift counts weeks from the month's second
    // Sunday: the 1st gives -1, the 8th 0, the 15th 1 and the 29th 3. The 2010/01/03 Sunday of
    // week 53 gives January with -1.
    const Row rows[] = {
        {9, 20090301, 3, -1}, // first Sunday of March: the label starts one column later
        {10, 20090308, 3, 0}, // second Sunday: the label starts here
        {11, 20090315, 3, 1},
        {13, 20090329, 3, 3},
        {53, 20100103, 1, -1},
    };
    for (const Row &row : rows) {
        WeekHeader header;
        ASSERT_TRUE(ColumnHeader(WeekToColumn(2009, row.week), header));
        EXPECT_EQ(header.Year, 2009);
        EXPECT_EQ(header.Week, row.week);
        EXPECT_EQ(header.SundayDate, row.sunday);
        EXPECT_EQ(header.Month, row.month);
        EXPECT_EQ(header.LabelShift, row.shift) << row.week;
    }
    WeekHeader header;
    EXPECT_FALSE(ColumnHeader(0, header));
}

TEST_F(DayTableTest, ScrollShowsTheLastDateAtTheRight)
{
    RebuildDayTable({20081229, 20101231}); // 2009 (53 weeks) .. 2010
    struct Row {
        std::int32_t date, visible, left;
    };
    // The left column is the date's week column + 1 - visible, held at 1 at least: week 2 of 2009
    // is column 2, and 2 + 1 - 10 < 1 gives 1, as does showing 200 columns of a 105-column table.
    const Row rows[] = {
        {20101231, 50, 105 + 1 - 50}, // week 52 of 2010 is column 105
        {20100103, 10, 53 + 1 - 10},  // week 53 of 2009
        {20090105, 10, 1},
        {20101231, 200, 1},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LeftColumnForDate(row.date, row.visible), row.left) << row.date << " " << row.visible;
}

// ---- drags ----

class DragTest : public DayTableTest {
protected:
    void SetUp() override
    {
        DayTableTest::SetUp();
        // Every weekday from 2009/01/05 to 2009/12/31 lies in ISO 2009, so the grid has 53 week
        // columns.
        RebuildDayTable(Weekdays(20090105, 20091231));
    }

    // The drag as the window does it: save at mouse-down, then every pointer
    // cell in turn.
    struct Cell {
        std::int32_t column, row;
    };
    void Drag(Cell press, std::initializer_list<Cell> moves)
    {
        SaveDaySelection();
        PendingChanges = 0;
        std::int32_t year = 0, week = 0, weekday = 0;
        ASSERT_TRUE(CellToDay(press.column, press.row, year, week, weekday));
        // Whether the drag selects or deselects is fixed by the pressed day's state before any
        // change is made.
        const bool deselects = IsDaySelected(year, week, weekday);
        CellRange previous;
        for (const Cell &move : moves) {
            // The rectangle is always rebuilt from the press cell, and the previous one is passed
            // along so that cells which leave the rectangle can be restored.
            const CellRange current = DragRange(press.column, press.row, move.column, move.row);
            ApplyDragRange(previous, current, deselects);
            ExpectRuleHoldsEverywhere(current, deselects);
            previous = current;
        }
    }

    // Every day of the grid follows the rule, and PendingChanges counts the
    // days that differ from their saved state.
    void ExpectRuleHoldsEverywhere(const CellRange &range, bool deselects)
    {
        std::int32_t differing = 0;
        for (std::int32_t column = 1; column < CalendarColumnCount(); ++column)
            for (std::int32_t row = 3; row < 10; ++row) {
                std::int32_t year = 0, week = 0, weekday = 0;
                ASSERT_TRUE(CellToDay(column, row, year, week, weekday));
                const std::uint8_t flags = DayFlags[DayPosition(year, week, weekday)];
                // Inside the rectangle a day takes the drag's direction; outside it, the day goes
                // back to its saved state.
                const bool expected = DragRuleSelects(range.Contains(column, row), deselects, flags & DAY_SAVED);
                ASSERT_EQ(bool(flags & DAY_SELECTED), expected) << column << "," << row;
                // A day counts as a pending change when its selected bit differs from its saved
                // bit.
                differing += bool(flags & DAY_SELECTED) != bool(flags & DAY_SAVED);
            }
        EXPECT_EQ(PendingChanges, differing);
    }

    static std::int32_t Column(std::int32_t date) { return WeekToColumn(Iso(date).year, Iso(date).week); }
    static std::int32_t Row(std::int32_t date) { return 3 + Iso(date).weekday; }
};

TEST_F(DragTest, RuleTable)
{
    struct Row {
        bool inside, deselects, saved, selects;
    };
    // Rows are inside, deselects, saved, expected: inside the rectangle the result is !deselects,
    // outside it equals saved.
    const Row rows[] = {
        {true, false, false, true},   {true, false, true, true},   {true, true, false, false},
        {true, true, true, false},    {false, false, false, false}, {false, false, true, true},
        {false, true, false, false},  {false, true, true, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DragRuleSelects(row.inside, row.deselects, row.saved), row.selects)
            << row.inside << row.deselects << row.saved;
}

TEST_F(DragTest, RangeIsHeldToDayCells)
{
    struct Row {
        const char *name;
        std::int32_t pressColumn, pressRow, column, row;
        bool empty;
        std::int32_t left, top, right, bottom;
    };
    // A pointer outside the day cells is held to them: headers give row 3, labels give column 1,
    // and past the end gives column 53 and row 9. A press on a header or label row, or on the
    // label column, gives an empty range.
    const Row rows[] = {
        {"one cell", 5, 4, 5, 4, false, 5, 4, 5, 4},
        {"backwards", 10, 9, 7, 3, false, 7, 3, 10, 9},
        {"pointer over the headers", 10, 6, 12, 0, false, 10, 3, 12, 6},
        {"pointer over the labels", 10, 6, 0, 8, false, 1, 6, 10, 8},
        {"pointer past the end", 50, 5, 500, 50, false, 50, 5, 53, 9},
        {"pressed on a header", 10, 1, 12, 5, true, 0, 0, 0, 0},
        {"pressed on a label", 0, 5, 12, 5, true, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        const CellRange range = DragRange(row.pressColumn, row.pressRow, row.column, row.row);
        EXPECT_EQ(range.Empty(), row.empty) << row.name;
        if (row.empty)
            continue;
        EXPECT_EQ(range.Left, row.left) << row.name;
        EXPECT_EQ(range.Top, row.top) << row.name;
        EXPECT_EQ(range.Right, row.right) << row.name;
        EXPECT_EQ(range.Bottom, row.bottom) << row.name;
    }
}

TEST_F(DragTest, GrowingAndShrinkingRectangle)
{
    Select(20090318); // Wednesday of week 12, selected before the drag
    Select(20090329); // a Sunday without data
    const std::int32_t c = Column(20090302); // Monday of week 10
    // The last move leaves columns c to c+1 and rows 3 to 4, which are the Mondays and Tuesdays of
    // weeks 10 and 11. Cells from the larger earlier rectangles return to their saved state.
    Drag({c, 3}, {{c, 3}, {c + 2, 5}, {c + 3, 9}, {c + 1, 4}});
    // Left with weeks 10-11, Monday and Tuesday: the rest went back.
    EXPECT_EQ(Selected(20090302), 1);
    EXPECT_EQ(Selected(20090310), 1);
    EXPECT_EQ(Selected(20090304), 0);
    EXPECT_EQ(Selected(20090318), 1) << "restored, selected before";
    EXPECT_EQ(Selected(20090329), 1) << "restored, selected before";
    EXPECT_EQ(Selected(20090326), 0);
    // Counted are 03/02, 03/03, 03/09, 03/10 and the saved 03/18; the Sunday 03/29 has no data.
    EXPECT_EQ(DaysSelectedText, "5 days selected between 2009/03/02 and 2009/03/18");

    UndoDaySelection();
    EXPECT_EQ(PendingChanges, 0);
    EXPECT_EQ(DaysSelectedText, "1 day selected: 2009/03/18");
}

TEST_F(DragTest, DragFromASelectedDayDeselects)
{
    for (const std::int32_t date : Weekdays(20090601, 20090630))
        Select(date);
    const std::int32_t c = Column(20090609); // Tuesday of week 24
    // Pressing on a selected day deselects Tuesday to Thursday of weeks 24 to 26, 9 days, leaving
    // 22 - 9 = 13 of June's weekdays.
    Drag({c, Row(20090609)}, {{c + 1, Row(20090611)}, {c + 2, Row(20090611)}});
    for (const std::int32_t date : {20090609, 20090610, 20090611, 20090616, 20090618, 20090625})
        EXPECT_EQ(Selected(date), 0) << date;
    for (const std::int32_t date : {20090601, 20090608, 20090612, 20090626, 20090630})
        EXPECT_EQ(Selected(date), 1) << date;
    EXPECT_EQ(DaysSelectedText, "13 days selected between 2009/06/01 and 2009/06/30");
}

TEST_F(DragTest, DragAcrossTheYearEnd)
{
    ReleaseDayTable();
    RebuildDayTable(Weekdays(20091221, 20100115));
    const std::int32_t c = Column(20091228); // week 53 of 2009
    // Columns c and c+1 are week 53 of 2009 and week 1 of 2010. Rows 3 to 9 give 14 days, of which
    // 10 are weekdays with data; the Sundays are selected but not counted.
    Drag({c, 3}, {{c + 1, 9}});
    EXPECT_EQ(DaysSelectedText, "10 days selected between 2009/12/28 and 2010/01/08");
    EXPECT_EQ(IsDaySelected(2010, 1, 6), 1) << "the Sunday without data";
}

TEST_F(DragTest, PressOnAHeaderSelectsNothing)
{
    SaveDaySelection();
    const CellRange range = DragRange(10, 1, 20, 9);
    // A default CellRange serves as the previous range, as at a drag's first move. A range pressed
    // on a header is empty, so nothing changes.
    ApplyDragRange(CellRange(), range, false);
    EXPECT_EQ(DaysSelectedCount, 0);
    EXPECT_EQ(PendingChanges, 0);
}

} // namespace
