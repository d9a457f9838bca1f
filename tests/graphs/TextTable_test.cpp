#include "graphs/TextTable.h"
#include "graphs/Statistics.h"
#include "graphs/TableNumbers.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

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
    TextTable table(3, 3, 1, 1);
    table.setCell(0, 0, "head");
    table.setCell(2, 2, "corner");
    table.setCell(1, 2, "kept");
    table.setColCount(5);
    table.setRowCount(6);
    EXPECT_EQ(table.cell(0, 0), "head");
    EXPECT_EQ(table.cell(2, 2), "corner");
    EXPECT_EQ(table.cell(4, 5), "");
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
    table.setRowCount(4);
    table.setColCount(3);
    EXPECT_EQ(table.col(), 2);
    EXPECT_EQ(table.row(), 3);
}

TEST(TextTable, FixedRowsMayFillTheTable)
{
    TextTable table(2, 3, 1, 3);
    EXPECT_EQ(table.fixedRows(), 3);
    table.setFixedRows(0);
    table.setRowCount(0);
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(TextTable, CellsOutsideAreAProgramError)
{
    TextTable table(3, 4, 1, 1);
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
    numbers->Reset(3);
    for (int row = 0; row < 1500; ++row) {
        numbers->AddRow();
        numbers->Set(0, row, row * 0.25);
        if (row % 3 != 0)
            numbers->Set(2, row, -row);
    }
    // A column of its own kind: whole numbers padded to 6, its empty cells "[e]".
    numbers->SetFormat(2, {0, 6, "[e]"});
    TextTable written(2, 5, 1, 2);
    TextTable shown(2, 5, 1, 2);
    for (TextTable *table : {&written, &shown}) {
        table->setCell(1, 0, "head");
        table->setCell(1, 3, "text the numbers replace");
    }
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

} // namespace
