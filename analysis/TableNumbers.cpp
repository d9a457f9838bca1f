/*
 * Keeps a grid of doubles. Reset fixes the column count and clears all rows, and it must come
 * before any AddRow, since a block's size depends on the column count. AddRow appends rows into
 * heap blocks of BLOCK_ROWS rows, each row's cells side by side. A new row starts with every cell
 * EMPTY. On reading, NaN cells count as blank: SortedColumn skips them and WriteInto leaves their
 * text cells empty.
 */
#include "analysis/TableNumbers.h"

#include "app/ShowError.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

void TableNumbers::Reset(int columns)
{
    QUELBAR_ASSERT(columns >= 0, "TableNumbers::Reset");
    columns_ = columns;
    rows_ = 0;
    blocks_.clear();
}

int TableNumbers::AddRow()
{
    const int row = rows_;
    // The mask matches row % BLOCK_ROWS only when BLOCK_ROWS is a power of two, so a block is
    // added at rows 0, BLOCK_ROWS, 2 x BLOCK_ROWS and so on; its memory is not initialised, which
    // the fill below makes up for.
    if ((row & (BLOCK_ROWS - 1)) == 0)
        blocks_.push_back(std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(BLOCK_ROWS) *
                                                                    static_cast<std::size_t>(columns_)));
    ++rows_;
    if (columns_ > 0)
        std::fill_n(&Cell(0, row), columns_, EMPTY);
    return row;
}

std::vector<double> TableNumbers::SortedColumn(int column) const
{
    std::vector<double> values;
    const int rows = Rows();
    values.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        if (const double value = At(column, row); !std::isnan(value))
            values.push_back(value);
    // Ascending; empty when there are no rows or the column holds only NaN.
    std::sort(values.begin(), values.end());
    return values;
}

void TableNumbers::WriteInto(TextTable &table, int firstColumn, int firstRow, int decimals) const
{
    const int rows = Rows();
    table.setRowCount(firstRow + rows);
    // The text table is only ever widened, so a wider table keeps its extra columns.
    if (table.colCount() < firstColumn + columns_)
        table.setColCount(firstColumn + columns_);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const double value = At(column, row);
            if (std::isnan(value)) {
                table.setCell(firstColumn + column, firstRow + row, std::string_view());
                continue;
            }
            // An int as std::to_string writes it, without a string of its own.
            if (decimals == 0 && value == std::trunc(value) && std::abs(value) < 2147483648.0) {
                // The bound below 2^31 keeps the cast from overflowing, and 16 chars hold the
                // longest int, -2147483648 (11 chars); 42.0 gives "42".
                char text[16];
                const auto result = std::to_chars(text, text + sizeof text, static_cast<int>(value));
                table.setCell(firstColumn + column, firstRow + row, std::string_view(text, result.ptr - text));
                continue;
            }
            table.setCell(firstColumn + column, firstRow + row, DoubleToCell(value, decimals));
        }
    }
}
