#include "graphs/TextTable.h"

#include "app/ShowError.h"

#include <algorithm>
#include <utility>

TextTable::TextTable(int colCount, int rowCount, int fixedCols, int fixedRows)
    : colCount_(0), fixedCols_(0), fixedRows_(0)
{
    setColCount(colCount);
    setRowCount(rowCount);
    setFixedCols(fixedCols);
    setFixedRows(fixedRows);
    col_ = fixedCols_;
    row_ = fixedRows_;
    keepCurrentInside();
}

void TextTable::setColCount(int count)
{
    AssertCheck(count >= 0 && count >= fixedCols_, "(Count >= 0) && (Count >= FixedCols)", "TextTable::setColCount",
                __FILE__, __LINE__);
    colCount_ = count;
    for (auto &row : rows_)
        row.resize(static_cast<std::size_t>(count));
    keepCurrentInside();
}

void TextTable::setRowCount(int count)
{
    AssertCheck(count >= 0 && count >= fixedRows_, "(Count >= 0) && (Count >= FixedRows)", "TextTable::setRowCount",
                __FILE__, __LINE__);
    rows_.resize(static_cast<std::size_t>(count), std::vector<std::string>(static_cast<std::size_t>(colCount_)));
    keepCurrentInside();
}

void TextTable::setFixedCols(int count)
{
    AssertCheck(count >= 0 && count <= colCount_, "(Count >= 0) && (Count <= ColCount)", "TextTable::setFixedCols",
                __FILE__, __LINE__);
    fixedCols_ = count;
    keepCurrentInside();
}

void TextTable::setFixedRows(int count)
{
    AssertCheck(count >= 0 && count <= rowCount(), "(Count >= 0) && (Count <= RowCount)", "TextTable::setFixedRows",
                __FILE__, __LINE__);
    fixedRows_ = count;
    keepCurrentInside();
}

const std::string &TextTable::cell(int col, int row) const
{
    AssertCheck(col >= 0 && col < colCount_ && row >= 0 && row < rowCount(),
                "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)", "TextTable::cell", __FILE__,
                __LINE__);
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TextTable::setCell(int col, int row, std::string text)
{
    AssertCheck(col >= 0 && col < colCount_ && row >= 0 && row < rowCount(),
                "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)", "TextTable::setCell", __FILE__,
                __LINE__);
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
}

void TextTable::reorderDataRows(const std::vector<int> &order)
{
    const int dataRows = rowCount() - fixedRows_;
    std::vector<bool> seen(static_cast<std::size_t>(std::max(dataRows, 0)));
    bool valid = static_cast<int>(order.size()) == dataRows;
    for (std::size_t i = 0; valid && i < order.size(); i++) {
        valid = order[i] >= 0 && order[i] < dataRows && !seen[static_cast<std::size_t>(order[i])];
        if (valid)
            seen[static_cast<std::size_t>(order[i])] = true;
    }
    AssertCheck(valid, "order is a permutation of the data rows", "TextTable::reorderDataRows", __FILE__, __LINE__);
    // Rows are moved, not copied: their cells stay where they are in memory.
    std::vector<std::vector<std::string>> data(static_cast<std::size_t>(dataRows));
    for (std::size_t i = 0; i < order.size(); i++)
        data[i] = std::move(rows_[static_cast<std::size_t>(fixedRows_ + order[i])]);
    for (std::size_t i = 0; i < data.size(); i++)
        rows_[static_cast<std::size_t>(fixedRows_) + i] = std::move(data[i]);
}

void TextTable::clearCells()
{
    for (auto &row : rows_)
        for (auto &text : row)
            text.clear();
}

void TextTable::setCurrentCell(int col, int row)
{
    AssertCheck(col >= 0 && col < colCount_ && row >= 0 && row < rowCount(),
                "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)", "TextTable::setCurrentCell",
                __FILE__, __LINE__);
    col_ = col;
    row_ = row;
}

// The current cell stays inside the table (0 when the table has no such
// column or row).
void TextTable::keepCurrentInside()
{
    col_ = std::clamp(col_, 0, std::max(colCount_ - 1, 0));
    row_ = std::clamp(row_, 0, std::max(rowCount() - 1, 0));
}
