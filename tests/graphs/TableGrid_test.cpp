/*
 * Exercises the grid helpers on TextTable: turning whole seconds into minutes:seconds text,
 * sorting the data rows by one column, finding the row with the largest or smallest number,
 * telling column headings from other cells, and choosing how each cell is drawn. Two helpers build
 * a table with one label column and one data column, and read a column back from below the fixed
 * rows. Each test can then compare whole columns as vectors. The sort tests check both the order
 * of the cells and that row labels travel with their rows while the fixed rows stay where they
 * are.
 */
#include "graphs/TableGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of one fixed row (the heading) and one fixed column (the row
// label), with one data column holding cells.
TextTable OneColumnTable(const std::vector<std::string> &cells)
{
    // The arguments are columns, rows, fixed columns and fixed rows, and setCell takes the column
    // before the row. For example, three cells give a table of 2 columns and 4 rows, with the
    // heading in row 0.
    TextTable table(2, static_cast<int>(cells.size()) + 1, 1, 1);
    table.setCell(1, 0, "head");
    for (std::size_t i = 0; i < cells.size(); i++) {
        // Labels carry the data index from 0, so after a sort the label column shows the
        // permutation that was applied to the rows.
        table.setCell(0, static_cast<int>(i) + 1, "row " + std::to_string(i));
        table.setCell(1, static_cast<int>(i) + 1, cells[i]);
    }
    return table;
}

std::vector<std::string> Column(const TextTable &table, int col)
{
    std::vector<std::string> cells;
    // Starting at fixedRows() keeps the heading out of every compared column.
    for (int row = table.fixedRows(); row < table.rowCount(); row++)
        cells.push_back(table.cell(col, row));
    return cells;
}

TEST(TableGrid, FormatCellTimeShowsWholeSecondsAsMinutesAndSeconds)
{
    // Only an integer that fits in int32 converts, and blanks may lead it. A trailing blank, a
    // decimal point or an existing colon leaves the text unchanged. For example, 75 is 1 minute
    // and 15 seconds; a positive value gets a blank where a minus sign would stand, and 3725 stays
    // 62:05 because minutes are not split into hours. For -2147483648: 35791394 times 60 is
    // 2147483640, leaving 8 seconds.
    struct Case {
        const char *name;
        bool asTime;
        const char *text;
        const char *shown;
    } cases[] = {
        {"negative", true, "-75", "-1:15"},
        {"positive, minutes padded to two places", true, "75", " 1:15"},
        {"zero", true, "0", " 0:00"},
        {"an hour and more", true, "3725", "62:05"},
        {"blanks before the number", true, "  75", " 1:15"},
        {"a time already", true, "1:15", "1:15"},
        {"not a number", true, "n.a.", "n.a."},
        {"blank after the number", true, "75 ", "75 "},
        {"decimal", true, "12.5", "12.5"},
        {"empty", true, "", ""},
        {"beyond int32", true, "99999999999", "99999999999"},
        {"most negative int32", true, "-2147483648", "-35791394:08"},
        {"not asked", false, "75", "75"},
    };
    // Each case's name goes into the failure message, so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(FormatCellTime(c.asTime, c.text), c.shown) << c.name;
}

TEST(TableGrid, SortPutsEmptyCellsFirstThenNumbersByValueThenText)
{
    TextTable table = OneColumnTable({"10", "9", "abc", ""});
    SortTableByColumn(table, 1);
    // The empty cell sorts first, and 9 sorts before 10 because numbers compare by value rather
    // than as text. Text sorts after all numbers.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "9", "10", "abc"}));
    // The row labels moved with their rows; the heading stayed.
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"row 3", "row 1", "row 0", "row 2"}));
    EXPECT_EQ(table.cell(1, 0), "head");
}

TEST(TableGrid, SortKeepsTheOrderOfEqualRowsAndIgnoresCase)
{
    TextTable table = OneColumnTable({"b", "B", "a", "5", "5.0", "A"});
    SortTableByColumn(table, 1);
    // "5" and "5.0" are equal as numbers and keep their input order (row 3 before row 4). Likewise
    // "a"/"A" and "b"/"B" keep theirs, so the sort has to be stable.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"5", "5.0", "a", "A", "b", "B"}));
    EXPECT_EQ(Column(table, 0), (std::vector<std::string>{"row 3", "row 4", "row 2", "row 5", "row 0", "row 1"}));
}

// Cells that a lax number reader would take for numbers sort as text, so the
// order stays consistent: "nan" is no number, "12abc" and "1:15" are text.
TEST(TableGrid, SortIsATotalOrderOverMixedCells)
{
    const std::vector<std::string> cells = {"2", "10", "1a", "nan", "inf", "-3", "12abc", "1:15", " 7 ", "", "1e3",
                                            "-0", "x", "X", "0.5"};
    TextTable table = OneColumnTable(cells);
    SortTableByColumn(table, 1);
    // The expected order shows which cells count as numbers. " 7 " with blanks around it reads as
    // 7, "1e3" as 1000, and "-0" lands between -3 and 0.5. "inf", "nan", "12abc", "1:15" and "1a"
    // sort among the text.
    EXPECT_EQ(Column(table, 1), (std::vector<std::string>{"", "-3", "-0", "0.5", "2", " 7 ", "10", "1e3", "12abc",
                                                          "1:15", "1a", "inf", "nan", "x", "X"}));
    // The comparison agrees with the order: each row before the next, never the reverse.
    for (int row = table.fixedRows(); row + 1 < table.rowCount(); row++) {
        // Each consecutive pair must compare strictly one way, including "x" and "X", which differ
        // only in case.
        EXPECT_TRUE(CompareTableRows(table, 1, row, row + 1)) << row;
        EXPECT_FALSE(CompareTableRows(table, 1, row + 1, row)) << row;
    }
}

TEST(TableGrid, SortWithoutDataRowsChangesNothing)
{
    // Both rows are fixed, so the sort has no data rows to move, and the fixed cell must keep its
    // text.
    TextTable table(3, 2, 1, 2);
    table.setCell(1, 1, "x");
    SortTableByColumn(table, 1);
    EXPECT_EQ(table.cell(1, 1), "x");
}

TEST(TableGrid, FindExtremeRowTakesTheUpperRowOnATie)
{
    const TextTable table = OneColumnTable({"3", "12.5", "x", "12.5", "-4", ""});
    // The data rows are 1 to 6. 12.5 stands in rows 2 and 4, and the upper row, 2, wins. The
    // minimum, -4, is in row 5. Text and empty cells are skipped.
    EXPECT_EQ(FindExtremeRow(table, 1, true), 2);
    EXPECT_EQ(FindExtremeRow(table, 1, false), 5);
    // Decimals count as they are: 12.5 is above 12.
    EXPECT_EQ(FindExtremeRow(OneColumnTable({"12", "12.5"}), 1, true), 2);
    EXPECT_EQ(FindExtremeRow(OneColumnTable({"x", "", "1:15"}), 1, true), std::nullopt);
    // The heading is no data, even when it is a number.
    TextTable numberedHeading = OneColumnTable({"1"});
    // The heading holds 99, yet the result is row 1, because the search starts below the fixed
    // rows.
    numberedHeading.setCell(1, 0, "99");
    EXPECT_EQ(FindExtremeRow(numberedHeading, 1, true), 1);
}

TEST(TableGrid, OnlyHeadingsOfDataColumnsOpenThePopup)
{
    // This is 4 columns and 5 rows with 1 fixed column and 2 fixed rows. Headings are the cells in
    // rows 0 to 1 and columns 1 to 3.
    const TextTable table(4, 5, 1, 2);
    EXPECT_TRUE(IsColumnHeaderCell(table, 1, 0));
    EXPECT_TRUE(IsColumnHeaderCell(table, 3, 1));
    EXPECT_FALSE(IsColumnHeaderCell(table, 0, 0)); // the row-label column
    EXPECT_FALSE(IsColumnHeaderCell(table, 1, 2)); // a data cell
    EXPECT_FALSE(IsColumnHeaderCell(table, 4, 0)); // outside
}

TEST(TableGrid, CellLookShadesEveryOtherGroupOfHeadings)
{
    TextTable table(8, 4, 2, 1);
    // The last two lambda arguments are the group size and the column at which counting of groups
    // starts.
    auto fill = [&](int col, int row, int size, int start) {
        return TableCellLook(table, col, row, false, false, size, start).fill;
    };
    // Groups of 2 from the fixed columns on: 2 and 3 shaded, 4 and 5 not, 6 and 7 again.
    const CellFill expected[] = {CellFill::Fixed,       CellFill::Fixed,       CellFill::FixedShaded,
                                 CellFill::FixedShaded, CellFill::Fixed,       CellFill::Fixed,
                                 CellFill::FixedShaded, CellFill::FixedShaded};
    for (int col = 0; col < 8; col++)
        EXPECT_EQ(fill(col, 0, 2, GROUP_START_FIXED_COLS), expected[col]) << col;
    // Data rows and groups of one are never shaded.
    EXPECT_EQ(fill(2, 1, 2, GROUP_START_FIXED_COLS), CellFill::Data);
    // A group size of 1 switches the shading off, even in a heading.
    EXPECT_EQ(fill(2, 0, 1, GROUP_START_FIXED_COLS), CellFill::Fixed);
    // Groups of 3 from column -1 (passenger counts): columns 2..4 form group 1.
    EXPECT_EQ(fill(2, 0, 3, -1), CellFill::Fixed);
    // From column -1 in groups of 3, columns -1..1, 2..4 and 5..7 form groups 0, 1 and 2. Column 2
    // is in group 1 and stays plain, and column 5 is in group 2 and is shaded, just as the even
    // groups are shaded with the default start.
    EXPECT_EQ(fill(5, 0, 3, -1), CellFill::FixedShaded);
}

TEST(TableGrid, CellLookAlignsFormatsAndOutlinesTheCurrentCell)
{
    // The current cell is column 1, row 2. It decides which cells report currentColumn and which
    // report currentRow.
    TextTable table(3, 3, 1, 1);
    table.setCell(0, 0, "Stop");
    table.setCell(1, 0, "75");
    table.setCell(1, 1, "75");
    table.setCurrentCell(1, 2);
    // The fourth argument marks the cell as selected and the fifth asks for time text, as the
    // expectations below show. A heading's text is left-aligned.
    const CellLook heading = TableCellLook(table, 0, 0, false, false, 1, GROUP_START_FIXED_COLS);
    EXPECT_FALSE(heading.rightAligned);
    EXPECT_EQ(heading.fill, CellFill::Fixed);
    // With time text requested, "75" becomes " 1:15" and is right-aligned. Column 1 is the current
    // column, but row 0 is not the current row.
    const CellLook timeHeading = TableCellLook(table, 1, 0, false, true, 1, GROUP_START_FIXED_COLS);
    EXPECT_TRUE(timeHeading.rightAligned);
    EXPECT_EQ(timeHeading.text, " 1:15");
    EXPECT_TRUE(timeHeading.currentColumn);
    EXPECT_FALSE(timeHeading.currentRow);
    // Being selected changes only the fill; without time text, the number keeps its text and is
    // still right-aligned.
    const CellLook selected = TableCellLook(table, 1, 1, true, false, 1, GROUP_START_FIXED_COLS);
    EXPECT_EQ(selected.fill, CellFill::Selected);
    EXPECT_EQ(selected.text, "75");
    EXPECT_TRUE(selected.rightAligned);
    // Cell (2, 2) shares the current row but not the current column.
    const CellLook inRow = TableCellLook(table, 2, 2, false, false, 1, GROUP_START_FIXED_COLS);
    EXPECT_TRUE(inRow.currentRow);
    EXPECT_FALSE(inRow.currentColumn);
}

TEST(TableGrid, ClearTableEmptiesFixedCellsToo)
{
    TextTable table = OneColumnTable({"1", "2"});
    ClearTable(table);
    for (int row = 0; row < table.rowCount(); row++)
        for (int col = 0; col < table.colCount(); col++)
            EXPECT_EQ(table.cell(col, row), "");
    // Clearing empties the text but keeps the shape: 1 heading row plus 2 data rows.
    EXPECT_EQ(table.rowCount(), 3);
}

} // namespace
