// The numbers of a statistics window's data cells, kept beside its table.
//
// A window's callback puts each trip's numbers here instead of formatting
// them into the TextTable; its statistics (sums, counted percentiles,
// extremes) and its graphs read them from here; once the collection is done
// WriteInto writes the table's text from them, once, for display, printing
// and saving. Nothing is formatted into text and parsed back to compute a
// statistic, and a year of trips costs a few numbers a cell instead of a
// string.
//
// Cells are (column, row) counted from the first data column and the first
// data row of the window's table; an empty cell (a value the trip did not
// have) is NaN and shows as an empty cell.
#pragma once


#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TextTable;

// Sorts values ascending, as std::sort does (a column of whole seconds by
// counting, in one pass).
void SortNumbers(std::vector<double> &values);

// The number a cell written with decimals decimals (0 .. 15) stands for:
// value rounded to them as its text is (DoubleToCell: to the nearest, a tie
// of the exact binary value to even), as that text reads back. A window that
// counts percentiles over the rounded numbers it shows keeps these.
double ShownNumber(double value, int decimals);

class TableNumbers {
public:
    static constexpr double EMPTY = std::numeric_limits<double>::quiet_NaN();

    // No rows, columns data columns (every later row has them).
    void Reset(int columns);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    // Appends a row of empty cells; its number.
    int AddRow();
    void Set(int column, int row, double value) { Cell(column, row) = value; }
    // The Columns() cells of row, one after the other: a callback that
    // fills a row of a year of trips finds it once.
    double *RowCells(int row) { return &Cell(0, row); }
    double At(int column, int row) const { return const_cast<TableNumbers *>(this)->Cell(column, row); }
    std::optional<double> Value(int column, int row) const
    {
        const double value = At(column, row);
        return std::isnan(value) ? std::nullopt : std::optional<double>(value);
    }

    // The column's numbers (empty cells left out), sorted ascending: what
    // ColumnToDoubles gives for the same column of the written table.
    std::vector<double> SortedColumn(int column) const;

    // Writes every cell into table from (firstColumn, firstRow) on, the rows
    // the table holds there first set to Rows(), as Text writes it.
    // (TextTable::showNumbers shows the cells without writing them.)
    void WriteInto(TextTable &table, int firstColumn, int firstRow, int decimals = 0) const;

    // The text of a cell, written into text: with decimals 0 a whole number
    // as std::to_string writes an int, others with decimals decimals
    // (DoubleToCell), an empty cell as "".
    static constexpr int TEXT_SIZE = 400; // the longest double in fixed notation, with its decimals
    static std::string_view Text(double value, int decimals, char (&text)[TEXT_SIZE]);

private:
    // Rows are kept in blocks of BLOCK_ROWS: a growing year of trips is
    // never copied to a larger array, and each page is touched once.
    static constexpr int BLOCK_SHIFT = 10;
    static constexpr int BLOCK_ROWS = 1 << BLOCK_SHIFT;

    double &Cell(int column, int row)
    {
        return blocks_[static_cast<std::size_t>(row >> BLOCK_SHIFT)]
                      [static_cast<std::size_t>(row & (BLOCK_ROWS - 1)) * static_cast<std::size_t>(columns_) +
                       static_cast<std::size_t>(column)];
    }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::unique_ptr<double[]>> blocks_; // BLOCK_ROWS rows each, row by row
};
