// The contents of a table grid without its window: cells as text, a number
// of fixed (heading) rows and columns, and the current cell. Every analysis
// fills one and its window shows it; the statistics read it back.
//
// Columns and rows count from 0 and include the fixed ones; the data rows are
// fixedRows() .. rowCount() - 1. Indices outside the table are a program
// error (AssertCheck): the table's shape is the program's own state.
#pragma once

#include <string>
#include <vector>

class TextTable {
public:
    TextTable(int colCount = 5, int rowCount = 5, int fixedCols = 1, int fixedRows = 1);

    int colCount() const { return colCount_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    int fixedCols() const { return fixedCols_; }
    int fixedRows() const { return fixedRows_; }

    // Changing a count keeps the cells that stay inside and adds empty ones.
    // The fixed counts may not exceed the counts.
    void setColCount(int count);
    void setRowCount(int count);
    void setFixedCols(int count);
    void setFixedRows(int count);

    const std::string &cell(int col, int row) const;
    void setCell(int col, int row, std::string text);

    // Puts the data rows in a new order, every column moving with its row:
    // order[i] is the data row (counted from 0 at fixedRows()) that becomes
    // data row i. order must hold every data row once (AssertCheck).
    void reorderDataRows(const std::vector<int> &order);
    // Every cell, fixed ones included, becomes "".
    void clearCells();

    // The current (selected) cell; it follows the table when it shrinks.
    int col() const { return col_; }
    int row() const { return row_; }
    void setCurrentCell(int col, int row);

private:
    void keepCurrentInside();

    int colCount_;
    int fixedCols_;
    int fixedRows_;
    int col_ = 0;
    int row_ = 0;
    std::vector<std::vector<std::string>> rows_; // rows_[row][col]
};
