// The day table behind the calendar: one flag byte per possible day of every
// ISO year that the current line route has base files for, and the selection
// summary built from it.
//
// A year takes a block of 371 entries (53 weeks x 7 days, also for years of
// 52 weeks, whose last 7 entries stay unused). The position of a day is
//   (ISO year - FirstYear) x 371 + (ISO week - 1) x 7 + weekday (0 Monday .. 6 Sunday).
// The selection belongs to the calendar day, not to the line route: a rebuild
// keeps it as long as the ISO years of the first and last listed day stay.
//
// The calendar grid shows column 0 as labels and column c >= 1 as the
// (c - 1)-th week from ISO week 1 of FirstYear; rows 0..2 are the year, month
// and week headers, rows 3..9 Monday..Sunday. The layout functions here map
// between grid cells and days so that the window only draws and forwards mice.
//
// Program-wide state, written only by the calendar; the collector reads
// FirstYear, LastYear and IsDaySelected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bits of a DayFlags entry.
constexpr std::uint8_t DAY_HAS_DATA = 1; // the day list holds a base file for this date
constexpr std::uint8_t DAY_SELECTED = 2; // selected for analysis
constexpr std::uint8_t DAY_SAVED = 4;    // selection at the last mouse-down or Clear; Undo returns to it

constexpr std::int32_t DAYS_PER_YEAR_BLOCK = 371;

// ISO years the table accepts, as DateToInt does: a stray file of another
// year does not make the table thousands of years long.
constexpr std::int32_t FIRST_TABLE_YEAR = 1900;
constexpr std::int32_t LAST_TABLE_YEAR = 3000;

// Grid geometry of the calendar.
constexpr int CALENDAR_HEADER_ROWS = 3;     // year, month, week
constexpr int CALENDAR_ROWS = 10;           // headers + Monday..Sunday
constexpr int CALENDAR_LABEL_COLUMNS = 1;

inline constexpr const char *DayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
inline constexpr const char *MonthNames[12] = {"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};

extern std::int32_t FirstYear;         // ISO year of the earliest listed day; 0 when there is no table
extern std::int32_t LastYear;          // ISO year of the latest listed day
extern std::int8_t *WeeksInYear;       // 52 or 53 per year FirstYear..LastYear, or nullptr
extern std::uint8_t *DayFlags;         // (LastYear - FirstYear + 1) x 371 entries, or nullptr
extern std::int32_t DaysSelectedCount; // entries with both DAY_HAS_DATA and DAY_SELECTED
extern std::int32_t FirstSelectedPos;  // earliest such entry, while DaysSelectedCount >= 1
extern std::int32_t LastSelectedPos;   // latest such entry
extern std::int32_t PendingChanges;    // days whose selection differs from DAY_SAVED; Undo while not 0
extern bool TableRenewed;              // the last rebuild allocated a fresh table

// 52 or 53: the ISO weeks of year (53 when the Thursday of its week 53 still
// lies in that calendar year).
int WeeksOfIsoYear(std::int32_t year);

// Rebuilds the table from the dates (yyyymmdd) of the day list. The table is
// reallocated, losing every selection, when the ISO year of the earliest or of
// the latest date changes; otherwise only DAY_HAS_DATA, the counts and the
// summary are renewed. Dates whose ISO year lies outside
// FIRST_TABLE_YEAR..LAST_TABLE_YEAR are left out. No usable date releases the
// table and makes the summary "0 days selected". Sets TableRenewed. Returns
// the latest date used, or 0 when there is none.
std::int32_t RebuildDayTable(const std::vector<std::int32_t> &dates);

// The same from day-list entries ("2009/03/02, week 10, Mon"): each is read
// with DateToInt, trailing text allowed; an entry without a date is skipped.
std::int32_t RebuildDayTableFromList(const std::vector<std::string> &entries);

// Releases the table: no day is selected any more, the summary is "0 days selected".
void ReleaseDayTable();

// 1 when the day is selected (with or without data), else 0; also 0 when
// there is no table, the year lies outside FirstYear..LastYear or the week
// outside 1..WeeksInYear or the weekday outside 0..6.
int IsDaySelected(std::int32_t year, std::int32_t week, std::int32_t weekday);

// Select or deselect one day (year, ISO week, weekday 0..6); a day outside
// the table is ignored. Both keep the counts, PendingChanges and
// DaysSelectedText up to date.
void SelectDay(std::int32_t year, std::int32_t week, std::int32_t weekday);
void DeselectDay(std::int32_t year, std::int32_t week, std::int32_t weekday);

// Position of a day in DayFlags, or -1 when it lies outside the table.
std::int32_t DayPosition(std::int32_t year, std::int32_t week, std::int32_t weekday);
// The date (yyyymmdd) of a position, or -1 when it is not a day of the table.
std::int32_t PositionToDate(std::int32_t position);

// Writes "%d day%s selected" with the first and last selected date into
// DaysSelectedText: "1 day selected: 2009/03/02",
// "12 days selected between 2009/03/02 and 2009/03/27", "0 days selected".
void UpdateDaysSelected();

// DAY_SAVED := DAY_SELECTED for every day (the state a drag can return to).
void SaveDaySelection();
// Back to the saved selection; PendingChanges becomes 0.
void UndoDaySelection();
// Saves the selection and clears it, so that Undo brings it back. Returns
// false, changing nothing, when no day is selected.
bool ClearDaySelection();

// ---- Grid layout ----

// 1 + the sum of WeeksInYear: the grid's column count (1 without a table).
std::int32_t CalendarColumnCount();

// The ISO year and week of grid column >= 1; false for the label column or
// beyond the last week.
bool ColumnToWeek(std::int32_t column, std::int32_t &year, std::int32_t &week);
// The grid column of an ISO week of the table, or -1.
std::int32_t WeekToColumn(std::int32_t year, std::int32_t week);

// The day of a cell: week column, weekday row - 3; a header row gives the
// week's Sunday. False for the label column or outside the grid.
bool CellToDay(std::int32_t column, std::int32_t row, std::int32_t &year, std::int32_t &week,
               std::int32_t &weekday);

// What the header rows of a week column show: the year and the month name of
// its Sunday, drawn LabelShift columns to the left of the cell's left edge
// (negative: to the right), so that each label begins at the column of the
// month's second Sunday and runs on over the month's later columns.
struct WeekHeader {
    std::int32_t Year = 0;       // ISO year of the column
    std::int32_t Week = 0;       // ISO week
    std::int32_t SundayDate = 0; // yyyymmdd
    int Month = 1;               // 1..12, month of SundayDate
    int LabelShift = 0;          // floor((day of month - 1) / 7) - 1, in columns
};
bool ColumnHeader(std::int32_t column, WeekHeader &header);

// The leftmost scrollable column that shows the week of lastDate as the
// rightmost of visibleColumns week columns; 1 when no scrolling is needed.
std::int32_t LeftColumnForDate(std::int32_t lastDate, std::int32_t visibleColumns);

// ---- Selecting by dragging a rectangle ----

// A rectangle of day cells in grid coordinates, inclusive; empty when
// Left > Right.
struct CellRange {
    std::int32_t Left = 1, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Left > Right || Top > Bottom; }
    bool Contains(std::int32_t column, std::int32_t row) const
    {
        return column >= Left && column <= Right && row >= Top && row <= Bottom;
    }
};

// The rectangle from the pressed cell to the cell under the pointer, both
// held to day cells. Empty when the press was not on a day cell (a header row
// or the label column), so such a drag selects nothing.
CellRange DragRange(std::int32_t pressColumn, std::int32_t pressRow, std::int32_t column,
                    std::int32_t row);

// The rule of a drag for one day: inside the rectangle it takes the drag's
// state; outside it goes back to its saved state.
inline bool DragRuleSelects(bool insideRange, bool dragDeselects, bool saved)
{
    return insideRange ? !dragDeselects : saved;
}

// Applies the drag rule to every day that was in the previous rectangle or is
// in the current one (all others already hold their saved state).
void ApplyDragRange(const CellRange &previous, const CellRange &current, bool dragDeselects);
