/*
 * Keeps a grid of texts column by column as vectors of Cell. A short text sits inside its Cell,
 * and a longer one sits in the shared string long_, addressed by a 32-bit offset and length. Three
 * sources can be shown over the stored texts, held by shared pointers and read on demand: a
 * TableCells for the whole grid, a TableNumbers block and a TableLabels column. cellView asks them
 * in that order before the stored cells. Writing into a shown area, or a change that overlaps it,
 * first calls the matching write function, which copies the source's texts into stored cells and
 * drops the source. Released long texts add to garbage_, and compactLong rewrites long_ once that
 * grows large.
 */
#include "graphs/TextTable.h"

#include "basics/ShowError.h"
#include "graphs/TableCells.h"
#include "graphs/TableLabels.h"
#include "graphs/TableNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Every source's text fits in a CellBuffer, so cellView can pass the caller's buffer straight to
// TableNumbers and TableCells.
static_assert(TextTable::CELL_BUFFER_SIZE == TableNumbers::TEXT_SIZE);
static_assert(TextTable::CELL_BUFFER_SIZE >= TableLabels::TEXT_SIZE);
static_assert(TextTable::CELL_BUFFER_SIZE >= TableCells::TEXT_SIZE);

TextTable::TextTable(int colCount, int rowCount, int fixedCols, int fixedRows)
    : colCount_(0), fixedCols_(0), fixedRows_(0)
{
    // Counts come before fixed counts because setFixedCols and setFixedRows check against them.
    setColCount(colCount);
    setRowCount(rowCount);
    setFixedCols(fixedCols);
    setFixedRows(fixedRows);
    // The current cell starts at the first data cell, then is pulled inside if the table has none.
    col_ = fixedCols_;
    row_ = fixedRows_;
    keepCurrentInside();
}

void TextTable::setColCount(int count)
{
    AssertCheck(count >= 0 && count >= fixedCols_, "(Count >= 0) && (Count >= FixedCols)", "TextTable::setColCount",
                __FILE__, __LINE__);
    // An invalid count is reported by the assert and then refused, leaving the table unchanged.
    if (count < 0 || count < fixedCols_)
        return;
    if (shown_.numbers) // numbers cut off are forgotten too
        shown_.cols = std::clamp(count - shown_.firstCol, 0, shown_.cols);
    // A label column cut off drops the labels entirely.
    if (labels_.labels && labels_.col >= count)
        labels_ = ShownLabels{};
    cells_.cols = std::min(cells_.cols, count);
    // Cells cut off are forgotten: a column added again starts empty.
    for (std::size_t col = static_cast<std::size_t>(count); col < columns_.size(); ++col)
        cutColumn(columns_[col], 0);
    columns_.resize(static_cast<std::size_t>(count));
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
    if (shown_.numbers)
        shown_.rows = std::clamp(count - shown_.firstRow, 0, shown_.rows);
    if (labels_.labels)
        labels_.rows = std::clamp(count - labels_.firstRow, 0, labels_.rows);
    cells_.rows = std::min(cells_.rows, count);
    // Columns only shrink here; they grow cell by cell in at when written.
    for (std::vector<Cell> &column : columns_)
        cutColumn(column, static_cast<std::size_t>(count));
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
    CellBuffer buffer;
    // The view may point into the local buffer, so it is copied before the buffer goes.
    return std::string(cellView(col, row, buffer));
}

std::string_view TextTable::cellView(int col, int row, CellBuffer &buffer) const
{
    AssertCheck(inside(col, row), "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)", "TextTable::cell",
                __FILE__, __LINE__);
    // Outside the table the assert reports it and the cell reads as "".
    if (!inside(col, row))
        return {};
    if (cells_.covers(col, row))
        return cells_.cells->Text(col, row, reinterpret_cast<char(&)[TableCells::TEXT_SIZE]>(buffer));
    if (shown_.covers(col, row))
        return shown_.numbers->CellText(col - shown_.firstCol, row - shown_.firstRow, shown_.decimals, buffer);
    if (labels_.covers(col, row)) {
        // The label goes through a local array and is copied into buffer, cut to its size, so the
        // returned view stays valid after this call.
        char text[TableLabels::TEXT_SIZE];
        const std::string_view label = labels_.labels->Text(row - labels_.firstRow, text);
        const std::size_t size = std::min(label.size(), sizeof buffer);
        std::copy_n(label.data(), size, buffer);
        return {buffer, size};
    }
    const std::vector<Cell> &column = columns_[static_cast<std::size_t>(col)];
    // A column is only as long as its last written row; rows below read as "".
    if (static_cast<std::size_t>(row) >= column.size())
        return {};
    // A view into the cell or into long_, valid until the table next changes.
    return textOf(column[static_cast<std::size_t>(row)]);
}

void TextTable::setCell(int col, int row, std::string_view text)
{
    AssertCheck(inside(col, row), "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)",
                "TextTable::setCell", __FILE__, __LINE__);
    if (!inside(col, row))
        return;
    // A write into a shown area first stores every text of that source, so only this cell changes
    // and its neighbours keep their texts.
    if (cells_.covers(col, row))
        writeShownCells();
    if (shown_.covers(col, row))
        writeShownNumbers();
    if (labels_.covers(col, row))
        writeShownLabels();
    if (text.empty() && static_cast<std::size_t>(row) >= columns_[static_cast<std::size_t>(col)].size())
        return; // "" already, and no cell to grow to
    store(at(col, row), text);
}

void TextTable::showNumbers(int firstCol, int firstRow, std::shared_ptr<const TableNumbers> numbers, int decimals)
{
    QUELBAR_ASSERT(firstCol >= 0 && firstRow >= 0 && numbers != nullptr, "TextTable::showNumbers");
    if (firstCol < 0 || firstRow < 0 || !numbers)
        return;
    // Shown cells and any earlier numbers block go to the stored texts whatever their place;
    // labels only when their column lies in the new block.
    if (cells_.cells)
        writeShownCells();
    if (shown_.numbers)
        writeShownNumbers();
    if (labels_.labels && labels_.col >= firstCol && labels_.col < firstCol + numbers->Columns())
        writeShownLabels();
    // The row count becomes exactly firstRow plus the block's rows, cutting any rows below; the
    // column count only grows.
    setRowCount(firstRow + numbers->Rows());
    if (colCount_ < firstCol + numbers->Columns())
        setColCount(firstCol + numbers->Columns());
    // The texts the numbers' cells held go.
    for (int col = firstCol; col < firstCol + numbers->Columns(); ++col)
        cutColumn(columns_[static_cast<std::size_t>(col)], static_cast<std::size_t>(firstRow));
    keepGarbageSmall();
    // The counts are read from shown_.numbers, since numbers itself was moved from.
    shown_ = Shown{std::move(numbers), firstCol, firstRow, 0, 0, decimals};
    shown_.cols = shown_.numbers->Columns();
    shown_.rows = shown_.numbers->Rows();
}

void TextTable::writeShownNumbers()
{
    const Shown shown = std::move(shown_);
    // The member is emptied before storing, so from here on cellView reads the stored texts.
    shown_ = Shown{};
    char text[TableNumbers::TEXT_SIZE];
    for (int col = 0; col < shown.cols; ++col)
        for (int row = 0; row < shown.rows; ++row)
            if (const std::string_view written = shown.numbers->CellText(col, row, shown.decimals, text);
                !written.empty())
                store(at(shown.firstCol + col, shown.firstRow + row), written);
}

void TextTable::showLabels(int col, int firstRow, std::shared_ptr<const TableLabels> labels)
{
    QUELBAR_ASSERT(col >= 0 && col < colCount_ && firstRow >= 0 && labels != nullptr, "TextTable::showLabels");
    if (col < 0 || col >= colCount_ || firstRow < 0 || !labels)
        return;
    if (cells_.cells)
        writeShownCells();
    if (labels_.labels)
        writeShownLabels();
    if (shown_.numbers && col >= shown_.firstCol && col < shown_.firstCol + shown_.cols)
        writeShownNumbers();
    // Unlike showNumbers, rows are only added here, never cut.
    if (rowCount_ < firstRow + labels->Rows())
        setRowCount(firstRow + labels->Rows());
    // The texts the labels' cells held go; rows below them keep theirs.
    const int rows = labels->Rows();
    std::vector<Cell> &column = columns_[static_cast<std::size_t>(col)];
    // Only cells that exist are released; the column is not grown.
    for (std::size_t row = static_cast<std::size_t>(firstRow);
         row < column.size() && row < static_cast<std::size_t>(firstRow + rows); ++row)
        release(column[row]);
    keepGarbageSmall();
    labels_ = ShownLabels{std::move(labels), col, firstRow, rows};
}

void TextTable::writeShownLabels()
{
    const ShownLabels shown = std::move(labels_);
    labels_ = ShownLabels{};
    char text[TableLabels::TEXT_SIZE];
    for (int row = 0; row < shown.rows; ++row)
        if (const std::string_view label = shown.labels->Text(row, text); !label.empty())
            store(at(shown.col, shown.firstRow + row), label);
}

void TextTable::showCells(std::shared_ptr<const TableCells> cells)
{
    QUELBAR_ASSERT(cells != nullptr && cells->Cols() >= 0 && cells->Rows() >= 0, "TextTable::showCells");
    if (!cells || cells->Cols() < 0 || cells->Rows() < 0)
        return;
    // The table's own texts, numbers and labels go.
    shown_ = Shown{};
    labels_ = ShownLabels{};
    cells_ = ShownCells{};
    for (std::vector<Cell> &column : columns_)
        cutColumn(column, 0);
    long_.clear();
    garbage_ = 0;
    const int cols = cells->Cols(), rows = cells->Rows();
    // Fixed counts are lowered first so that setColCount and setRowCount accept the new counts.
    fixedCols_ = std::min(fixedCols_, cols);
    fixedRows_ = std::min(fixedRows_, rows);
    setColCount(cols);
    setRowCount(rows);
    cells_ = ShownCells{std::move(cells), cols, rows};
}

void TextTable::writeShownCells()
{
    const ShownCells shown = std::move(cells_);
    cells_ = ShownCells{};
    char text[TableCells::TEXT_SIZE];
    for (int col = 0; col < shown.cols; ++col)
        for (int row = 0; row < shown.rows; ++row)
            if (const std::string_view written = shown.cells->Text(col, row, text); !written.empty())
                store(at(col, row), written);
}

TextTable::Cell &TextTable::at(int col, int row)
{
    std::vector<Cell> &column = columns_[static_cast<std::size_t>(col)];
    if (static_cast<std::size_t>(row) >= column.size())
        column.resize(static_cast<std::size_t>(row) + 1);
    return column[static_cast<std::size_t>(row)];
}

void TextTable::cutColumn(std::vector<Cell> &column, std::size_t rows)
{
    if (column.size() <= rows)
        return;
    for (std::size_t row = rows; row < column.size(); ++row)
        release(column[row]);
    column.resize(rows);
    // A column emptied entirely also gives its memory back.
    if (rows == 0)
        column.shrink_to_fit();
}

void TextTable::store(Cell &cell, std::string_view text)
{
    // Releasing first makes an old long text count as garbage before the new one is appended.
    release(cell);
    keepGarbageSmall();
    // Short texts are held inside the cell, with the size byte as their length.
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
    // The offset and length are copied bytewise into the cell's text; size LONG marks the cell as
    // long.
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
        // Only the count grows; the bytes stay in long_ until compactLong.
        garbage_ += where[1];
    }
    cell = Cell{};
}

// Texts overwritten again and again leave no more garbage than live text.
void TextTable::keepGarbageSmall()
{
    // For example, long_ of 10000 bytes with 6000 of garbage is compacted; 3000 bytes of garbage
    // in any size of long_ is not.
    if (garbage_ > 4096 && garbage_ > long_.size() / 2)
        compactLong();
}

// The long texts written afresh, without the garbage.
void TextTable::compactLong()
{
    std::string compacted;
    compacted.reserve(long_.size() - garbage_);
    // Only long texts still held by a cell are copied, in column order, and each cell gets its new
    // offset.
    for (std::vector<Cell> &column : columns_) {
        for (Cell &cell : column) {
            if (!cell.IsLong())
                continue;
            std::uint32_t where[2];
            std::memcpy(where, cell.text, sizeof where);
            const std::uint32_t offset = static_cast<std::uint32_t>(compacted.size());
            compacted.append(long_, where[0], where[1]);
            where[0] = offset;
            std::memcpy(cell.text, where, sizeof where);
        }
    }
    long_ = std::move(compacted);
    garbage_ = 0;
}

void TextTable::reorderDataRows(const std::vector<int> &order)
{
    // order[i] is the old data row that becomes data row i: {2, 0, 1} puts old rows 2, 0 and 1 in
    // that order.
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
    // Sources reaching into the data rows are written out first so their texts move with their
    // rows.
    if (cells_.cells && cells_.rows > fixedRows_)
        writeShownCells();
    if (shown_.numbers && shown_.firstRow + shown_.rows > fixedRows_)
        writeShownNumbers();
    if (labels_.labels && labels_.firstRow + labels_.rows > fixedRows_)
        writeShownLabels();
    // Cells are copied within their column; long texts stay where they are.
    const auto first = static_cast<std::size_t>(fixedRows_);
    std::vector<Cell> data(order.size());
    for (std::vector<Cell> &column : columns_) {
        if (column.size() <= first)
            continue; // "" in every data row
        // Each such column is grown to the full row count so every data row it holds can be read
        // by order.
        column.resize(static_cast<std::size_t>(rowCount_));
        for (std::size_t i = 0; i < order.size(); i++)
            data[i] = column[first + static_cast<std::size_t>(order[i])];
        std::copy(data.begin(), data.end(), column.begin() + static_cast<std::ptrdiff_t>(first));
    }
}

void TextTable::clearCells()
{
    // Counts, fixed counts and the current cell stay; only texts and sources go.
    shown_ = Shown{};
    labels_ = ShownLabels{};
    cells_ = ShownCells{};
    for (std::vector<Cell> &column : columns_) {
        column.clear();
        column.shrink_to_fit();
    }
    long_.clear();
    garbage_ = 0;
}

void TextTable::setCurrentCell(int col, int row)
{
    AssertCheck(inside(col, row), "(Col >= 0) && (Col < ColCount) && (Row >= 0) && (Row < RowCount)",
                "TextTable::setCurrentCell", __FILE__, __LINE__);
    col_ = col;
    row_ = row;
}

// The current cell stays inside the table (0 when the table has no such
// column or row).
void TextTable::keepCurrentInside()
{
    // With no columns or no rows the current cell is 0; otherwise it is pulled to the nearest
    // edge.
    col_ = std::clamp(col_, 0, std::max(colCount_ - 1, 0));
    row_ = std::clamp(row_, 0, std::max(rowCount() - 1, 0));
}
