/*
 * Tests TableNumbers, the store of numeric columns, together with the functions that turn its
 * numbers into cell text. DoubleToCell writes a number with a given count of decimals and
 * CellToDouble reads text back. ShownNumber must equal that round trip bit for bit, and WriteInto
 * and CellText must produce the same text for each cell. Other tests fill columns row by row past
 * the end of a block of rows, drop and add the last row again, sort a column, and apply formats to
 * single columns. The random inputs use fixed seeds, so any failure repeats on every run.
 */
#include "graphs/TableNumbers.h"
#include "graphs/Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The number a cell shows is its text read back, bit for bit.
void ExpectShownAsText(double value, int decimals)
{
    const std::string text = DoubleToCell(value, decimals);
    // Text that cannot be read becomes NaN, which cannot match the bits of a finite shown value.
    const double read = CellToDouble(text).value_or(std::nan(""));
    const double shown = ShownNumber(value, decimals);
    // The comparison uses memcmp rather than == so that -0.0 and +0.0 count as different and a NaN
    // can equal itself.
    EXPECT_EQ(std::memcmp(&read, &shown, sizeof read), 0)
        << value << " with " << decimals << " decimals: text " << text << ", shown " << shown;
}

TEST(ShownNumber, IsTheCellTextReadBack)
{
    // Ties of the exact binary value round to even; values just beside a
    // decimal tie go the way their binary value lies.
    const struct {
        double value;
        int decimals;
    } cases[] = {
        {0.25, 1},  {0.75, 1},  {2.5, 0},    {3.5, 0},      {-2.5, 0},   {0.15, 1},  {0.35, 1},
        {1.05, 1},  {36.0, 1},  {-0.04, 1},  {-0.06, 1},    {0.0, 1},    {-0.0, 0},  {12.345, 2},
        {99.95, 1}, {1e15, 1},  {4.5e14, 1}, {123456.75, 1}, {0.125, 2}, {1.0 / 3, 3}, {2.675, 2},
    };
    // The fixed cases cover exact binary ties such as 0.25 and 2.5, signed zeros, and large values
    // such as 1e15 whose integer part takes most of the precision.
    for (const auto &c : cases)
        ExpectShownAsText(c.value, c.decimals);

    // Seed 41 makes the 20000 random rounds the same on every run.
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> speeds(0.0, 200.0);
    std::uniform_int_distribution<int> tenths(0, 20000);
    for (int i = 0; i < 20000; ++i) {
        ExpectShownAsText(speeds(random), 1);
        // Near a tie: k tenths and a half, as a speed of a stretch may be.
        const double tie = (tenths(random) + 0.5) / 10.0;
        ExpectShownAsText(tie, 1);
        ExpectShownAsText(std::nextafter(tie, 0.0), 1);
        ExpectShownAsText(std::nextafter(tie, 1e9), 1);
    }
}

// Written into the table, a number reads as DoubleToCell writes it.
TEST(TableNumbers, WrittenTextIsTheCellText)
{
    // The list covers signed zeros, decimal ties, a tiny and a huge value, and NaN, which must
    // write as an empty cell.
    std::vector<double> values = {0.0,  -0.0,   -0.04, -0.06, 0.25, 0.35,  2.5,    -2.5,  1e-9,
                                  0.05, 99.95, 1e15,  -1e15, 4.5e14, 7.0, -123.456, 1e300, std::nan("")};
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> spread(-5000.0, 5000.0);
    std::uniform_int_distribution<int> halves(-20000, 20000);
    for (int i = 0; i < 5000; ++i) {
        values.push_back(spread(random));
        const double tie = (halves(random) + 0.5) / 100.0;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, -1e9));
        values.push_back(std::nextafter(tie, 1e9));
    }
    TableNumbers numbers;
    numbers.Reset(1);
    for (double value : values)
        numbers.Set(0, numbers.AddRow(), value);
    for (int decimals : {0, 1, 2, 3, 15, 16}) {
        // A 1 by 1 table with no fixed cells; the loop below reads every row, so WriteInto must
        // grow the table to hold them all.
        TextTable table(1, 1, 0, 0);
        numbers.WriteInto(table, 0, 0, decimals);
        for (std::size_t row = 0; row < values.size(); ++row) {
            const double value = values[row];
            // With 0 decimals, a whole value that fits in int is expected as plain integer text.
            // For example, 7.0 gives "7" and -0.0 gives "0", while 1e15 fails the range test and
            // goes through DoubleToCell.
            const bool whole = decimals == 0 && value == std::trunc(value) && std::abs(value) < 2147483648.0;
            const std::string expected =
                std::isnan(value) ? "" : whole ? std::to_string(static_cast<int>(value)) : DoubleToCell(value, decimals);
            ASSERT_EQ(table.cell(0, static_cast<int>(row)), expected) << value << " with " << decimals << " decimals";
        }
    }
}

// A column with a format of its own writes its numbers with its decimals,
// padded as printf pads ("%4.1f"), and its empty cells as its text; the
// other columns as before. Reset forgets the formats.
TEST(TableNumbers, AColumnWritesAsItsFormatSays)
{
    // Every value goes into all three columns, so the columns differ only in their formats.
    const double values[] = {0.0,  0.05,  0.25,   5.0,  9.95,  9.96,  12.25, 99.95,
                             99.96, 123.45, -0.5, -12.25, 1e6,  1e300, std::nan("")};
    TableNumbers numbers;
    numbers.Reset(3);
    for (double value : values) {
        const int row = numbers.AddRow();
        for (int column = 0; column < 3; ++column)
            numbers.Set(column, row, value);
    }
    // Going by the expectations, the fields are the decimals, the printf width and the text for an
    // empty cell. Column 1 must match "%4.1f", and column 2 uses 0 decimals with no padding and
    // shows "NA".
    numbers.SetFormat(1, {1, 4, "[<12.0>]"});
    numbers.SetFormat(2, {0, 0, "NA"});
    char text[TableNumbers::TEXT_SIZE];
    for (int row = 0; row < numbers.Rows(); ++row) {
        const double value = numbers.At(0, row);
        SCOPED_TRACE(value);
        char printed[TableNumbers::TEXT_SIZE];
        // For example, 5.0 prints as " 5.0", padded to four characters.
        std::snprintf(printed, sizeof printed, "%4.1f", value);
        const bool empty = std::isnan(value);
        // Column 0 has no format of its own, so it takes the decimals passed to CellText, 2 here,
        // and an empty cell reads "".
        EXPECT_EQ(numbers.CellText(0, row, 2, text), empty ? "" : DoubleToCell(value, 2));
        EXPECT_EQ(numbers.CellText(1, row, 2, text), empty ? "[<12.0>]" : std::string(printed));
        // The static Text with 0 decimals reuses printed as its buffer; it gives the text that
        // column 2 is expected to show.
        EXPECT_EQ(numbers.CellText(2, row, 2, text), empty ? "NA" : std::string(TableNumbers::Text(value, 0, printed)));
    }
    // After Reset the empty text of column 1 is gone, so an empty cell reads "" again.
    numbers.Reset(3);
    numbers.AddRow();
    EXPECT_EQ(numbers.CellText(1, 0, 0, text), "");
}

TEST(SortNumbers, SortsAsStdSort)
{
    std::mt19937_64 random(41);
    std::uniform_int_distribution<int> seconds(-600, 7200);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    const struct {
        const char *name;
        std::vector<double> values;
    } cases[] = {
        {"few", {3, -1, 2, 2}},
        {"whole seconds", [&] { std::vector<double> v(5000); for (double &x : v) x = seconds(random); return v; }()},
        {"one fraction among them", [&] { std::vector<double> v(5000); for (double &x : v) x = seconds(random); v[77] = 0.5; return v; }()},
        {"wide range", [&] { std::vector<double> v(5000); for (double &x : v) x = seconds(random); v[3] = 5e8; return v; }()},
        {"fractions", [&] { std::vector<double> v(5000); for (double &x : v) x = any(random); return v; }()},
        {"a negative zero", [&] { std::vector<double> v(100, 0.0); v[50] = -0.0; v[7] = -3; return v; }()},
        {"all equal", std::vector<double>(1000, 42.0)},
    };
    for (const auto &c : cases) {
        std::vector<double> sorted = c.values, expected = c.values;
        SortNumbers(sorted);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(sorted.size(), expected.size()) << c.name;
        // Under std::sort, -0.0 and 0.0 are equal, so their places are not fixed. Any zero may
        // therefore stand where a zero is expected, and every other value must match bit for bit.
        for (std::size_t i = 0; i < sorted.size(); ++i)
            ASSERT_EQ(std::memcmp(&sorted[i], &expected[i], sizeof(double)) == 0 || (sorted[i] == 0 && expected[i] == 0), true)
                << c.name << " at " << i;
    }
}

TEST(TableNumbers, AnAddedRowIsEmptyAndLeavesTheRowsBeforeIt)
{
    // Tables of one to nine columns: each row filled as soon as it is added,
    // the next one added after it; over a block's end as well.
    for (int columns = 1; columns <= 9; ++columns) {
        SCOPED_TRACE(columns);
        TableNumbers numbers;
        numbers.Reset(columns);
        for (int row = 0; row < 1030; ++row) {
            ASSERT_EQ(numbers.AddRow(), row);
            for (int column = 0; column < columns; ++column) {
                // A freshly added row must read as empty in every column. Each value is row * 10 +
                // column, so for example row 12, column 3 holds 123, and a cell overwritten by a
                // neighbour would show.
                EXPECT_FALSE(numbers.Value(column, row)) << "row " << row << ", column " << column;
                numbers.Set(column, row, row * 10 + column);
            }
            // Adding a row must not disturb the row before it.
            if (row > 0) {
                for (int column = 0; column < columns; ++column) {
                    EXPECT_EQ(numbers.At(column, row - 1), (row - 1) * 10 + column);
                }
            }
        }
    }
}

TEST(TableNumbers, ADroppedRowGivesBackItsPlace)
{
    // Every row dropped once before it is added for good, over a block's end.
    TableNumbers numbers;
    numbers.Reset(3);
    // Dropping a row from an empty store does nothing and leaves the row count at 0.
    numbers.DropLastRow(); // none: nothing
    ASSERT_EQ(numbers.Rows(), 0);
    for (int row = 0; row < 1030; ++row) {
        ASSERT_EQ(numbers.AddRow(), row);
        numbers.Set(1, row, -1);
        numbers.DropLastRow();
        ASSERT_EQ(numbers.Rows(), row);
        ASSERT_EQ(numbers.AddRow(), row);
        // The row was set to -1 before it was dropped. It must read empty once added again, so
        // dropping has to clear the cell's value and not just lower the count.
        EXPECT_FALSE(numbers.Value(1, row)) << "row " << row;
        numbers.Set(1, row, row);
    }
    for (int row = 0; row < 1030; ++row)
        EXPECT_EQ(numbers.At(1, row), row);
}

TEST(TableNumbers, RowsBeyondABlockKeepTheirNumbersAndWriteAsText)
{
    TableNumbers numbers;
    numbers.Reset(3);
    // Column 0 is filled in every row and column 2 only in the even rows, with values such as
    // -2048.25; column 1 is never set.
    const int rows = 2500; // more than two blocks of rows
    for (int row = 0; row < rows; ++row) {
        ASSERT_EQ(numbers.AddRow(), row);
        numbers.Set(0, row, row);
        if (row % 2 == 0)
            numbers.Set(2, row, -row - 0.25);
    }
    EXPECT_EQ(numbers.Rows(), rows);
    EXPECT_EQ(numbers.At(0, 2047), 2047);
    EXPECT_EQ(numbers.Value(1, 1500), std::nullopt);
    EXPECT_EQ(numbers.Value(2, 2048), -2048.25);
    // Only the cells that were set are sorted. That is the 1250 even rows from 0 to 2498, running
    // from -2498.25 up to -0.25.
    const std::vector<double> sorted = numbers.SortedColumn(2);
    ASSERT_EQ(sorted.size(), 1250u);
    EXPECT_EQ(sorted.front(), -2498.25);
    EXPECT_EQ(sorted.back(), -0.25);

    TextTable table(1, 1, 1, 1);
    // The column and the row come first, as in cell(), followed by 1 decimal. The table grows to
    // hold rows + 1 rows and 1 + 3 columns.
    numbers.WriteInto(table, 1, 1, 1);
    EXPECT_EQ(table.rowCount(), rows + 1);
    EXPECT_EQ(table.colCount(), 4);
    EXPECT_EQ(table.cell(1, 1 + 2049), "2049.0");
    EXPECT_EQ(table.cell(2, 1 + 2049), "");
    // -2048.25 is exact in binary, and with one decimal it is expected as "-2048.2".
    EXPECT_EQ(table.cell(3, 1 + 2048), "-2048.2");
    // Without a decimals argument, whole numbers are written as integers, and the other values go
    // through DoubleToCell with 0 decimals.
    numbers.WriteInto(table, 1, 1);
    EXPECT_EQ(table.cell(1, 1 + 2049), "2049");
    EXPECT_EQ(table.cell(3, 1 + 2048), DoubleToCell(-2048.25, 0));

    // Reset drops the rows along with their values, and the column count becomes the new one.
    numbers.Reset(2);
    EXPECT_EQ(numbers.Rows(), 0);
    numbers.AddRow();
    EXPECT_EQ(numbers.Value(1, 0), std::nullopt);
}

} // namespace
