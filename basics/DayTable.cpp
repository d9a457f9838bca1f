// The calendar's day table: flags per day, the selection counts and summary,
// and the mapping between grid cells and days.
#include "basics/DayTable.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "dbfiles/qdb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::int32_t FirstYear = 0;
std::int32_t LastYear = 0;
std::int8_t *WeeksInYear = nullptr;
std::uint8_t *DayFlags = nullptr;
std::int32_t DaysSelectedCount = 0;
std::int32_t FirstSelectedPos = 0;
std::int32_t LastSelectedPos = 0;
std::int32_t PendingChanges = 0;
bool TableRenewed = false;

namespace {

constexpr const char *REBUILD_WHERE = "TFormCalendar::RebuildGrid";

// Grid columns of the table, 1 + the sum of WeeksInYear, kept with the table.
std::int32_t ColumnCount = 1;

// DayFlags doubles as the table's marker: WeeksInYear is allocated and freed together with it, so
// every other check can rest on this one pointer.
bool HasTable()
{
    return DayFlags != nullptr;
}

// For example, FirstYear 2008 and LastYear 2009 give 2 x 371 = 742 entries. Without a table this
// is 0, so the loops over all entries do nothing.
std::int32_t TableEntries()
{
    return HasTable() ? (LastYear - FirstYear + 1) * DAYS_PER_YEAR_BLOCK : 0;
}

constexpr std::uint8_t COUNTED = DAY_HAS_DATA | DAY_SELECTED;

// A selected day without data keeps its DAY_SELECTED bit but stays out of the count and the
// summary.
bool Counted(std::uint8_t flags)
{
    return (flags & COUNTED) == COUNTED;
}

// One pass in position order: the first counted entry sets FirstSelectedPos, and each counted
// entry moves LastSelectedPos. When nothing is counted, both positions keep their old values; they
// are read only while DaysSelectedCount >= 1.
void RecountSelection()
{
    DaysSelectedCount = 0;
    const std::int32_t n = TableEntries();
    for (std::int32_t p = 0; p < n; ++p) {
        if (!Counted(DayFlags[p]))
            continue;
        if (DaysSelectedCount == 0)
            FirstSelectedPos = p;
        LastSelectedPos = p;
        ++DaysSelectedCount;
    }
}

// Select or deselect the entry at p; the summary is left to the caller.
void SetSelected(std::int32_t p, bool select)
{
    std::uint8_t &flags = DayFlags[p];
    const bool selected = flags & DAY_SELECTED;
    if (selected == select)
        return;
    // For example, a saved-selected day that is deselected gives +1. Selecting it again makes
    // saved equal select and gives -1, so PendingChanges is back where it was.
    const bool saved = flags & DAY_SAVED;
    // A change towards the saved state takes one pending change back.
    PendingChanges += (saved == select) ? -1 : 1;
    if (select) {
        flags |= DAY_SELECTED;
        // Only days with data change the count and the first and last positions; the bit itself is
        // set either way.
        if (flags & DAY_HAS_DATA) {
            if (DaysSelectedCount == 0 || p < FirstSelectedPos)
                FirstSelectedPos = p;
            if (DaysSelectedCount == 0 || p > LastSelectedPos)
                LastSelectedPos = p;
            ++DaysSelectedCount;
        }
        return;
    }
    if (flags & DAY_HAS_DATA) {
        // With at least two counted days, another counted entry lies between this one and the
        // other end, so the walk stops before leaving the table. With only one, the positions are
        // left as they are and the count drops to 0.
        if (DaysSelectedCount >= 2 && p == FirstSelectedPos) {
            do
                ++FirstSelectedPos;
            while (!Counted(DayFlags[FirstSelectedPos]));
        }
        if (DaysSelectedCount >= 2 && p == LastSelectedPos) {
            do
                --LastSelectedPos;
            while (!Counted(DayFlags[LastSelectedPos]));
        }
        --DaysSelectedCount;
    }
    flags &= std::uint8_t(~DAY_SELECTED);
}

} // namespace

int WeeksOfIsoYear(std::int32_t year)
{
    // Dividing yyyymmdd by 10000 leaves the calendar year. If the call gives 20091231, the result
    // is 2009, so 2009 has 53 weeks; a Thursday falling in the next year gives 52.
    return qdb_week_to_date(year, 53, 3) / 10000 == year ? 53 : 52;
}

// Resets everything to the no-table state; ColumnCount 1 leaves only the label column. The summary
// is rewritten last, so it reads the zeroed count.
void ReleaseDayTable()
{
    std::free(WeeksInYear);
    std::free(DayFlags);
    WeeksInYear = nullptr;
    DayFlags = nullptr;
    FirstYear = 0;
    LastYear = 0;
    ColumnCount = 1;
    DaysSelectedCount = 0;
    FirstSelectedPos = 0;
    LastSelectedPos = 0;
    PendingChanges = 0;
    UpdateDaysSelected();
}

std::int32_t RebuildDayTable(const std::vector<std::int32_t> &dates)
{
    // Cleared first so that every return, including the one for an empty list, leaves it false
    // unless this call allocates.
    TableRenewed = false;
    // The day list is sorted, but the earliest and latest date are taken as
    // they are, so that an entry out of order cannot fall outside the table.
    std::int32_t first = 0, last = 0, latestDate = 0;
    struct Day {
        std::int32_t year, week, weekday;
    };
    std::vector<Day> days;
    days.reserve(dates.size());
    for (const std::int32_t date : dates) {
        Day d{};
        // Non-positive dates are skipped before conversion and never reach the year range or
        // latestDate.
        if (date <= 0)
            continue;
        qdb_date_to_week(date, &d.year, &d.week, &d.weekday);
        if (d.year < FIRST_TABLE_YEAR || d.year > LAST_TABLE_YEAR)
            continue;
        // days.empty() seeds first and last from the first accepted day; after that, each day can
        // only widen the span.
        if (days.empty() || d.year < first)
            first = d.year;
        if (days.empty() || d.year > last)
            last = d.year;
        latestDate = std::max(latestDate, date);
        days.push_back(d);
    }
    if (days.empty()) {
        ReleaseDayTable();
        return 0;
    }
    // A changed span of ISO years drops the old table together with its selection and saved bits.
    // An unchanged span keeps them.
    if (HasTable() && (first != FirstYear || last != LastYear))
        ReleaseDayTable();
    FirstYear = first;
    LastYear = last;
    if (!HasTable()) {
        TableRenewed = true;
        const std::int32_t years = LastYear - FirstYear + 1;
        // The zero-filled allocation leaves every flag bit clear and each year's week count at 0
        // until the loop below fills it in.
        WeeksInYear = static_cast<std::int8_t *>(
            SafeCalloc(std::size_t(years), 1, REBUILD_WHERE, __FILE__, __LINE__));
        DayFlags = static_cast<std::uint8_t *>(SafeCalloc(
            std::size_t(years) * DAYS_PER_YEAR_BLOCK, 1, REBUILD_WHERE, __FILE__, __LINE__));
        // For example, 2008 with 52 weeks and 2009 with 53 give 1 + 52 + 53 = 106 columns.
        ColumnCount = 1;
        for (std::int32_t y = 0; y < years; ++y) {
            WeeksInYear[y] = std::int8_t(WeeksOfIsoYear(FirstYear + y));
            ColumnCount += WeeksInYear[y];
        }
        // A fresh table has no selected or saved bits, so nothing can differ from the saved state.
        PendingChanges = 0;
    }
    // DAY_HAS_DATA is cleared everywhere before being set again, so a day that left the list loses
    // it while its selection bits stay.
    const std::int32_t n = TableEntries();
    for (std::int32_t p = 0; p < n; ++p)
        DayFlags[p] &= std::uint8_t(~DAY_HAS_DATA);
    for (const Day &d : days) {
        const std::int32_t p = DayPosition(d.year, d.week, d.weekday);
        if (p >= 0)
            DayFlags[p] |= DAY_HAS_DATA;
    }
    // Changed data bits change which selected days count, so the count and the first and last
    // positions are rebuilt from scratch.
    RecountSelection();
    UpdateDaysSelected();
    return latestDate;
}

std::int32_t RebuildDayTableFromList(const std::vector<std::string> &entries)
{
    std::vector<std::int32_t> dates;
    dates.reserve(entries.size());
    for (const std::string &entry : entries) {
        const std::int32_t date = DateToInt(DATE_AS_YYYYMMDD, entry, true);
        if (date > 0)
            dates.push_back(date);
    }
    return RebuildDayTable(dates);
}

std::int32_t DayPosition(std::int32_t year, std::int32_t week, std::int32_t weekday)
{
    if (!HasTable() || year < FirstYear || year > LastYear)
        return -1;
    if (week < 1 || week > WeeksInYear[year - FirstYear] || weekday < 0 || weekday > 6)
        return -1;
    // For example, with FirstYear 2008, ISO 2009 week 10 Monday is 1 x 371 + 9 x 7 + 0 = 434.
    return (year - FirstYear) * DAYS_PER_YEAR_BLOCK + (week - 1) * 7 + weekday;
}

std::int32_t PositionToDate(std::int32_t position)
{
    if (!HasTable() || position < 0 || position >= TableEntries())
        return -1;
    // The inverse of DayPosition: 434 gives y 1 and rest 63, so week 63 / 7 + 1 = 10 and weekday
    // 0.
    const std::int32_t y = position / DAYS_PER_YEAR_BLOCK;
    const std::int32_t rest = position % DAYS_PER_YEAR_BLOCK;
    // The last 7 entries of a 52-week year's block belong to no day.
    if (rest >= 7 * WeeksInYear[y])
        return -1;
    return qdb_week_to_date(FirstYear + y, rest / 7 + 1, rest % 7);
}

int IsDaySelected(std::int32_t year, std::int32_t week, std::int32_t weekday)
{
    // Asked for every day of every year by the collector: no more than the
    // range checks and one load.
    if (DayFlags == nullptr || year < FirstYear || year > LastYear || week < 1 ||
        week > WeeksInYear[year - FirstYear] || weekday < 0 || weekday > 6)
        return 0;
    // The same formula as DayPosition, written inline to avoid a second round of checks.
    return (DayFlags[(year - FirstYear) * DAYS_PER_YEAR_BLOCK + (week - 1) * 7 + weekday] &
            DAY_SELECTED)
               ? 1
               : 0;
}

void SelectDay(std::int32_t year, std::int32_t week, std::int32_t weekday)
{
    const std::int32_t p = DayPosition(year, week, weekday);
    if (p < 0 || (DayFlags[p] & DAY_SELECTED))
        return;
    SetSelected(p, true);
    // The summary changes only when the count does, which happens only for a day with data.
    if (DayFlags[p] & DAY_HAS_DATA)
        UpdateDaysSelected();
}

void DeselectDay(std::int32_t year, std::int32_t week, std::int32_t weekday)
{
    const std::int32_t p = DayPosition(year, week, weekday);
    if (p < 0 || !(DayFlags[p] & DAY_SELECTED))
        return;
    SetSelected(p, false);
    if (DayFlags[p] & DAY_HAS_DATA)
        UpdateDaysSelected();
}

void UpdateDaysSelected()
{
    char text[80];
    int length = std::snprintf(text, sizeof text, "%d day%s selected", int(DaysSelectedCount),
                               DaysSelectedCount == 1 ? "" : "s");
    // The length from snprintf fits, since the longest formatted count stays far below the 80
    // bytes.
    std::string summary(text, std::size_t(length));
    if (DaysSelectedCount == 1) {
        summary += ": " + IntToDate(DATE_AS_YYYYMMDD, PositionToDate(FirstSelectedPos));
    } else if (DaysSelectedCount >= 2) {
        summary += " between " + IntToDate(DATE_AS_YYYYMMDD, PositionToDate(FirstSelectedPos));
        summary += " and " + IntToDate(DATE_AS_YYYYMMDD, PositionToDate(LastSelectedPos));
    }
    DaysSelectedText = summary;
}

void SaveDaySelection()
{
    const std::int32_t n = TableEntries();
    for (std::int32_t p = 0; p < n; ++p) {
        std::uint8_t &flags = DayFlags[p];
        // Only bit DAY_SAVED is rewritten. PendingChanges is left to the callers.
        flags = std::uint8_t((flags & ~DAY_SAVED) | ((flags & DAY_SELECTED) ? DAY_SAVED : 0));
    }
}

void UndoDaySelection()
{
    const std::int32_t n = TableEntries();
    for (std::int32_t p = 0; p < n; ++p) {
        std::uint8_t &flags = DayFlags[p];
        flags = std::uint8_t((flags & ~DAY_SELECTED) | ((flags & DAY_SAVED) ? DAY_SELECTED : 0));
    }
    // Restoring bits bypasses SetSelected, so the counts and the summary are rebuilt from the
    // table.
    RecountSelection();
    UpdateDaysSelected();
    PendingChanges = 0;
}

bool ClearDaySelection()
{
    const std::int32_t n = TableEntries();
    // This looks at the selected bit of every entry, also days without data; with no table, n is 0
    // and the result is false.
    if (std::none_of(DayFlags, DayFlags + n, [](std::uint8_t f) { return f & DAY_SELECTED; }))
        return false;
    // Saving first lets Undo restore the selection. Each day cleared then differs from its saved
    // state, so 5 selected days leave PendingChanges at 5.
    SaveDaySelection();
    PendingChanges = 0;
    for (std::int32_t p = 0; p < n; ++p) {
        if (DayFlags[p] & DAY_SELECTED) {
            ++PendingChanges;
            DayFlags[p] &= std::uint8_t(~DAY_SELECTED);
        }
    }
    RecountSelection();
    UpdateDaysSelected();
    return true;
}

std::int32_t CalendarColumnCount()
{
    return ColumnCount;
}

bool ColumnToWeek(std::int32_t column, std::int32_t &year, std::int32_t &week)
{
    if (!HasTable() || column < CALENDAR_LABEL_COLUMNS || column >= ColumnCount)
        return false;
    std::int32_t rest = column - CALENDAR_LABEL_COLUMNS;
    std::int32_t y = 0;
    // Year blocks are subtracted until the rest fits. With FirstYear 2008 (52 weeks), column 60
    // gives rest 59, then 7 in 2009, which is week 8. The column < ColumnCount check keeps y
    // inside the table.
    while (rest >= WeeksInYear[y])
        rest -= WeeksInYear[y++];
    year = FirstYear + y;
    week = rest + 1;
    return true;
}

std::int32_t WeekToColumn(std::int32_t year, std::int32_t week)
{
    // DayPosition with weekday 0 checks both the year and the week against the table.
    if (DayPosition(year, week, 0) < 0)
        return -1;
    std::int32_t column = CALENDAR_LABEL_COLUMNS;
    for (std::int32_t y = FirstYear; y < year; ++y)
        column += WeeksInYear[y - FirstYear];
    // The inverse of ColumnToWeek: 2009 week 8 with FirstYear 2008 gives 1 + 52 + 8 - 1 = 60.
    return column + week - 1;
}

bool CellToDay(std::int32_t column, std::int32_t row, std::int32_t &year, std::int32_t &week,
               std::int32_t &weekday)
{
    if (row < 0 || row >= CALENDAR_ROWS || !ColumnToWeek(column, year, week))
        return false;
    // Header rows 0..2 map to Sunday (6), and rows 3..9 to weekdays 0..6.
    weekday = row < CALENDAR_HEADER_ROWS ? 6 : row - CALENDAR_HEADER_ROWS;
    return true;
}

bool ColumnHeader(std::int32_t column, WeekHeader &header)
{
    if (!ColumnToWeek(column, header.Year, header.Week))
        return false;
    header.SundayDate = qdb_week_to_date(header.Year, header.Week, 6);
    // Month is the middle two digits of yyyymmdd. For LabelShift, Sunday the 15th gives 14 / 7 - 1
    // = 1, and Sunday the 3rd gives 0 - 1 = -1.
    header.Month = int(header.SundayDate / 100 % 100);
    header.LabelShift = int((header.SundayDate % 100 - 1) / 7) - 1;
    return true;
}

std::int32_t LeftColumnForDate(std::int32_t lastDate, std::int32_t visibleColumns)
{
    std::int32_t year = 0, week = 0, weekday = 0;
    qdb_date_to_week(lastDate, &year, &week, &weekday);
    const std::int32_t column = WeekToColumn(year, week);
    if (column < 0)
        return CALENDAR_LABEL_COLUMNS;
    // One past the date's column, less the visible columns: the date's week
    // ends up as the rightmost whole column.
    const std::int32_t left = column + 1 - visibleColumns;
    return left > CALENDAR_LABEL_COLUMNS ? left : CALENDAR_LABEL_COLUMNS;
}

CellRange DragRange(std::int32_t pressColumn, std::int32_t pressRow, std::int32_t column,
                    std::int32_t row)
{
    const std::int32_t firstRow = CALENDAR_HEADER_ROWS, lastRow = CALENDAR_ROWS - 1;
    // Without a table, ColumnCount is 1, so lastColumn is 0. No press column passes the check
    // below, and the range stays empty.
    const std::int32_t firstColumn = CALENDAR_LABEL_COLUMNS, lastColumn = ColumnCount - 1;
    CellRange range;
    if (pressRow < firstRow || pressRow > lastRow || pressColumn < firstColumn ||
        pressColumn > lastColumn)
        return range; // empty
    // The pointer is held inside the day cells, so dragging past the grid still extends the
    // rectangle to its edge.
    column = std::clamp(column, firstColumn, lastColumn);
    row = std::clamp(row, firstRow, lastRow);
    range.Left = std::min(pressColumn, column);
    range.Right = std::max(pressColumn, column);
    range.Top = std::min(pressRow, row);
    range.Bottom = std::max(pressRow, row);
    return range;
}

void ApplyDragRange(const CellRange &previous, const CellRange &current, bool dragDeselects)
{
    if (!HasTable() || (previous.Empty() && current.Empty()))
        return;
    // The box covers both rectangles, so days that just left the rectangle go back to their saved
    // state as well.
    CellRange box = previous.Empty() ? current : previous;
    if (!current.Empty()) {
        box.Left = std::min(box.Left, current.Left);
        box.Right = std::max(box.Right, current.Right);
        box.Top = std::min(box.Top, current.Top);
        box.Bottom = std::max(box.Bottom, current.Bottom);
    }
    std::int32_t year = 0, week = 0;
    // The week is found once for the left column and then advanced column by column, stepping into
    // the next year after its last week.
    if (!ColumnToWeek(box.Left, year, week))
        return;
    bool summaryChanged = false;
    for (std::int32_t column = box.Left; column <= box.Right && column < ColumnCount; ++column) {
        if (column > box.Left && ++week > WeeksInYear[year - FirstYear]) {
            ++year;
            week = 1;
        }
        for (std::int32_t row = box.Top; row <= box.Bottom; ++row) {
            // Rows beyond Sunday or in the header give a weekday outside 0..6. DayPosition returns
            // -1 for these, and they are skipped.
            const std::int32_t p = DayPosition(year, week, row - CALENDAR_HEADER_ROWS);
            if (p < 0)
                continue;
            const std::uint8_t before = DayFlags[p];
            SetSelected(p, DragRuleSelects(current.Contains(column, row), dragDeselects,
                                           before & DAY_SAVED));
            // SetSelected changes nothing when the state already matches. The summary is rewritten
            // only when a day with data actually changed.
            if ((before ^ DayFlags[p]) && (before & DAY_HAS_DATA))
                summaryChanged = true;
        }
    }
    if (summaryChanged)
        UpdateDaysSelected();
}
