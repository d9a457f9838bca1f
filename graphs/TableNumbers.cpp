/*
 * Holds a table of doubles in blocks of BLOCK_ROWS rows; each block is one array with columns_
 * values per row, and NaN marks an empty cell. Reset fixes the column count, and must come before
 * AddRow because every block's size depends on it. AddRow allocates a block when a row starts one,
 * and DropLastRow frees it again. Cell text is written from the value, whole numbers as ints and
 * others through FixedText, whose rounding comes from ScaledWhole, and a column's format can
 * change decimals, padding and the empty text. SortNumbers chooses between a counting sort and
 * std::sort.
 */
#include "graphs/TableNumbers.h"

#include "basics/ShowError.h"
#include "graphs/Statistics.h"
#include "graphs/TextTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void TableNumbers::Reset(int columns)
{
    QUELBAR_ASSERT(columns >= 0, "TableNumbers::Reset");
    columns_ = columns;
    rows_ = 0;
    blocks_.clear();
    formats_.clear();
}

void TableNumbers::SetFormat(int column, ColumnFormat format)
{
    QUELBAR_ASSERT(column >= 0 && column < columns_, "TableNumbers::SetFormat");
    if (column < 0 || column >= columns_)
        return;
    // formats_ stays empty until the first format is set, so CellText checks that before indexing.
    formats_.resize(static_cast<std::size_t>(columns_));
    formats_[static_cast<std::size_t>(column)] = std::move(format);
}

int TableNumbers::AddRow()
{
    const int row = rows_;
    // Row 1024 gives 1024 & 1023 == 0, so a new block starts there. Its memory is uninitialised,
    // which is why the row is filled with EMPTY below.
    if ((row & (BLOCK_ROWS - 1)) == 0)
        blocks_.push_back(std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(BLOCK_ROWS) *
                                                                    static_cast<std::size_t>(columns_)));
    ++rows_;
    if (columns_ > 0) {
        // Two cells a store: a row of a year of trips has tens of them,
        // where fill_n goes cell by cell.
        double *const cells = &Cell(0, row);
        int column = 0;
#if defined(__SSE2__)
        const __m128d empty = _mm_set1_pd(EMPTY);
        // With 5 columns, two stores fill cells 0-3 and the scalar loop fills cell 4.
        for (; column + 2 <= columns_; column += 2)
            _mm_storeu_pd(cells + column, empty);
#endif
        for (; column < columns_; ++column)
            cells[column] = EMPTY;
    }
    return row;
}

void TableNumbers::DropLastRow()
{
    if (rows_ == 0)
        return;
    --rows_;
    // The row began its block: the block goes with it, as AddRow made it.
    if ((rows_ & (BLOCK_ROWS - 1)) == 0)
        blocks_.pop_back();
}

void SortNumbers(std::vector<double> &values)
{
    // Whole numbers in a range not much wider than their count (seconds of a
    // year of trips) are counted into place; anything else is sorted.
    const std::size_t count = values.size();
    if (count < 64) {
        std::sort(values.begin(), values.end());
        return;
    }
    // count is at least 64 here, so front() exists.
    double lowest = values.front(), highest = values.front();
    for (double value : values) {
        // NaN, fractions, -0 (which would come back as 0) and huge values
        // go to the ordinary sort.
        if (!(std::abs(value) < 1e9) || value != std::trunc(value) || (value == 0 && std::signbit(value))) {
            std::sort(values.begin(), values.end());
            return;
        }
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Values 100 to 300 give range 201. Since |value| < 1e9, range is at most 2e9 - 1.
    const auto range = static_cast<std::size_t>(highest - lowest) + 1;
    // With 1000 values, a range above 69536 goes to std::sort, which bounds the counts array to
    // the data's size.
    if (range > 4 * count + 65536) {
        std::sort(values.begin(), values.end());
        return;
    }
    std::vector<std::uint32_t> counts(range);
    for (double value : values)
        ++counts[static_cast<std::size_t>(value - lowest)];
    std::size_t at = 0;
    for (std::size_t offset = 0; offset < range; ++offset)
        for (std::uint32_t n = counts[offset]; n > 0; --n)
            values[at++] = lowest + static_cast<double>(offset);
}

std::vector<double> TableNumbers::SortedColumn(int column) const
{
    std::vector<double> values;
    const int rows = Rows();
    values.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        if (const double value = At(column, row); !std::isnan(value))
            values.push_back(value);
    SortNumbers(values);
    return values;
}

namespace {

using table_numbers_detail::ScaledWhole;

// Writes value with decimals decimals into text as DoubleToCell does; the
// text's length, 0 when it cannot be written.
std::size_t FixedText(double value, int decimals, char (&text)[TableNumbers::TEXT_SIZE])
{
    double whole = 0;
    // Decimals outside 0 .. 15 and values too large to scale are written by to_chars, which rounds
    // the exact value. The result is 0 when the text does not fit TEXT_SIZE.
    if (decimals < 0 || decimals > 15 || !ScaledWhole(value, decimals, whole)) {
        const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        return result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0;
    }
    // The digits of |whole| with the point decimals from the right, at
    // least one digit before it, and the sign of value (also of a zero).
    char digits[24];
    // |whole| is below 2^52, so it fits in long long.
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(std::abs(whole)));
    const auto count = static_cast<std::size_t>(result.ptr - digits);
    const auto places = static_cast<std::size_t>(decimals);
    std::size_t size = 0;
    // The sign comes from value, so -0.001 with 2 decimals rounds to -0 and is written "-0.00".
    if (std::signbit(value))
        text[size++] = '-';
    // 0.05 with 3 decimals: whole 50, digits "50", count 2 <= 3, giving "0." then one '0' then
    // "50", that is "0.050".
    if (count <= places) {
        text[size++] = '0';
        if (places > 0)
            text[size++] = '.';
        for (std::size_t i = count; i < places; ++i)
            text[size++] = '0';
        std::memcpy(text + size, digits, count);
        return size + count;
    }
    // 123.456 with 2 decimals: whole 12346, giving "123", then '.', then "46".
    std::memcpy(text + size, digits, count - places);
    size += count - places;
    if (places > 0) {
        text[size++] = '.';
        std::memcpy(text + size, digits + count - places, places);
        size += places;
    }
    return size;
}

} // namespace

double table_numbers_detail::ShownNumberByText(double value, int decimals)
{
    QUELBAR_ASSERT(decimals >= 0 && decimals <= 15, "ShownNumber");
    // Clamped after the assertion so SCALES is never indexed outside 0 .. 15.
    decimals = std::clamp(decimals, 0, 15);
    double whole = 0;
    if (!ScaledWhole(value, decimals, whole))
        return CellToDouble(DoubleToCell(value, decimals)).value_or(value);
    return whole / SCALES[decimals];
}

std::string_view TableNumbers::Text(double value, int decimals, char (&text)[TEXT_SIZE])
{
    if (std::isnan(value))
        return {};
    // An int as std::to_string writes it.
    if (decimals == 0 && value == std::trunc(value) && std::abs(value) < 2147483648.0) {
        const auto result = std::to_chars(text, text + TEXT_SIZE, static_cast<int>(value));
        return std::string_view(text, static_cast<std::size_t>(result.ptr - text));
    }
    return std::string_view(text, FixedText(value, decimals, text));
}

std::string_view TableNumbers::CellText(int column, int row, int decimals, char (&text)[TEXT_SIZE]) const
{
    const double value = At(column, row);
    if (formats_.empty() || !formats_[static_cast<std::size_t>(column)])
        return Text(value, decimals, text);
    const ColumnFormat &format = *formats_[static_cast<std::size_t>(column)];
    // The format's own text is returned, valid while the format is kept.
    if (std::isnan(value))
        return format.empty;
    const std::size_t size = Text(value, format.decimals, text).size();
    // "3.5" with width 5 is shifted right and padded to "  3.5"; a text as long as the width or
    // longer stays as it is.
    const std::size_t width = static_cast<std::size_t>(std::clamp(format.width, 0, TEXT_SIZE));
    if (size >= width)
        return std::string_view(text, size);
    std::memmove(text + (width - size), text, size);
    std::memset(text, ' ', width - size);
    return std::string_view(text, width);
}

void TableNumbers::WriteInto(TextTable &table, int firstColumn, int firstRow, int decimals) const
{
    const int rows = Rows();
    // The row count is set outright, which can shrink the table; the column count only grows.
    table.setRowCount(firstRow + rows);
    if (table.colCount() < firstColumn + columns_)
        table.setColCount(firstColumn + columns_);
    char text[TEXT_SIZE];
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns_; ++column)
            table.setCell(firstColumn + column, firstRow + row, CellText(column, row, decimals, text));
}
