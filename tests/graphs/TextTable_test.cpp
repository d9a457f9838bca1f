#include "graphs/TextTable.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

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

} // namespace
