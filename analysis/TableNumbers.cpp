#include "analysis/TableNumbers.h"

#include "app/ShowError.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <charconv>
#include <string>

void TableNumbers::Reset(int columns)
{
    QUELBAR_ASSERT(columns >= 0, "TableNumbers::Reset");
    columns_ = columns;
    cells_.clear();
}

int TableNumbers::AddRow()
{
    const int row = Rows();
    cells_.resize(cells_.size() + static_cast<std::size_t>(columns_), EMPTY);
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
    std::sort(values.begin(), values.end());
    return values;
}

namespace {

// The text of a cell: an int as std::to_string writes it, without an
// allocation for the short numbers a table holds.
std::string CellText(double value, int decimals)
{
    if (std::isnan(value))
        return {};
    if (decimals == 0 && value == std::trunc(value) && std::abs(value) < 2147483648.0) {
        char text[16];
        const auto result = std::to_chars(text, text + sizeof text, static_cast<int>(value));
        return std::string(text, result.ptr);
    }
    return DoubleToCell(value, decimals);
}

} // namespace

void TableNumbers::WriteInto(TextTable &table, int firstColumn, int firstRow, int decimals) const
{
    const int rows = Rows();
    table.setRowCount(firstRow + rows);
    if (table.colCount() < firstColumn + columns_)
        table.setColCount(firstColumn + columns_);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns_; ++column)
            table.setCell(firstColumn + column, firstRow + row, CellText(At(column, row), decimals));
}
