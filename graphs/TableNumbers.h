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
#include <string>
#include <string_view>
#include <vector>

class TextTable;

// Sorts values ascending, as std::sort does (a column of whole seconds by
// counting, in one pass).
void SortNumbers(std::vector<double> &values);

namespace table_numbers_detail {

inline constexpr double SCALES[16] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// value x 10^decimals (decimals 0 .. 15) rounded to a whole number as the
// text with decimals decimals rounds it (to the nearest, an exact tie to
// even); false beyond 2^52 (or for NaN), where only the text itself says.
inline bool ScaledWhole(double value, int decimals, double &whole)
{
    constexpr double TWO_52 = 4503599627370496.0; // from here on every double is whole
    const double scale = SCALES[decimals];
    // value x scale exactly, as high + low (a power of ten up to 1e15 is exact).
    const double high = value * scale;
    if (!(std::abs(high) < TWO_52))
        return false;
    // Rounded as nearbyint rounds (ties to even) without its call, which
    // saves and restores the floating-point state each time: a number below
    // 2^52 moved up to 2^52 loses its fraction by that rounding and moves
    // back exactly; the sign keeps a -0.
    whole = std::copysign(high >= 0 ? (high + TWO_52) - TWO_52 : (high - TWO_52) + TWO_52, high);
    const double rest = high - whole; // exact: |rest| <= 0.5
    // A tie of high alone is decided by what low adds or takes.
    if (rest == 0.5 || rest == -0.5) {
        const double low = std::fma(value, scale, -high);
        if (rest == 0.5 && low > 0)
            whole += 1;
        else if (rest == -0.5 && low < 0)
            whole -= 1;
    }
    return true;
}

// ShownNumber for decimals outside 0 .. 15 or a value too large to scale.
double ShownNumberByText(double value, int decimals);

} // namespace table_numbers_detail

// The number a cell written with decimals decimals (0 .. 15) stands for:
// value rounded to them as its text is (DoubleToCell: to the nearest, a tie
// of the exact binary value to even), as that text reads back. A window that
// counts percentiles over the rounded numbers it shows keeps these. Inline:
// a year of cells calls it once each.
inline double ShownNumber(double value, int decimals)
{
    double whole = 0;
    if (decimals >= 0 && decimals <= 15 && table_numbers_detail::ScaledWhole(value, decimals, whole))
        return whole / table_numbers_detail::SCALES[decimals];
    return table_numbers_detail::ShownNumberByText(value, decimals);
}

class TableNumbers {
public:
    static constexpr double EMPTY = std::numeric_limits<double>::quiet_NaN();

    // No rows, columns data columns (every later row has them).
    void Reset(int columns);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    // Appends a row of empty cells; its number.
    int AddRow();
    // Takes back the last row added (none: nothing).
    void DropLastRow();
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

    // A column's own way of writing its cells, where a table mixes kinds of
    // number: its decimals (instead of those the table is shown or written
    // with), a width its texts are padded to with spaces on the left (as
    // printf's "%4.1f" pads), and the text of its empty cells (a column whose
    // missing values all show one estimate). Kept until Reset.
    struct ColumnFormat {
        int decimals = 0;
        int width = 0;
        std::string empty;
    };
    void SetFormat(int column, ColumnFormat format);

    // The column's numbers (empty cells left out), sorted ascending: what
    // ColumnToDoubles gives for the same column of the written table.
    std::vector<double> SortedColumn(int column) const;

    // Writes every cell into table from (firstColumn, firstRow) on, the rows
    // the table holds there first set to Rows(), as CellText writes it.
    // (TextTable::showNumbers shows the cells without writing them.)
    void WriteInto(TextTable &table, int firstColumn, int firstRow, int decimals = 0) const;

    // The text of a cell, written into text: with decimals 0 a whole number
    // as std::to_string writes an int, others with decimals decimals
    // (DoubleToCell), an empty cell as "".
    static constexpr int TEXT_SIZE = 400; // the longest double in fixed notation, with its decimals
    static std::string_view Text(double value, int decimals, char (&text)[TEXT_SIZE]);
    // The text of cell (column, row): as Text writes it with decimals, or
    // as its column's format says. Into text, or the format's own text.
    std::string_view CellText(int column, int row, int decimals, char (&text)[TEXT_SIZE]) const;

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
    std::vector<std::optional<ColumnFormat>> formats_; // by column; empty while no column has one
};
