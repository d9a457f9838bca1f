/*
 * Keeps row labels as valuesPerRow int32 values per row in one flat vector, with row r starting at
 * r * valuesPerRow, and writes a label's text through the writer only on request. AddRow and
 * SetRow create rows; Set and Values accept existing rows only and fall back to no write or to
 * zeros.
 */
#include "graphs/TableLabels.h"

#include "basics/ShowError.h"

#include <algorithm>

namespace {

// Returned, trimmed to valuesPerRow_, in place of a row that does not exist.
constexpr std::int32_t ZEROS[TableLabels::MAX_VALUES] = {};

// Used in place of a null writer, so Text always calls a function and yields an empty label.
std::string_view NoText(std::span<const std::int32_t>, int, char (&)[TableLabels::TEXT_SIZE])
{
    return {};
}

} // namespace

TableLabels::TableLabels(int valuesPerRow, Writer writer, int option)
    : valuesPerRow_(std::clamp(valuesPerRow, 1, MAX_VALUES)), writer_(writer ? writer : NoText), option_(option)
{
    QUELBAR_ASSERT(valuesPerRow >= 1 && valuesPerRow <= MAX_VALUES && writer != nullptr, "TableLabels");
}

int TableLabels::AddRow(std::initializer_list<std::int32_t> values)
{
    QUELBAR_ASSERT(static_cast<int>(values.size()) <= valuesPerRow_, "TableLabels::AddRow");
    // Appended value by value: a year of rows, each a few numbers, where a
    // resize and a copy cost several times more.
    // Room made first, so that a failure adds no part of a row.
    const auto perRow = static_cast<std::size_t>(valuesPerRow_);
    // Capacity doubles: starting from 0 with 3 values a row, room grows to 3, then 6, then 12.
    if (values_.capacity() - values_.size() < perRow)
        values_.reserve(std::max(2 * values_.capacity(), values_.size() + perRow));
    // Values beyond perRow are dropped; the assertion above reports them.
    const std::size_t given = std::min(values.size(), perRow);
    for (std::size_t i = 0; i < given; ++i)
        values_.push_back(values.begin()[i]);
    for (std::size_t i = given; i < perRow; ++i)
        values_.push_back(0);
    return rows_++;
}

void TableLabels::SetRow(int row, std::initializer_list<std::int32_t> values)
{
    QUELBAR_ASSERT(row >= 0 && static_cast<int>(values.size()) <= valuesPerRow_, "TableLabels::SetRow");
    if (row < 0)
        return;
    // SetRow(5) on a table of 2 rows goes past this check, adds zero rows 2 to 5 below, then
    // overwrites row 5.
    if (row == Rows()) { // the usual case: the next row
        AddRow(values);
        return;
    }
    while (Rows() <= row)
        AddRow({});
    const auto start = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * static_cast<std::size_t>(valuesPerRow_));
    // Cleared first so that values not given become 0, as in AddRow.
    std::fill_n(values_.begin() + start, valuesPerRow_, 0);
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), static_cast<std::size_t>(valuesPerRow_)),
                values_.begin() + start);
}

void TableLabels::Set(int row, int index, std::int32_t value)
{
    const bool inside = row >= 0 && row < Rows() && index >= 0 && index < valuesPerRow_;
    QUELBAR_ASSERT(inside, "TableLabels::Set");
    // A write outside the rows or the stride is dropped.
    if (inside)
        values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(valuesPerRow_) + static_cast<std::size_t>(index)] =
            value;
}

std::span<const std::int32_t> TableLabels::Values(int row) const
{
    const bool inside = row >= 0 && row < Rows();
    QUELBAR_ASSERT(inside, "TableLabels::Values");
    if (!inside)
        return std::span<const std::int32_t>(ZEROS, static_cast<std::size_t>(valuesPerRow_));
    return std::span<const std::int32_t>(values_).subspan(
        static_cast<std::size_t>(row) * static_cast<std::size_t>(valuesPerRow_), static_cast<std::size_t>(valuesPerRow_));
}
