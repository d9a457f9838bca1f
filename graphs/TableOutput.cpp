/*
 * Turns a TextTable, with an optional DaysUsed summary, into a tab-separated text and into printed
 * pages. WriteTableFile builds the text and hands it to a write callback in pieces. TableFileText
 * gathers those pieces into one string, and SaveTableToFile passes them to SaveFileWriting. For
 * printing, MeasureTablePages sets the print font and measures column widths and line height.
 * ComputeTablePageLayout turns those sizes into a TablePageLayout, and DrawTablePage uses that
 * layout to draw one page. Pages are numbered across first: page p lies in page column (p-1) %
 * pageColumns and page row (p-1) / pageColumns.
 */
#include "graphs/TableOutput.h"

#include "basics/SaveFile.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"

#include <algorithm>

// Fourteen names, in the order WriteTableFile writes the value line below them; a field added or
// moved must change both.
const char *const TABLE_FILE_TITLE_LINE =
    "Table\tCompany\tLine\tRoute\tFrom stop\tTo stop\tFrom time\tUntil time\tDate range\tDay counts\t"
    "Trips scheduled\tTrips used\tTrips excluded\tPercentage setting";

const char *PercentageSettingText(const DaysUsed &summary)
{
    // Any nonzero value counts as counting, not only 1.
    return summary.da_PercentageCounting != 0 ? "Count" : "Calc";
}

std::string TableFileField(std::string_view text)
{
    std::string field(text);
    // The cast to unsigned char keeps bytes from 0x80 up, as in UTF-8 text, from reading as
    // negative and being blanked as control characters.
    for (char &c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return field;
}

bool WriteTableFile(const std::string &title, const DaysUsed *summary, const TextTable &table,
                    const std::function<bool(std::string_view)> &write)
{
    std::string text;
    // Without a summary there is no title or value line: the text starts with the table's first
    // row.
    if (summary) {
        const DaysUsed &s = *summary;
        text += TABLE_FILE_TITLE_LINE;
        text += '\n';
        // The title and five summary texts, each made one field and followed by a tab.
        for (const std::string *field : {&title, &s.da_Company, &s.da_Line, &s.da_Route, &s.da_FromStopName,
                                         &s.da_UntilStopName}) {
            text += TableFileField(*field);
            text += '\t';
        }
        text += IntToTime(TIME_AS_HHMM, s.da_FromTime) + '\t';
        text += IntToTime(TIME_AS_HHMM, s.da_UntilTime) + '\t';
        text += TableFileField(s.da_DaysText) + '\t';
        // All day counts share one field, separated by blanks: {3, 5} gives "3 5" followed by a
        // tab.
        for (std::size_t day = 0; day < s.da_DayCounts.size(); day++) {
            text += std::to_string(s.da_DayCounts[day]);
            text += day + 1 < s.da_DayCounts.size() ? ' ' : '\t';
        }
        text += std::to_string(s.da_TripsScheduled) + '\t';
        text += std::to_string(s.da_TripsUsed) + '\t';
        text += std::to_string(s.da_TripsExcluded) + '\t';
        text += PercentageSettingText(s);
        text += '\n';
    }
    // The rows in pieces: a year's table is written without ever being one text.
    constexpr std::size_t PIECE = std::size_t{1} << 16;
    // Room for a nearly full piece plus one more cell, so that appending seldom reallocates.
    text.reserve(PIECE + TextTable::CELL_BUFFER_SIZE);
    // One buffer serves every cell; the view cellView returns may point into it, so it is appended
    // before the next call.
    TextTable::CellBuffer buffer;
    for (int row = 0; row < table.rowCount(); row++) {
        for (int col = 0; col < table.colCount(); col++) {
            text += table.cellView(col, row, buffer);
            text += col + 1 < table.colCount() ? '\t' : '\n';
            if (text.size() >= PIECE) {
                if (!write(text))
                    return false;
                // clear keeps the reserved capacity for the next piece.
                text.clear();
            }
        }
    }
    // The last, partial piece; when nothing is left, write is not called and the result is true.
    return text.empty() || write(text);
}

std::string TableFileText(const std::string &title, const DaysUsed *summary, const TextTable &table)
{
    std::string text;
    // The collector always returns true, so WriteTableFile never stops early and its result can be
    // ignored.
    WriteTableFile(title, summary, table, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

bool SaveTableToFile(const std::string &title, const DaysUsed *summary, const TextTable &table,
                     const std::filesystem::path &file)
{
    std::string error;
    // SaveFileWriting supplies the write function that WriteTableFile's pieces go to; on a false
    // result, error holds the text SaveFileWriting left there.
    if (SaveFileWriting(
            file,
            [&](const std::function<bool(std::string_view)> &write) {
                return WriteTableFile(title, summary, table, write);
            },
            error))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "SaveTableToFile", "Cannot open file %s for writing\r\n%s",
              file.string().c_str(), error.c_str());
    return false;
}

TablePageLayout ComputeTablePageLayout(int pageWidth, int pageHeight, int pixelsPerInch, int firstColumnWidth,
                                       int columnWidth, int lineHeight, int colCount, int rowCount, bool summary)
{
    TablePageLayout l;
    // Half an inch: 300 pixels per inch gives a margin of 150.
    l.margin = pixelsPerInch / 2;
    l.width = pageWidth - 2 * l.margin;
    l.height = pageHeight - 2 * l.margin;
    l.firstColumnWidth = firstColumnWidth;
    // A width or height of at least 1 keeps the divisions below from dividing by zero.
    l.columnWidth = std::max(columnWidth, 1);
    l.lineHeight = std::max(lineHeight, 1);
    l.headerRows = summary ? 4 : 0;
    // However narrow the page, a page shows a column and a line.
    l.firstPageColumns = std::max((l.width - l.firstColumnWidth) / l.columnWidth, 1);
    l.columnsPerPage = std::max(l.width / l.columnWidth, 1);
    // With those numbers and 50 columns: (50 - 16 + 19) / 20 + 1 = 3 page columns, holding columns
    // 0-15, 16-35 and 36-49.
    l.pageColumns = std::max((colCount - l.firstPageColumns + l.columnsPerPage - 1) / l.columnsPerPage + 1, 1);
    // The first page holds the summary's lines and at least one row too.
    l.rowsPerPage = std::max(l.height / l.lineHeight - 2, l.headerRows + 1);
    // With 58 lines, 100 rows and a 4-line summary: (100 + 4 + 57) / 58 = 2 page rows.
    l.pageRows = std::max((rowCount + l.headerRows + l.rowsPerPage - 1) / l.rowsPerPage, 1);
    return l;
}

void SetTablePrintFont(Canvas &canvas)
{
    // Pen, brush and font reset first, so measuring and drawing use the same font whatever the
    // canvas held before.
    canvas.pen = CanvasPen{};
    canvas.brush = CanvasBrush{};
    canvas.font = CanvasFont{};
    canvas.font.name = "Arial";
    canvas.font.size = 10;
}

TablePageLayout MeasureTablePages(Canvas &canvas, int pageWidth, int pageHeight, const std::string &firstColumnTemplate,
                                  const std::string &columnTemplate, const TextTable &table, bool summary)
{
    SetTablePrintFont(canvas);
    // "Xy" measures both a capital's height and a descender.
    return ComputeTablePageLayout(pageWidth, pageHeight, canvas.pixelsPerInch(), canvas.textWidth(firstColumnTemplate),
                                  canvas.textWidth(columnTemplate), canvas.textHeight("Xy"), table.colCount(),
                                  table.rowCount(), summary);
}

std::string TablePageLine(const std::string &pageTitle, int page, const TablePageLayout &layout)
{
    // Page 5 with 3 page columns is page column 1, page row 1, shown as "(c2 r2)".
    const int column = (page - 1) % layout.pageColumns;
    const int row = (page - 1) / layout.pageColumns;
    return pageTitle + " - Page " + std::to_string(page) + " (c" + std::to_string(column + 1) + " r" +
           std::to_string(row + 1) + ")";
}

std::vector<std::string> TableSummaryPrintLines(const DaysUsed &s)
{
    // With no scheduled trips, the divisor 1 keeps the division valid and the percentage is simply
    // used * 100.
    const int scheduled = s.da_TripsScheduled != 0 ? s.da_TripsScheduled : 1;
    // Rounded to the nearest whole: 2 of 3 gives (200 + 1) / 3 = 67; the long long keeps used *
    // 100 from overflowing.
    const long long percent = (static_cast<long long>(s.da_TripsUsed) * 100 + scheduled / 2) / scheduled;
    return {
        s.da_Company + " line " + s.da_Line + ", route " + s.da_Route + " (" + s.da_FromStopName + " - " +
            s.da_UntilStopName + "), departure times " + IntToTime(TIME_AS_HHMM, s.da_FromTime) + "-" +
            IntToTime(TIME_AS_HHMM, s.da_UntilTime),
        s.da_DaysText,
        std::to_string(s.da_TripsScheduled) + " trips scheduled, " + std::to_string(s.da_TripsUsed) +
            " trips used (" + std::to_string(percent) + "%), " + PercentageSettingText(s),
    };
}

namespace {

// A separator at the left edge of col: before the first data column, and
// between the column groups.
bool SeparatorBefore(const TextTable &table, int col, int columnGroup)
{
    // Counted from the first data column; fixed columns never get a separator.
    const int dataCol = col - table.fixedCols();
    if (dataCol == 0)
        return true;
    if (dataCol < 0)
        return false;
    if (columnGroup > 1)
        return dataCol % columnGroup == 0;
    if (columnGroup < 0)
        return (dataCol + 1) % -columnGroup == 0;
    return false;
}

} // namespace

void DrawTablePage(Canvas &canvas, const TablePageLayout &layout, int page, const std::string &pageTitle,
                   const TextTable &table, const DaysUsed *summary, int columnGroup, const TimeCellFunction &timeCell)
{
    SetTablePrintFont(canvas);
    const int m = layout.margin;
    const int h = layout.lineHeight;
    const int pageColumn = (page - 1) % layout.pageColumns;
    const int pageRow = (page - 1) / layout.pageColumns;

    const std::string line = TablePageLine(pageTitle, page, layout);
    // The page line is centred on the top margin.
    canvas.textOut(m + (layout.width - canvas.textWidth(line)) / 2, m, line);
    if (page == 1 && summary) {
        const std::vector<std::string> lines = TableSummaryPrintLines(*summary);
        for (std::size_t i = 0; i < lines.size(); i++)
            canvas.textOut(m, m + (static_cast<int>(i) + 2) * h, lines[i]);
    }

    int firstCol = 0;
    int endCol = layout.firstPageColumns;
    // Column 0 is only on the first page column; page column k > 0 starts at (k - 1) *
    // columnsPerPage + firstPageColumns, e.g. 36 for k = 2 in the example above.
    if (pageColumn > 0) {
        firstCol = (pageColumn - 1) * layout.columnsPerPage + layout.firstPageColumns;
        endCol = firstCol + layout.columnsPerPage;
    }
    endCol = std::min(endCol, table.colCount());

    int lineNo = pageRow == 0 ? layout.headerRows : pageRow * layout.rowsPerPage;
    for (int row = lineNo - layout.headerRows; row >= 0 && row < table.rowCount(); row++) {
        // The line's place on this page, below the page line and the blank line.
        const int y = m + (lineNo % layout.rowsPerPage + 2) * h;
        int x = m;
        for (int col = firstCol; col < endCol; col++) {
            const int width = col == 0 ? layout.firstColumnWidth : layout.columnWidth;
            if (SeparatorBefore(table, col, columnGroup)) {
                canvas.moveTo(x, y);
                canvas.lineTo(x, y + h);
            }
            // An empty timeCell shows every cell as stored.
            const bool asTime = timeCell && timeCell(col, row);
            // A little room after a separator line.
            canvas.textOut(x + h / 4, y, FormatCellTime(asTime, table.cell(col, row)));
            // A rule along the top of the first data row divides the fixed rows from the data;
            // with no fixed rows it tops row 0.
            if (row == table.fixedRows()) {
                canvas.moveTo(x, y);
                canvas.lineTo(x + width, y);
            }
            x += width;
        }
        lineNo++;
        // The page is full once lineNo reaches the next multiple of rowsPerPage.
        if (lineNo % layout.rowsPerPage == 0)
            break;
    }
}
