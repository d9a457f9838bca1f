// Sums of a table's columns added a row at a time hold, to the bit, what a
// RunningSums per column holds after the same values one by one: over rows
// of every width (whole turns of several columns and the rest), with values
// missing (NaN), a -0, equal values and values of both signs.
#include "analysis/RowSums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

void ExpectSameSums(const ColumnSums &got, const ColumnSums &expected)
{
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(Bits(got.sum), Bits(expected.sum));
    EXPECT_EQ(Bits(got.sumOfSquares), Bits(expected.sumOfSquares));
    EXPECT_EQ(Bits(got.minimum), Bits(expected.minimum));
    EXPECT_EQ(Bits(got.maximum), Bits(expected.maximum));
}

TEST(RowSums, RowsSumAsEveryColumnByItself)
{
    // Values chosen so that the order of the adding shows in the bits.
    const std::vector<double> pool = {0.1, 1e16, -0.0, 3.3, NONE, 0.7, -2.5, 1e-3, NONE, 0.0, 7.25, -1e16, 0.3};
    for (int width = 1; width <= 11; ++width) {
        for (int first : {0, 1, 3}) {
            SCOPED_TRACE("width " + std::to_string(width) + " from column " + std::to_string(first));
            const int columns = first + width + 2;
            RowSums sums;
            sums.Reset(columns);
            std::vector<RunningSums> expected(static_cast<std::size_t>(columns));
            for (int row = 0; row < 9; ++row) {
                std::vector<double> values(static_cast<std::size_t>(width));
                for (int i = 0; i < width; ++i) {
                    const double value = pool[static_cast<std::size_t>(row * 7 + i * 3) % pool.size()];
                    values[static_cast<std::size_t>(i)] = value;
                    if (!std::isnan(value))
                        expected[static_cast<std::size_t>(first + i)].Add(value);
                }
                if (row % 3 == 2) {
                    // A value by itself, as a column outside a row adds one.
                    sums.Add(columns - 1, values[0]);
                    if (!std::isnan(values[0]))
                        expected[static_cast<std::size_t>(columns - 1)].Add(values[0]);
                }
                sums.AddRow(first, values.data(), width);
            }
            for (int column = 0; column < columns; ++column) {
                SCOPED_TRACE("column " + std::to_string(column));
                ExpectSameSums(sums.Sums(column), expected[static_cast<std::size_t>(column)].Sums());
            }
        }
    }
}

TEST(RowSums, AColumnWithoutAValueHasNoExtremes)
{
    RowSums sums;
    sums.Reset(5);
    const double values[5] = {NONE, NONE, NONE, NONE, NONE};
    sums.AddRow(0, values, 5);
    for (int column = 0; column < 5; ++column)
        ExpectSameSums(sums.Sums(column), ColumnSums{});
    // A reset forgets what was added.
    const double one[5] = {1, 2, 3, 4, 5};
    sums.AddRow(0, one, 5);
    sums.Reset(5);
    ExpectSameSums(sums.Sums(4), ColumnSums{});
}

} // namespace
