/*
 * Exercises TextTable, a grid of text cells addressed as (column, row) with fixed leading rows and
 * columns and a current cell. The first tests cover the default shape, resizing that keeps the
 * cells inside and forgets those cut off, clamping of the current cell, and out-of-range calls
 * that end in ProgramAborted. Later tests fill cells from a TableNumbers block through showNumbers
 * and from a TableCells rule through showCells. Each such table is compared cell by cell with a
 * twin written the plain way, before and after copying, overwriting, sorting, cutting and
 * clearing.
 */
#include "graphs/TextTable.h"
#include "graphs/Statistics.h"
#include "graphs/TableCells.h"
#include "graphs/TableNumbers.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

TEST(TextTable, StartsAsAnEmptyGridWithOneFixedRowAndColumn)
{
    TextTable table;
    EXPECT_EQ(table.colCount(), 5);
    EXPECT_EQ(table.rowCount(), 5);
    EXPECT_EQ(table.fixedCols(), 1);
    EXPECT_EQ(table.fixedRows(), 1);
    EXPECT_EQ(table.col(), 1);
    EXPECT_EQ(table.row(), 1);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(table.cell(c, r), "");
}

TEST(TextTable, ResizingKeepsTheCellsInside)
{
    // Constructor arguments are columns, rows, fixed columns and fixed rows. Growing to 5 by 6
    // adds empty cells and keeps the three written ones.
    TextTable table(3, 3, 1, 1);
    table.setCell(0, 0, "head");
    table.setCell(2, 2, "corner");
    table.setCell(1, 2, "kept");
    table.setColCount(5);
    table.setRowCount(6);
    EXPECT_EQ(table.cell(0, 0), "head");
    EXPECT_EQ(table.cell(2, 2), "corner");
    EXPECT_EQ(table.cell(4, 5), "");
    // Two columns drop column 2, so "corner" is lost while "kept" in column 1 survives. Widening
    // again does not bring "corner" back.
    table.setColCount(2);
    table.setRowCount(3);
    EXPECT_EQ(table.cell(1, 2), "kept");
    table.setColCount(3);
    EXPECT_EQ(table.cell(2, 2), ""); // cut off, not remembered
}

TEST(TextTable, CurrentCellFollowsAShrinkingTable)
{
    TextTable table(6, 10, 1, 2);
    table.setCurrentCell(5, 9);
    EXPECT_EQ(table.col(), 5);
    EXPECT_EQ(table.row(), 9);
    // Shrinking clamps the current cell to the last remaining cell. Ten rows down to four move row
    // 9 to row 3, and six columns down to three move column 5 to column 2.
    table.setRowCount(4);
    table.setColCount(3);
    EXPECT_EQ(table.col(), 2);
    EXPECT_EQ(table.row(), 3);
}

TEST(TextTable, FixedRowsMayFillTheTable)
{
    // Fixed rows may equal the row count. They are set to zero before the rows, so the fixed count
    // stays within the row count at each step.
    TextTable table(2, 3, 1, 3);
    EXPECT_EQ(table.fixedRows(), 3);
    table.setFixedRows(0);
    table.setRowCount(0);
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(TextTable, CellsOutsideAreAProgramError)
{
    TextTable table(3, 4, 1, 1);
    // While the recorder is in place, each bad call below throws ProgramAborted and leaves one
    // recorded box, six in all.
    MessageRecorder recorder;
    EXPECT_THROW(table.cell(3, 0), ProgramAborted);
    EXPECT_THROW(table.cell(0, 4), ProgramAborted);
    EXPECT_THROW(table.setCell(-1, 0, "x"), ProgramAborted);
    EXPECT_THROW(table.setCurrentCell(0, 4), ProgramAborted);
    EXPECT_THROW(table.setFixedRows(5), ProgramAborted);
    EXPECT_THROW(table.setRowCount(-1), ProgramAborted);
    EXPECT_EQ(recorder.boxes().size(), 6u);
}

// Short texts stay in the cell, longer ones in the table's text store: both
// kinds read back whole through resizing, reordering and overwriting.
TEST(TextTable, ShortAndLongTextsReadBackWhole)
{
    const std::string eleven = "12345678901";
    const std::string twelve = "123456789012";
    const std::string label = "2021-01-04 05:30:00";
    TextTable table(3, 4, 1, 1);
    table.setCell(1, 1, eleven);
    table.setCell(2, 1, twelve);
    table.setCell(0, 2, label);
    table.setCell(0, 3, "");
    // Three zero bytes before the x must come back with the full length of four, so a cell's text
    // cannot end at its first zero byte.
    table.setCell(1, 3, std::string(3, '\0') + "x");
    EXPECT_EQ(table.cell(1, 1), eleven);
    EXPECT_EQ(table.cell(2, 1), twelve);
    EXPECT_EQ(table.cell(0, 2), label);
    EXPECT_EQ(table.cell(0, 3), "");
    EXPECT_EQ(table.cell(1, 3), std::string(3, '\0') + "x");

    // Widened one column at a time, the cells keep their texts.
    for (int count = 4; count <= 40; ++count)
        table.setColCount(count);
    table.setCell(39, 3, label + label);
    EXPECT_EQ(table.cell(2, 1), twelve);
    EXPECT_EQ(table.cell(0, 2), label);
    EXPECT_EQ(table.cell(39, 3), label + label);

    // Data row i takes old data row order[i], counted below the fixed row. Row 1 gets old row 3,
    // so the doubled label moves to (39, 1) and twelve moves to (2, 3), while row 2 stays.
    table.reorderDataRows({2, 1, 0});
    EXPECT_EQ(table.cell(0, 1), "");
    EXPECT_EQ(table.cell(39, 1), label + label);
    EXPECT_EQ(table.cell(0, 2), label);
    EXPECT_EQ(table.cell(2, 3), twelve);

    // A long cell cut off by a narrower table comes back empty.
    table.setColCount(3);
    table.setColCount(40);
    EXPECT_EQ(table.cell(39, 1), "");
    table.setRowCount(2);
    table.setRowCount(4);
    EXPECT_EQ(table.cell(0, 2), "");
    EXPECT_EQ(table.cell(2, 3), "");
}

TEST(TextTable, OverwritingLongTextsKeepsTheOthers)
{
    // With nothing fixed, every cell is writable. 5000 rewrites of (1, 1) and (2, 1) must leave
    // the long texts in the two corners intact, and the last, odd pass leaves "short".
    TextTable table(4, 3, 0, 0);
    table.setCell(0, 0, "the first long text of the table");
    table.setCell(3, 2, "the last long text of the table");
    for (int i = 0; i < 5000; ++i) {
        table.setCell(1, 1, "a text written again and again " + std::to_string(i));
        table.setCell(2, 1, i % 2 ? "short" : "a long text that comes and goes");
    }
    EXPECT_EQ(table.cell(0, 0), "the first long text of the table");
    EXPECT_EQ(table.cell(3, 2), "the last long text of the table");
    EXPECT_EQ(table.cell(1, 1), "a text written again and again 4999");
    EXPECT_EQ(table.cell(2, 1), "short");
    table.clearCells();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(table.cell(c, r), "");
    table.setCell(1, 1, "written after the clearing");
    EXPECT_EQ(table.cell(1, 1), "written after the clearing");
}

// Numbers shown by a table read as TableNumbers::WriteInto writes them, and
// stay so through the changes a window makes to its table.
TEST(TextTable, ShownNumbersReadAsWrittenNumbers)
{
    auto numbers = std::make_shared<TableNumbers>();
    // Three number columns over 1500 rows. Column 0 holds row times 0.25, column 2 holds minus the
    // row except on every third row, and column 1 is never set.
    numbers->Reset(3);
    for (int row = 0; row < 1500; ++row) {
        numbers->AddRow();
        numbers->Set(0, row, row * 0.25);
        if (row % 3 != 0)
            numbers->Set(2, row, -row);
    }
    // A column of its own kind: whole numbers padded to 6, its empty cells "[e]".
    numbers->SetFormat(2, {0, 6, "[e]"});
    // Two fixed rows and one fixed column. The block starts at column 1, row 2, so number row k
    // lands in table row k + 2 and number column j in table column j + 1.
    TextTable written(2, 5, 1, 2);
    TextTable shown(2, 5, 1, 2);
    for (TextTable *table : {&written, &shown}) {
        table->setCell(1, 0, "head");
        table->setCell(1, 3, "text the numbers replace");
    }
    // Both calls pass 1 last. With it, 0.25 of number row 1 shows as "0.2" at (1, 3) and replaces
    // the text written there.
    numbers->WriteInto(written, 1, 2, 1);
    shown.showNumbers(1, 2, numbers, 1);
    ASSERT_EQ(shown.rowCount(), written.rowCount());
    ASSERT_EQ(shown.colCount(), written.colCount());
    auto expectSame = [](const TextTable &a, const TextTable &b) {
        for (int row = 0; row < a.rowCount(); ++row)
            for (int col = 0; col < a.colCount(); ++col)
                ASSERT_EQ(a.cell(col, row), b.cell(col, row)) << col << ", " << row;
    };
    expectSame(shown, written);
    EXPECT_EQ(shown.cell(1, 3), "0.2");
    // (3, 2) is number row 0 of column 2, unset because 0 is a multiple of three, so it shows the
    // column's empty text. (3, 3) is row 1, shown as -1 padded to six.
    EXPECT_EQ(shown.cell(3, 2), "[e]");
    EXPECT_EQ(shown.cell(3, 3), "    -1");

    // A copy shows the same numbers; writing a cell among them keeps the others.
    TextTable copy = shown;
    copy.setCell(2, 10, "x");
    written.setCell(2, 10, "x");
    expectSame(copy, written);
    EXPECT_EQ(shown.cell(2, 10), "");
    EXPECT_EQ(shown.cell(3, 10), "    -8");

    // Sorted rows take their numbers along.
    std::vector<int> order(1500);
    for (int i = 0; i < 1500; ++i)
        order[static_cast<std::size_t>(i)] = 1499 - i;
    shown.reorderDataRows(order);
    written.setCell(2, 10, "");
    written.reorderDataRows(order);
    expectSame(shown, written);

    // Rows and columns cut off are forgotten, numbers as well as texts.
    TextTable cut(2, 2, 1, 2);
    // With 0 last, (1, 5) is number row 3, that is 0.75. After cutting to ten rows and two columns
    // and growing back, (1, 6) is row 4 and reads "1", while row 12 and column 3 stay empty.
    cut.showNumbers(1, 2, numbers, 0);
    cut.setRowCount(10);
    cut.setColCount(2);
    cut.setRowCount(20);
    cut.setColCount(4);
    EXPECT_EQ(cut.cell(1, 5), DoubleToCell(0.75, 0));
    EXPECT_EQ(cut.cell(1, 6), "1");
    EXPECT_EQ(cut.cell(1, 12), "");
    EXPECT_EQ(cut.cell(3, 6), "");
    cut.clearCells();
    EXPECT_EQ(cut.cell(1, 5), "");
}

// Cells written from a rule: a number in the buffer, a long text of their own
// in every third row of column 2, nothing in row 4.
class RuleCells : public TableCells {
public:
    int Cols() const override { return 4; }
    int Rows() const override { return 30; }
    // Row 4 gives an empty view. Column 2 on multiples of three gives a view of a stored long
    // text, rows 0 to 27 mapping to indices 0 to 9. Every other cell writes col * 1000 - row into
    // the caller's buffer and returns a view of it, for example 2995 at column 3, row 5.
    std::string_view Text(int col, int row, char (&text)[TEXT_SIZE]) const override
    {
        if (row == 4)
            return {};
        if (col == 2 && row % 3 == 0)
            return longTexts_[static_cast<std::size_t>(row / 3)];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, col * 1000 - row);
        return {text, static_cast<std::size_t>(end.ptr - text)};
    }

private:
    std::vector<std::string> longTexts_ = [] {
        std::vector<std::string> texts;
        for (int i = 0; i < 10; ++i)
            texts.push_back("a text longer than a cell holds, number " + std::to_string(i));
        return texts;
    }();
};

TEST(TextTable, ShownCellsReadAsTheirTexts)
{
    auto cells = std::make_shared<RuleCells>();
    char text[TableCells::TEXT_SIZE];
    TextTable written(4, 30, 1, 1);
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 4; ++col)
            written.setCell(col, row, cells->Text(col, row, text));
    // The table takes the cells' shape, forgets what it held and keeps its fixed counts.
    TextTable shown(7, 30, 2, 1);
    shown.setCell(1, 4, "gone");
    shown.setCell(5, 1, "gone too");
    // "gone" sat at (1, 4), which the rule leaves empty, and "gone too" at (5, 1), in a column the
    // four-column shape no longer has, so neither survives.
    shown.showCells(cells);
    ASSERT_EQ(shown.colCount(), 4);
    ASSERT_EQ(shown.rowCount(), 30);
    EXPECT_EQ(shown.fixedCols(), 2);
    EXPECT_EQ(shown.fixedRows(), 1);
    auto expectSame = [](const TextTable &a, const TextTable &b) {
        ASSERT_EQ(a.colCount(), b.colCount());
        ASSERT_EQ(a.rowCount(), b.rowCount());
        TextTable::CellBuffer buffer;
        for (int row = 0; row < a.rowCount(); ++row)
            for (int col = 0; col < a.colCount(); ++col) {
                ASSERT_EQ(a.cell(col, row), b.cell(col, row)) << col << ", " << row;
                // cellView may fill the given buffer, and that buffer is shared by every cell, so
                // each view is compared before the next call reuses it.
                ASSERT_EQ(a.cellView(col, row, buffer), b.cell(col, row)) << col << ", " << row;
            }
    };
    expectSame(shown, written);
    EXPECT_EQ(shown.cell(2, 9), "a text longer than a cell holds, number 3");
    EXPECT_EQ(shown.cell(3, 5), "2995");

    // Writing a cell keeps the others; so does sorting.
    TextTable copy = shown;
    copy.setCell(1, 4, "x");
    written.setCell(1, 4, "x");
    expectSame(copy, written);
    EXPECT_EQ(shown.cell(1, 4), "");
    // Multiplying by 7 modulo 29 permutes the 29 data rows, since 7 and 29 share no factor. For
    // example, data row 1 takes old data row 7.
    std::vector<int> order(29);
    for (int i = 0; i < 29; ++i)
        order[static_cast<std::size_t>(i)] = (i * 7) % 29;
    shown.reorderDataRows(order);
    written.setCell(1, 4, "");
    written.reorderDataRows(order);
    expectSame(shown, written);

    // Numbers shown over the cells replace only their own.
    TextTable numbered(1, 2, 0, 0);
    numbered.showCells(cells);
    auto numbers = std::make_shared<TableNumbers>();
    numbers->Reset(1);
    numbers->Set(0, numbers->AddRow(), 7);
    // One number at column 3, row 2 leaves the table three rows high, so the thirty rule rows are
    // cut to rows 0 to 2. The cells around the number still come from the rule: 3 * 1000 - 1 at
    // (3, 1) and long text 0 at (2, 0).
    numbered.showNumbers(3, 2, numbers);
    EXPECT_EQ(numbered.rowCount(), 3);
    EXPECT_EQ(numbered.cell(3, 2), "7");
    EXPECT_EQ(numbered.cell(3, 1), "2999");
    EXPECT_EQ(numbered.cell(2, 0), "a text longer than a cell holds, number 0");

    // Rows and columns cut off are forgotten; clearing forgets them all.
    TextTable cut(1, 1, 0, 0);
    cut.showCells(cells);
    cut.setRowCount(10);
    cut.setColCount(2);
    cut.setRowCount(20);
    cut.setColCount(4);
    EXPECT_EQ(cut.cell(1, 5), "995");
    EXPECT_EQ(cut.cell(1, 12), "");
    EXPECT_EQ(cut.cell(3, 6), "");
    cut.clearCells();
    EXPECT_EQ(cut.cell(1, 5), "");
}

} // namespace
