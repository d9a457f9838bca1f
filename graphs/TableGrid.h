// The rules of every table grid, without its window: how a cell looks
// (shading, highlight, the outline of the current row and column, times as
// minutes and seconds), which cells open the column popup, finding the
// highest or lowest number of a column and sorting the data rows by a column.
// The window's grid (graphs/StringGrid.h) paints and acts on what these say.
#pragma once

#include "graphs/Canvas.h"
#include "graphs/TextTable.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A table's own rule for which cells hold seconds to be shown as m:ss; it
// includes the ShowTimesAsMMSS setting (false for every cell while it is off).
using TimeCellFunction = std::function<bool(int col, int row)>;

// The longest text of each kind of value that a table column shows, with a
// blank for the gap to the next column: a column as wide as its kind's
// sample in the grid's font (TStringGrid::FitColWidth) shows every value of
// that kind whole, whatever the font.
constexpr const char *SAMPLE_DATE_TIME = "0000/00/00 00:00:00 "; // yyyy/mm/dd hh:mm:ss
constexpr const char *SAMPLE_DATE = "0000/00/00 ";
constexpr const char *SAMPLE_CLOCK = "00:00:00 ";          // time of day hh:mm:ss, up to 30:00:00
constexpr const char *SAMPLE_SECONDS = "-00000 ";          // signed seconds, or as m:ss ("-166:39")
constexpr const char *SAMPLE_COUNT = "0000 ";              // passengers
constexpr const char *SAMPLE_OBJECT = "000 ";              // a stop or object number
constexpr const char *SAMPLE_CODE = "0000000000 ";         // a 32-bit code
constexpr const char *SAMPLE_DISTANCE = "00000.000 km ";   // "%6.3f" of a distance with its unit
constexpr const char *SAMPLE_DEGREES = "-000.000000 ";     // "%.6f" of a longitude or latitude
constexpr const char *SAMPLE_COORDINATE = "-0000000000 ";  // "%.0f" of a map coordinate

// The first column of the shading groups that stands for the table's fixed
// column count.
constexpr int GROUP_START_FIXED_COLS = 99999;

// With asTime, a text that is one whole integer of seconds (white space before
// it allowed, nothing after it) becomes "%2d:%02d" (" 1:15"), or "-%d:%02d"
// when negative ("-1:15"); any other text comes back unchanged.
std::string FormatCellTime(bool asTime, std::string_view text);

// The colour a cell is filled with, by role (the window maps roles to its
// palette); its text has the matching foreground.
enum class CellFill {
    Fixed,       // fixed (heading) cells
    FixedShaded, // heading cells of every other group of data columns
    Selected,    // the selected cell
    Data,        // every other cell
};

struct CellLook {
    CellFill fill = CellFill::Data;
    std::optional<Colour> colour; // a data cell's fill of the table's own (see CellLookFunction)
    std::string text;          // as it is shown
    bool rightAligned = true;  // else centred
    bool currentColumn = false; // vertical outline along the left and right edge
    bool currentRow = false;    // horizontal outline along the top and bottom edge
};

// A table's own rule on top of the shared look, for the tables whose cells
// say more than their text (the accepted passing moments colour a stop by
// its code): it may change the text shown and give a cell a colour. Only an
// unselected data cell is filled with that colour; fixed and selected cells
// keep their roles' colours.
using CellLookFunction = std::function<void(const TextTable &table, int col, int row, CellLook &look)>;

// How the cell (col, row) of table is painted. groupSize > 1 shades the
// heading cells of the even-numbered groups of groupSize columns counted from
// groupStart (GROUP_START_FIXED_COLS for the fixed column count), for columns
// at or beyond the fixed ones. A time cell is shown through FormatCellTime.
// own, when given, has the last word (see CellLookFunction).
CellLook TableCellLook(const TextTable &table, int col, int row, bool selected, bool timeCell, int groupSize,
                       int groupStart, const CellLookFunction &own = {});

// A heading cell of a data column: the cells that open a table's column popup.
bool IsColumnHeaderCell(const TextTable &table, int col, int row);

// The data row whose cell in column holds the highest (or lowest) number,
// the upper row on a tie; cells that are not numbers are passed over. None
// when the column holds no number.
std::optional<int> FindExtremeRow(const TextTable &table, int column, bool highest);

// Order of two data rows by their cells in column: true when row a goes
// before row b. Empty cells first, then numbers by value, then every other
// text without regard to case (ASCII letters), ties by row number, so that
// the order is total and equal rows keep their order.
bool CompareTableRows(const TextTable &table, int column, int a, int b);

// Sorts the data rows by column (CompareTableRows); the fixed rows stay, the
// cells of every column move with their row. Nothing happens without data rows.
void SortTableByColumn(TextTable &table, int column);

// Every cell, fixed ones included, becomes "".
void ClearTable(TextTable &table);
