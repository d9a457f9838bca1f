// A table grid written out: as a tab-separated text file (a title line and a
// value line describing the collection, then every row) and printed over
// pages of columns and rows (the page arithmetic and the drawing of one page
// on any Canvas). The window services (graphs/Graphs.h) run the dialogs and
// the printer around these.
#pragma once

#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TableGrid.h"
#include "graphs/TextTable.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names of the collection summary's values in a table file, tab-separated.
extern const char *const TABLE_FILE_TITLE_LINE;

// "Count" when the percentiles were counted (da_PercentageCounting not 0),
// else "Calc".
const char *PercentageSettingText(const DaysUsed &summary);

// A text as one field of a table file: every control character (a tab, a
// line break, as a stop or company name may hold) made a blank, so that it
// stays inside its field of its line.
std::string TableFileField(std::string_view text);

// The whole text of a table file: with a summary the title line and the line
// of its values (title first; its texts as TableFileField gives them), then
// every row of the table, fixed rows included, cells as stored, separated by
// tabs, each row ending in a line feed.
std::string TableFileText(const std::string &title, const DaysUsed *summary, const TextTable &table);
// The same text handed to write in pieces of about 64 KB, in order, each
// cell written straight into its piece; false as soon as write returns false.
bool WriteTableFile(const std::string &title, const DaysUsed *summary, const TextTable &table,
                    const std::function<bool(std::string_view)> &write);

// Writes TableFileText to file, piece by piece (a year's table never is one
// text in memory), through a temporary file and a rename. On
// failure an environment error names the file and the reason, and an existing
// file stays as it was; returns whether it was written.
bool SaveTableToFile(const std::string &title, const DaysUsed *summary, const TextTable &table,
                     const std::filesystem::path &file);

// How a table falls into printed pages. All lengths are device pixels.
struct TablePageLayout {
    int margin = 0;           // half an inch on every side
    int width = 0;            // printable width inside the margins
    int height = 0;           // printable height inside the margins
    int firstColumnWidth = 0; // column 0
    int columnWidth = 0;      // every other column
    int lineHeight = 0;       // one line of text
    int firstPageColumns = 0; // columns on the pages of the first page column, column 0 included
    int columnsPerPage = 0;   // columns on the pages of every further page column
    int pageColumns = 0;      // pages side by side for the table's width
    int rowsPerPage = 0;      // table lines per page (the page line and a blank line come on top)
    int pageRows = 0;         // pages one below the other for the table's length
    int headerRows = 0;       // lines the summary takes on page 1 (4 with a summary, else 0)
    int pageCount() const { return pageColumns * pageRows; }
};

// The page arithmetic. Every page holds at least one column and one row,
// however wide the columns or tall the lines.
TablePageLayout ComputeTablePageLayout(int pageWidth, int pageHeight, int pixelsPerInch, int firstColumnWidth,
                                       int columnWidth, int lineHeight, int colCount, int rowCount, bool summary);

// The font of printed tables.
void SetTablePrintFont(Canvas &canvas);

// The layout of table on pages of the given size on canvas, measured in the
// print font: the widths of the two column templates ("0000/00/00 00:00:00 ",
// "00000 ") and the height of a line.
TablePageLayout MeasureTablePages(Canvas &canvas, int pageWidth, int pageHeight, const std::string &firstColumnTemplate,
                                  const std::string &columnTemplate, const TextTable &table, bool summary);

// "%s - Page %d (c%d r%d)": the line on top of every page.
std::string TablePageLine(const std::string &pageTitle, int page, const TablePageLayout &layout);
// The three lines describing the collection on page 1.
std::vector<std::string> TableSummaryPrintLines(const DaysUsed &summary);

// Draws page number page (1 .. layout.pageCount()) of table. columnGroup
// above 1 draws a separator before every columnGroup-th data column, below 0
// after every -columnGroup-th; there is always one before the first data
// column. timeCell (may be empty) says which cells are shown as m:ss.
void DrawTablePage(Canvas &canvas, const TablePageLayout &layout, int page, const std::string &pageTitle,
                   const TextTable &table, const DaysUsed *summary, int columnGroup, const TimeCellFunction &timeCell);
