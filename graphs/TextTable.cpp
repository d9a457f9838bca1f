#include "graphs/TextTable.h"

#include "app/ShowError.h"

#include <algorithm>
#include <cstring>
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
    if (count < 0 || count < fixedCols_)
        return;
    // Cells cut off are forgotten: a column added again starts empty.
    for (int row = 0; row < rowCount_; ++row)
        for (int col = count; col < colCount_; ++col)
            release(at(col, row));
    if (count > stride_) {
        // Rows widen at least twice at a time: a table grown a column at a
        // time is not copied once per column.
        const int stride = std::max(count, stride_ * 2);
        std::vector<Cell> cells(static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(stride));
        for (int row = 0; row < rowCount_; ++row)
            std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, row)), colCount_,
                        cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * stride));
        cells_ = std::move(cells);
        stride_ = stride;
    }
    colCount_ = count;
    keepGarbageSmall();
    keepCurrentInside();
}

void TextTable::setRowCount(int count)
{
    AssertCheck(count >= 0 && count >= fixedRows_, "(Count >= 0) && (Count >= FixedRows)", "TextTable::setRowCount",
                __FILE__, __LINE__);
    if (count < 0 || count < fixedRows_)
        return;
    for (int row = count; row < rowCount_; ++row)
        for (int col = 0; col < colCount_; ++col)
            release(at(col, row));
    cells_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(stride_));
    rowCount_ = count;
    keepGarbageSmall();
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

std::string TextTable::cell(int col, int row) const
{
    AssertCheck(inside(col, row), "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)", "TextTable::cell",
                __FILE__, __LINE__);
    if (!inside(col, row))
        return {};
    return std::string(textOf(cells_[index(col, row)]));
}

void TextTable::setCell(int col, int row, std::string_view text)
{
    AssertCheck(inside(col, row), "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)",
                "TextTable::setCell", __FILE__, __LINE__);
    if (!inside(col, row))
        return;
    Cell &cell = at(col, row);
    release(cell);
    keepGarbageSmall();
    if (text.size() <= Cell::SHORT) {
        cell.size = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), cell.text);
        return;
    }
    // Offsets are 32 bits: a table's long texts past 4 GB are cut there.
    if (long_.size() + text.size() > UINT32_MAX)
        compactLong();
    text = text.substr(0, std::min<std::size_t>(text.size(), UINT32_MAX - long_.size()));
    const std::uint32_t where[2] = {static_cast<std::uint32_t>(long_.size()), static_cast<std::uint32_t>(text.size())};
    long_.append(text);
    cell.size = Cell::LONG;
    std::memcpy(cell.text, where, sizeof where);
}

std::string_view TextTable::textOf(const Cell &cell) const
{
    if (!cell.IsLong())
        return {cell.text, cell.size};
    std::uint32_t where[2];
    std::memcpy(where, cell.text, sizeof where);
    return std::string_view(long_).substr(where[0], where[1]);
}

void TextTable::release(Cell &cell)
{
    if (cell.IsLong()) {
        std::uint32_t where[2];
        std::memcpy(where, cell.text, sizeof where);
        garbage_ += where[1];
    }
    cell = Cell{};
}

// Texts overwritten again and again leave no more garbage than live text.
void TextTable::keepGarbageSmall()
{
    if (garbage_ > 4096 && garbage_ > long_.size() / 2)
        compactLong();
}

// The long texts written afresh, without the garbage.
void TextTable::compactLong()
{
    std::string compacted;
    compacted.reserve(long_.size() - garbage_);
    for (Cell &cell : cells_) {
        if (!cell.IsLong())
            continue;
        std::uint32_t where[2];
        std::memcpy(where, cell.text, sizeof where);
        const std::uint32_t offset = static_cast<std::uint32_t>(compacted.size());
        compacted.append(long_, where[0], where[1]);
        where[0] = offset;
        std::memcpy(cell.text, where, sizeof where);
    }
    long_ = std::move(compacted);
    garbage_ = 0;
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
    if (!valid)
        return;
    // Whole rows of cells are copied; long texts stay where they are.
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    std::vector<Cell> data(static_cast<std::size_t>(dataRows) * static_cast<std::size_t>(stride_));
    for (std::size_t i = 0; i < order.size(); i++)
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(index(0, fixedRows_ + order[i])), stride,
                    data.begin() + static_cast<std::ptrdiff_t>(i) * stride);
    std::copy(data.begin(), data.end(), cells_.begin() + static_cast<std::ptrdiff_t>(index(0, fixedRows_)));
}

void TextTable::clearCells()
{
    std::fill(cells_.begin(), cells_.end(), Cell{});
    long_.clear();
    garbage_ = 0;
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
