/*
 * Tests the file and print output of a table. TableFileText builds tab-separated text: when a
 * summary is given, a line of field names and a line of values come first, followed by one line
 * for each table row. WriteTableFile hands the same text in pieces to a callback, and
 * SaveTableToFile writes it to disk through SaveFileWriting. A failed save is reported in one
 * message box and leaves whatever was there before. The print tests get a layout from
 * ComputeTablePageLayout or MeasureTablePages, draw each page with DrawTablePage onto a
 * RecordingCanvas, and check the texts and lines it recorded.
 */
#include "graphs/TableOutput.h"

#include "basics/SaveFile.h"
#include "graphs/RecordingCanvas.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Times are seconds from midnight, so 6 * 3600 appears as "06:00" and 9 * 3600 + 30 * 60 as
// "09:30". A counting setting of 0 appears as "Calc".
DaysUsed Summary()
{
    DaysUsed s;
    s.da_Company = "Sample Transit";
    s.da_Line = "12";
    s.da_Route = "1";
    s.da_FromStopName = "Central";
    s.da_UntilStopName = "Harbour";
    s.da_FromTime = 6 * 3600;
    s.da_UntilTime = 9 * 3600 + 30 * 60;
    s.da_DaysText = "2008/06/16 - 2008/06/20";
    s.da_DayCounts = {1, 2, 3, 4, 5, 0, 0};
    s.da_TripsScheduled = 80;
    s.da_TripsUsed = 61;
    s.da_TripsExcluded = 3;
    s.da_PercentageCounting = 0;
    return s;
}

// Row 2 holds only its first cell, so its two data cells are empty.
TextTable SmallTable()
{
    TextTable table(3, 3, 1, 1);
    table.setCell(0, 0, "Date");
    table.setCell(1, 0, "A1");
    table.setCell(2, 0, "L1");
    table.setCell(0, 1, "2008/06/16 07:00:00");
    table.setCell(1, 1, "75");
    table.setCell(2, 1, "-3");
    table.setCell(0, 2, "2008/06/17 07:00:00");
    return table;
}

// Cells are joined by tabs and each row ends in "\n". The empty cells of the last row leave two
// tabs in a row.
const char *const SMALL_TABLE_ROWS = "Date\tA1\tL1\n"
                                     "2008/06/16 07:00:00\t75\t-3\n"
                                     "2008/06/17 07:00:00\t\t\n";

TEST(TableFile, WithoutSummaryHoldsOnlyTheCells)
{
    EXPECT_EQ(TableFileText("Delays", nullptr, SmallTable()), SMALL_TABLE_ROWS);
}

TEST(TableFile, WithSummaryStartsWithTheTitleAndValueLines)
{
    // The line of names has 14 fields, one for each value on the line below it, and the day counts
    // are written separated by blanks.
    const std::string expected =
        std::string("Table\tCompany\tLine\tRoute\tFrom stop\tTo stop\tFrom time\tUntil time\tDate range\tDay counts\t"
                    "Trips scheduled\tTrips used\tTrips excluded\tPercentage setting\n"
                    "Delays\tSample Transit\t12\t1\tCentral\tHarbour\t06:00\t09:30\t2008/06/16 - 2008/06/20\t"
                    "1 2 3 4 5 0 0\t80\t61\t3\tCalc\n") +
        SMALL_TABLE_ROWS;
    const DaysUsed s = Summary();
    EXPECT_EQ(TableFileText("Delays", &s, SmallTable()), expected);
}

// A name from a base file may hold a tab or a line break: in the value line
// it becomes a blank, as in the cells of the collection's rows, so that the
// file keeps its 14 values on their line.
TEST(TableFile, ControlCharactersInNamesBecomeBlanksInTheValueLine)
{
    // In the second case, "\r\n" becomes two blanks and the final "\n" becomes one, so each
    // control character turns into exactly one blank.
    const struct {
        const char *name;
        const char *company, *fromStop, *untilStop;
        const char *line; // the value line expected
    } cases[] = {
        {"a tab in the first stop's name", "Sample Transit", "Central\tStation", "Harbour",
         "Delays\tSample Transit\t12\t1\tCentral Station\tHarbour\t"},
        {"line breaks in the last stop's name", "Sample Transit", "Central", "Harbour\r\nQuay\n",
         "Delays\tSample Transit\t12\t1\tCentral\tHarbour  Quay \t"},
        {"a line feed in the company name", "Sample\nTransit", "Central", "Harbour",
         "Delays\tSample Transit\t12\t1\tCentral\tHarbour\t"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DaysUsed s = Summary();
        s.da_Company = c.company;
        s.da_FromStopName = c.fromStop;
        s.da_UntilStopName = c.untilStop;
        // The check runs on the saved file rather than on TableFileText, so the expected text must
        // reach the disk byte for byte.
        ASSERT_TRUE(SaveTableToFile("Delays", &s, SmallTable(), dir / "table.txt"));
        const std::string expected =
            std::string(TABLE_FILE_TITLE_LINE) + "\n" + c.line +
            "06:00\t09:30\t2008/06/16 - 2008/06/20\t1 2 3 4 5 0 0\t80\t61\t3\tCalc\n" + SMALL_TABLE_ROWS;
        EXPECT_EQ(ReadFileBytes(dir / "table.txt"), expected);
    }
}

TEST(TableFile, AnyNonZeroCountingSettingReadsCount)
{
    DaysUsed s = Summary();
    for (int counting : {1, -1}) {
        s.da_PercentageCounting = counting;
        const std::string text = TableFileText("T", &s, SmallTable());
        // Searching for the excluded-trips value followed by the setting at the end of the line
        // ties the word to its own field.
        EXPECT_NE(text.find("\t3\tCount\n"), std::string::npos) << counting;
    }
}

TEST(TableFile, SavedFileReadsBackAsWritten)
{
    TempDir dir;
    const DaysUsed s = Summary();
    // An older file stands at the target first, so the save must replace it entirely.
    ASSERT_TRUE(WriteFileBytes(dir / "table.txt", "an older table\n"));
    EXPECT_TRUE(SaveTableToFile("Delays", &s, SmallTable(), dir / "table.txt"));
    EXPECT_EQ(ReadFileBytes(dir / "table.txt"), TableFileText("Delays", &s, SmallTable()));
    // Nothing else is left in the directory (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TableFile, FailedSaveSaysSoAndLeavesWhatWasThere)
{
    TempDir dir;
    MessageRecorder messages;
    // The parent directory does not exist. The save must fail without creating that directory, and
    // it reports one ENVIRONMENT_ERROR box whose text begins with the path and "\r\n"; rfind at
    // position 0 checks that prefix.
    const std::filesystem::path missing = dir / "no such directory" / "table.txt";
    EXPECT_FALSE(SaveTableToFile("Delays", nullptr, SmallTable(), missing));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].level, ENVIRONMENT_ERROR);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in SaveTableToFile");
    EXPECT_EQ(messages.boxes()[0].text.rfind("Cannot open file " + missing.string() + " for writing\r\n", 0), 0u)
        << messages.boxes()[0].text;
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    // A target that cannot be replaced (a directory of that name) stays as it was.
    messages.clear();
    const std::filesystem::path occupied = dir / "occupied.txt";
    // The target is a directory with a file inside it. The save fails with one box and leaves the
    // file inside untouched.
    std::filesystem::create_directory(occupied);
    ASSERT_TRUE(WriteFileBytes(occupied / "inside", "kept"));
    EXPECT_FALSE(SaveTableToFile("Delays", nullptr, SmallTable(), occupied));
    EXPECT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(ReadFileBytes(occupied / "inside"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary file left
}

// A table larger than a piece is written in pieces that make the whole text;
// a piece that cannot be written ends the save, and the file there stays.
TEST(TableFile, LargeTablesAreWrittenPieceByPiece)
{
    // Forty columns of 1000 numbered rows make more than 200000 bytes of text, which is enough for
    // several pieces.
    TextTable table(40, 1000, 1, 1);
    for (int row = 0; row < 1000; ++row)
        for (int col = 0; col < 40; ++col)
            table.setCell(col, row, std::to_string(row * 40 + col));
    const DaysUsed s = Summary();
    const std::string whole = TableFileText("Delays", &s, table);
    ASSERT_GT(whole.size(), 200000u);
    std::vector<std::string> pieces;
    // The callback only collects pieces and reports success, so the joined pieces must equal
    // TableFileText exactly.
    ASSERT_TRUE(WriteTableFile("Delays", &s, table, [&pieces](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string &piece : pieces) {
        EXPECT_LE(piece.size(), 70000u);
        joined += piece;
    }
    EXPECT_EQ(joined, whole);

    int written = 0;
    // The callback returns false on its second call (++written makes 2, and 2 < 2 is false). The
    // whole write then fails, and no third call may follow.
    EXPECT_FALSE(WriteTableFile("Delays", &s, table, [&written](std::string_view) { return ++written < 2; }));
    EXPECT_EQ(written, 2) << "nothing more after the failed piece";

    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "table.txt", "an older table\n"));
    std::string error;
    // SaveFileWriting is called directly with a writer that writes one piece and then reports
    // failure. The old file must survive that, and a normal save afterwards must replace it.
    EXPECT_FALSE(SaveFileWriting(
        dir / "table.txt",
        [](const std::function<bool(std::string_view)> &write) { return write("a first piece\n") && false; }, error));
    EXPECT_EQ(ReadFileBytes(dir / "table.txt"), "an older table\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary file left
    EXPECT_TRUE(SaveTableToFile("Delays", &s, table, dir / "table.txt"));
    EXPECT_EQ(ReadFileBytes(dir / "table.txt"), whole);
}

// Page arithmetic: (page size, resolution, column widths, line height, table) -> pages.
TEST(TablePages, LayoutCountsPagesOfColumnsAndRows)
{
    // Each case gives the page size, pixels per inch, the width of the first column, the width of
    // the other columns, the line height, the table's size and whether there is a summary. It
    // expects the columns on the first page column, the columns on each later page column, the
    // number of page columns, the rows per page and the number of page rows.
    struct Case {
        const char *name;
        int pageWidth, pageHeight, ppi, w0, wc, h, cols, rows;
        bool summary;
        int c0, cp, pageColumns, rp, pageRows;
    } cases[] = {
        // 100 rows and 4 summary lines at 40 lines a page: 104 lines on 3 pages.
        {"three columns on one page width", 1100, 520, 100, 200, 50, 10, 3, 100, true, 16, 20, 1, 40, 3},
        {"without summary 100 rows fill 3 pages too", 1100, 520, 100, 200, 50, 10, 3, 100, false, 16, 20, 1, 40, 3},
        {"exactly full pages", 1100, 520, 100, 200, 50, 10, 3, 80, false, 16, 20, 1, 40, 2},
        {"wide table over three page columns", 1100, 520, 100, 200, 50, 10, 50, 10, false, 16, 20, 3, 40, 1},
        // Columns wider than the page: still one column and one line on each page.
        {"columns wider than the page", 300, 150, 100, 500, 400, 80, 4, 3, false, 1, 1, 4, 1, 3},
        {"lines taller than the page keep the summary and a row together", 300, 150, 100, 50, 40, 80, 2, 3, true, 3, 5,
         1, 5, 2},
        {"empty template", 1100, 520, 100, 0, 0, 0, 3, 3, false, 1000, 1000, 1, 418, 1},
    };
    for (const Case &c : cases) {
        const TablePageLayout l =
            ComputeTablePageLayout(c.pageWidth, c.pageHeight, c.ppi, c.w0, c.wc, c.h, c.cols, c.rows, c.summary);
        // For example, at 100 pixels per inch the margin is 50. A width of 1100 then leaves 1000
        // pixels, which after a first column of 200 fits 16 columns of 50, and a later page column
        // fits 20.
        EXPECT_EQ(l.margin, c.ppi / 2) << c.name;
        EXPECT_EQ(l.firstPageColumns, c.c0) << c.name;
        EXPECT_EQ(l.columnsPerPage, c.cp) << c.name;
        EXPECT_EQ(l.pageColumns, c.pageColumns) << c.name;
        EXPECT_EQ(l.rowsPerPage, c.rp) << c.name;
        EXPECT_EQ(l.pageRows, c.pageRows) << c.name;
    }
}

// Each cell reads "c<col>r<row>", so every drawn text names the cell it came from.
TextTable NumberedTable(int cols, int rows, int fixedCols, int fixedRows)
{
    TextTable table(cols, rows, fixedCols, fixedRows);
    for (int row = 0; row < rows; row++)
        for (int col = 0; col < cols; col++)
            table.setCell(col, row, "c" + std::to_string(col) + "r" + std::to_string(row));
    return table;
}

// Texts drawn on every page, by page.
std::map<int, std::vector<RecordingCanvas::Record>> PrintAll(const TablePageLayout &layout, const TextTable &table,
                                                             const DaysUsed *summary, int group = 1)
{
    // Each page gets a fresh canvas, so its records hold only what that page drew; the empty
    // predicate marks no cell as a time.
    std::map<int, std::vector<RecordingCanvas::Record>> pages;
    for (int page = 1; page <= layout.pageCount(); page++) {
        RecordingCanvas canvas(2000, 2000, 100);
        DrawTablePage(canvas, layout, page, "Delays Between Stops Table", table, summary, group, {});
        pages[page] = canvas.records;
    }
    return pages;
}

TEST(TablePages, EveryCellIsPrintedOnceWhateverThePageSize)
{
    const DaysUsed s = Summary();
    const TextTable table = NumberedTable(7, 23, 1, 2);
    struct Size {
        int width, height;
    } sizes[] = {{2000, 2000}, {700, 400}, {300, 200}, {120, 120}};
    for (const Size &size : sizes) {
        for (const DaysUsed *summary : {static_cast<const DaysUsed *>(nullptr), &s}) {
            // The measuring canvas and the sample texts set the sizes, and the page sizes shrink
            // from roomy to a few lines.
            RecordingCanvas measure(2000, 2000, 100);
            const TablePageLayout layout = MeasureTablePages(measure, size.width, size.height, "0000/00/00 ", "00000 ",
                                                             table, summary != nullptr);
            std::map<std::string, int> printed;
            for (const auto &[page, records] : PrintAll(layout, table, summary))
                for (const RecordingCanvas::Record &r : records)
                    if (r.op == RecordingCanvas::Op::Text && r.text.rfind('c', 0) == 0)
                        printed[r.text]++;
            // All 161 cells must appear, each exactly once. Fixed rows and columns are therefore
            // not repeated on later pages.
            EXPECT_EQ(printed.size(), 7u * 23u) << size.width << "x" << size.height;
            for (const auto &[text, count] : printed)
                EXPECT_EQ(count, 1) << text << " at " << size.width << "x" << size.height;
        }
    }
}

std::vector<std::string> Texts(const std::vector<RecordingCanvas::Record> &records)
{
    std::vector<std::string> texts;
    for (const RecordingCanvas::Record &r : records)
        if (r.op == RecordingCanvas::Op::Text)
            texts.push_back(r.text);
    return texts;
}

TEST(TablePages, PageLinesAndTheSummaryOnPageOneOnly)
{
    const DaysUsed s = Summary();
    const TextTable table = NumberedTable(3, 100, 1, 1);
    // Three page columns of table fit on one page width, and 100 rows with a summary take three
    // pages.
    const TablePageLayout layout = ComputeTablePageLayout(1100, 520, 100, 200, 50, 10, 3, 100, true);
    ASSERT_EQ(layout.pageCount(), 3);
    auto pages = PrintAll(layout, table, &s);
    const std::vector<std::string> first = Texts(pages[1]);
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0], "Delays Between Stops Table - Page 1 (c1 r1)");
    EXPECT_EQ(first[1], "Sample Transit line 12, route 1 (Central - Harbour), departure times 06:00-09:30");
    EXPECT_EQ(first[2], "2008/06/16 - 2008/06/20");
    // 61 of 80 is 76.25%, printed as 76%.
    EXPECT_EQ(first[3], "80 trips scheduled, 61 trips used (76%), Calc");
    // Page 1 holds 36 rows under the summary, page 2 the next 40, page 3 the last 24.
    EXPECT_EQ(first.size(), 4u + 36u * 3u);
    const std::vector<std::string> second = Texts(pages[2]);
    EXPECT_EQ(second[0], "Delays Between Stops Table - Page 2 (c1 r2)");
    // Page 2 starts directly with row 36, with no heading row repeated.
    EXPECT_EQ(second[1], "c0r36");
    EXPECT_EQ(second.size(), 1u + 40u * 3u);
    const std::vector<std::string> third = Texts(pages[3]);
    EXPECT_EQ(third[0], "Delays Between Stops Table - Page 3 (c1 r3)");
    EXPECT_EQ(third.size(), 1u + 24u * 3u);
    EXPECT_EQ(third.back(), "c2r99");
}

TEST(TablePages, SummaryPercentageRoundsAndSurvivesNoScheduledTrips)
{
    DaysUsed s = Summary();
    // With no scheduled trips the percentage must print as 0% rather than come from a division by
    // zero.
    s.da_TripsScheduled = 0;
    s.da_TripsUsed = 0;
    s.da_PercentageCounting = 1;
    EXPECT_EQ(TableSummaryPrintLines(s)[2], "0 trips scheduled, 0 trips used (0%), Count");
    s.da_TripsScheduled = 3;
    s.da_TripsUsed = 2;
    // 2 of 3 is 66.7%, which rounds to 67%.
    EXPECT_EQ(TableSummaryPrintLines(s)[2], "3 trips scheduled, 2 trips used (67%), Count");
}

// Separators in the first row of a page: before the first data column and
// between the column groups; a rule over the first data row.
TEST(TablePages, SeparatorsFollowTheColumnGroups)
{
    // Eight columns, two of them fixed. With a first width of 100 and other widths of 50, a line
    // at margin + 150 maps to column 2, meaning the separator stands before that column.
    const TextTable table = NumberedTable(8, 3, 2, 1);
    const TablePageLayout layout = ComputeTablePageLayout(2000, 1000, 100, 100, 50, 10, 8, 3, false);
    auto separatorColumns = [&](int group) {
        RecordingCanvas canvas(2000, 2000, 100);
        DrawTablePage(canvas, layout, 1, "T", table, nullptr, group, {});
        std::vector<int> cols;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
            if (r.from.x == r.to.x && r.from.y == layout.margin + 2 * layout.lineHeight)
                cols.push_back(r.from.x == layout.margin ? 0 : 1 + (r.from.x - layout.margin - 100) / 50);
        return cols;
    };
    // With groups of one, the only separator is the one before the first data column; groups of
    // two add one before every second column.
    EXPECT_EQ(separatorColumns(1), (std::vector<int>{2}));
    EXPECT_EQ(separatorColumns(2), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(separatorColumns(-3), (std::vector<int>{2, 4, 7}));
    RecordingCanvas canvas(2000, 2000, 100);
    DrawTablePage(canvas, layout, 1, "T", table, nullptr, 1, {});
    int rules = 0;
    // The rule under the heading row is drawn in one segment for each column, which makes 8.
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        rules += r.from.y == r.to.y && r.from.y == layout.margin + 3 * layout.lineHeight;
    EXPECT_EQ(rules, 8);
}

TEST(TablePages, TimeCellsArePrintedAsMinutesAndSeconds)
{
    TextTable table = SmallTable();
    const TablePageLayout layout = ComputeTablePageLayout(2000, 1000, 100, 100, 50, 10, 3, 3, false);
    RecordingCanvas canvas(2000, 2000, 100);
    // The predicate marks every cell in column 1 or later and row 1 or later as a time. So 75
    // prints as " 1:15" and -3 as "-0:03", while the heading row is left alone.
    DrawTablePage(canvas, layout, 1, "T", table, nullptr, 1, [](int col, int row) { return col >= 1 && row >= 1; });
    const std::vector<std::string> texts = Texts(canvas.records);
    EXPECT_NE(std::find(texts.begin(), texts.end(), " 1:15"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "-0:03"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "A1"), texts.end()); // a heading stays as it is
}

} // namespace
