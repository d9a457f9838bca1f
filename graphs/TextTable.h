// The contents of a table grid without its window: cells as text, a number
// of fixed (heading) rows and columns, and the current cell. Every analysis
// fills one and its window shows it; the statistics read it back.
//
// Columns and rows count from 0 and include the fixed ones; the data rows are
// fixedRows() .. rowCount() - 1. Indices outside the table are a program
// error (AssertCheck): the table's shape is the program's own state.
//
// A year of trips is a table of millions of cells, nearly all numbers. Its
// data cells are shown from the analysis's numbers (TableNumbers), without
// a text of their own: each reads as its number written out. A cell of text
// keeps up to 11 bytes in place and a longer text in a store shared by the
// table; a column holds its cells up to the last one written, the rest read
// as "", so a table of numbers beside a column of labels costs little more
// than its labels. A column of row labels may be shown the same way from a
// few numbers per row (TableLabels), each label written when it is read. A
// table of raw values of mixed kinds may have every cell shown from the
// window's values (TableCells).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TableCells;
class TableLabels;
class TableNumbers;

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
    // The same without a copy, for reading a whole table: the text lies in
    // buffer or where the table keeps it, valid until the table changes or
    // buffer is used again.
    static constexpr int CELL_BUFFER_SIZE = 400; // the longest text a shown cell is written with
    using CellBuffer = char[CELL_BUFFER_SIZE];
    std::string_view cellView(int col, int row, CellBuffer &buffer) const;
    // Writing a cell among the shown numbers first gives each of them its
    // text (as showNumbers' cells read), then writes it.
    void setCell(int col, int row, std::string_view text);

    // Shows numbers' cells from (firstCol, firstRow) on, each as
    // TableNumbers::WriteInto writes it with decimals: the rows from firstRow
    // on become numbers' rows, the columns at least reach its last. The
    // numbers must not change while the table shows them (a new run makes
    // new numbers). Reordering the data rows writes their texts first.
    void showNumbers(int firstCol, int firstRow, std::shared_ptr<const TableNumbers> numbers, int decimals = 0);

    // Shows labels' rows as the cells of column col from firstRow on, each
    // read as labels->Text writes it; the table grows to hold the last (it
    // never shrinks for them, so rows written below stay). The labels must
    // not change while the table shows them. Writing a cell among them,
    // reordering the data rows, or numbers or other labels shown over them
    // first give each label its text (as the cells read).
    void showLabels(int col, int firstRow, std::shared_ptr<const TableLabels> labels);

    // Shows every cell from cells, fixed ones included: the table takes its
    // column and row counts (the fixed counts stay where they fit) and drops
    // the texts, numbers and labels it had. The cells must not change while
    // the table shows them. Writing a cell or reordering the data rows first
    // gives every cell its text; a table cut smaller forgets the cells cut off.
    void showCells(std::shared_ptr<const TableCells> cells);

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

    // The numbers shown, and where.
    struct Shown {
        std::shared_ptr<const TableNumbers> numbers;
        int firstCol = 0;
        int firstRow = 0;
        int cols = 0;
        int rows = 0;
        int decimals = 0;
        bool covers(int col, int row) const
        {
            return numbers && col >= firstCol && col < firstCol + cols && row >= firstRow && row < firstRow + rows;
        }
    };

    // The labels shown, and where.
    struct ShownLabels {
        std::shared_ptr<const TableLabels> labels;
        int col = 0;
        int firstRow = 0;
        int rows = 0;
        bool covers(int c, int row) const { return labels && c == col && row >= firstRow && row < firstRow + rows; }
    };

    // The cells shown, and how many of their columns and rows the table still has.
    struct ShownCells {
        std::shared_ptr<const TableCells> cells;
        int cols = 0;
        int rows = 0;
        bool covers(int col, int row) const { return cells && col < cols && row < rows; }
    };

    std::string_view textOf(const Cell &cell) const;
    void store(Cell &cell, std::string_view text);
    void release(Cell &cell); // the cell becomes "", its long text garbage
    void keepGarbageSmall();
    void compactLong();
    void writeShownNumbers(); // every shown number becomes its cell's text
    void writeShownLabels();  // every shown label becomes its cell's text
    void writeShownCells();   // every shown cell gets its text
    Cell &at(int col, int row); // grows the column to the row
    void cutColumn(std::vector<Cell> &column, std::size_t rows);
    bool inside(int col, int row) const { return col >= 0 && col < colCount_ && row >= 0 && row < rowCount_; }
    void keepCurrentInside();

    int colCount_;
    int rowCount_ = 0;
    int fixedCols_;
    int fixedRows_;
    int col_ = 0;
    int row_ = 0;
    std::vector<std::vector<Cell>> columns_; // columns_[col][row]; rows past its end are ""
    std::string long_;        // the long cells' texts, one after another
    std::size_t garbage_ = 0; // bytes of long_ no cell refers to any more
    Shown shown_;
    ShownLabels labels_;
    ShownCells cells_;
};
