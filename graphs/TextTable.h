// The contents of a table grid without its window: cells as text, a number
// of fixed (heading) rows and columns, and the current cell. Every analysis
// fills one and its window shows it; the statistics read it back.
//
// Columns and rows count from 0 and include the fixed ones; the data rows are
// fixedRows() .. rowCount() - 1. Indices outside the table are a program
// error (AssertCheck): the table's shape is the program's own state.
//
// A year of trips is a table of millions of cells, nearly all short numbers:
// a cell keeps up to 11 bytes of text in place and a longer one in a text
// store shared by the table, so that a cell costs 12 bytes instead of a
// string (32 bytes, and a 30-column row an allocation of its own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextTable {
public:
    TextTable(int colCount = 5, int rowCount = 5, int fixedCols = 1, int fixedRows = 1);

    int colCount() const { return colCount_; }
    int rowCount() const { return rowCount_; }
    int fixedCols() const { return fixedCols_; }
    int fixedRows() const { return fixedRows_; }

    // Changing a count keeps the cells that stay inside and adds empty ones.
    // The fixed counts may not exceed the counts.
    void setColCount(int count);
    void setRowCount(int count);
    void setFixedCols(int count);
    void setFixedRows(int count);

    std::string cell(int col, int row) const;
    void setCell(int col, int row, std::string_view text);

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
    // A cell's text: up to SHORT bytes in place, or where it lies in long_.
    struct Cell {
        static constexpr std::uint8_t SHORT = 11;
        static constexpr std::uint8_t LONG = 0xFF; // size of a cell kept in long_
        std::uint8_t size = 0;
        char text[SHORT] = {}; // in place; a long cell's offset and size (two uint32)

        bool IsLong() const { return size == LONG; }
    };
    static_assert(sizeof(Cell) == 12);

    std::string_view textOf(const Cell &cell) const;
    void release(Cell &cell); // the cell becomes "", its long text garbage
    void keepGarbageSmall();
    void compactLong();
    Cell &at(int col, int row) { return cells_[index(col, row)]; }
    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(col);
    }
    bool inside(int col, int row) const { return col >= 0 && col < colCount_ && row >= 0 && row < rowCount_; }
    void keepCurrentInside();

    int colCount_;
    int rowCount_ = 0;
    int stride_ = 0; // cells a row takes in cells_ (at least colCount_)
    int fixedCols_;
    int fixedRows_;
    int col_ = 0;
    int row_ = 0;
    std::vector<Cell> cells_; // row by row, stride_ cells each
    std::string long_;        // the long cells' texts, one after another
    std::size_t garbage_ = 0; // bytes of long_ no cell refers to any more
};
