/*
 * Checks the statistics helpers against worked values and against references computed here in
 * other ways. The erfc-based normal distribution and its bisection quantile are the independent
 * references for the handbook approximations. Text-to-number conversion is tested on its own and
 * then through a table column. The percentile tests run in both directions and end with a round
 * trip.
 */
#include "graphs/Statistics.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

// The standard normal distribution, independently of the handbook formulas.
double ExactNormal(double x)
{
    // Phi(x) as 0.5 * erfc(-x / sqrt 2); at x = 0 it gives 0.5 * erfc(0) = 0.5, and erfc stays
    // accurate in the tails.
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// The x whose upper-tail probability is p, by bisection over ExactNormal.
double ExactUpperQuantile(double p)
{
    // The range of -40 to 40 brackets every p tested, and 200 halvings shrink its width of 80 far
    // below double resolution.
    double lo = -40, hi = 40;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        // The upper tail falls as x grows, so a tail still larger than p means the quantile lies
        // above mid.
        if (1 - ExactNormal(mid) > p)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

TEST(CompareDoubles, OrdersAscending)
{
    const double one = 1, two = 2, otherTwo = 2;
    // A positive result when the first value is larger gives ascending order. Two separate
    // variables holding 2 compare equal, so values are compared, not addresses.
    EXPECT_EQ(CompareDoubles(&two, &one), 1);
    EXPECT_EQ(CompareDoubles(&one, &two), -1);
    EXPECT_EQ(CompareDoubles(&two, &otherTwo), 0);
}

struct CellCase {
    const char *name;
    const char *text;
    std::optional<double> expected;
};

// Only one decimal number with an optional single sign, fraction and exponent, and blanks around
// it, is accepted. Text that strtod would also take, such as inf, nan and hex, gives nullopt. So
// does text whose value overflows.
const CellCase cellCases[] = {
    {"integer", "12", 12},
    {"negative", "-3", -3},
    {"plus sign", "+4", 4},
    {"fraction", "12.5", 12.5},
    {"leading point", ".5", 0.5},
    {"exponent", "1e3", 1000},
    {"blanks around", "  25 ", 25},
    {"tab before", "\t7", 7},
    {"empty", "", std::nullopt},
    {"only blanks", "   ", std::nullopt},
    {"trailing text", "12abc", std::nullopt},
    {"time text", "1:15", std::nullopt},
    {"comma decimal", "1,5", std::nullopt},
    {"infinity", "inf", std::nullopt},
    {"not a number", "nan", std::nullopt},
    {"hexadecimal", "0x1A", std::nullopt},
    {"out of range", "1e999", std::nullopt},
    {"two signs", "+-3", std::nullopt},
    {"sign only", "-", std::nullopt},
    {"blank inside", "1 2", std::nullopt},
};

TEST(CellToDouble, AcceptsOnlyOneFiniteDecimalNumber)
{
    for (const CellCase &c : cellCases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals also checks that a rejected cell gives nullopt rather than some
        // value.
        EXPECT_EQ(CellToDouble(c.text), c.expected);
    }
}

TEST(DoubleToCell, FixedDecimalsThatReadBack)
{
    const struct {
        double value;
        int decimals;
        const char *expected;
    } cases[] = {
        {33.6, 1, "33.6"}, {0.04, 1, "0.0"}, {-2.25, 1, "-2.2"}, {999.96, 1, "1000.0"},
        {1e6, 1, "1000000.0"}, {12.345, 0, "12"}, {7, 2, "7.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // -2.25 gives -2.2, and 999.96 carries into 1000.0. Each output must also parse back
        // through CellToDouble.
        EXPECT_EQ(DoubleToCell(c.value, c.decimals), c.expected);
        EXPECT_TRUE(CellToDouble(DoubleToCell(c.value, c.decimals)).has_value());
    }
}

TEST(ColumnToDoubles, ReadsNumbersOfDataRowsOnly)
{
    const std::vector<std::string> cells = {"30", " 10 ", "abc", "", "20.5", "n.a.", "+5", "inf", "-2"};
    // The cells under test start at row 2, so the two rows above them are headings.
    TextTable table(3, static_cast<int>(cells.size()) + 2, 1, 2);
    table.setCell(1, 0, "99"); // headings are never read
    table.setCell(1, 1, "98");
    for (std::size_t i = 0; i < cells.size(); ++i)
        table.setCell(1, static_cast<int>(i) + 2, cells[i]);
    table.setCell(2, 3, "1000"); // another column

    std::vector<double> values = {123, 456}; // replaced, not appended to
    // Of the nine cells, "abc", "", "n.a." and "inf" are skipped, leaving five in table order. The
    // earlier contents of values are gone.
    EXPECT_EQ(ColumnToDoubles(table, 1, values, false), 5);
    EXPECT_EQ(values, (std::vector<double>{30, 10, 20.5, 5, -2}));

    EXPECT_EQ(ColumnToDoubles(table, 1, values, true), 5);
    EXPECT_EQ(values, (std::vector<double>{-2, 5, 10, 20.5, 30}));

    // A table of a single row has no data rows, so the result is 0 and the vector is emptied.
    TextTable empty(2, 1, 1, 1);
    EXPECT_EQ(ColumnToDoubles(empty, 1, values, true), 0);
    EXPECT_TRUE(values.empty());
}

struct SDevCase {
    const char *name;
    int count;
    double sum;
    double sumOfSquares;
    double expected;
};

// The sample variance is (sumOfSquares - sum² / n) / (n - 1). For 3 and 5 that is (34 - 64 / 2) /
// 1 = 2. A single value gives 0 rather than a division by zero. A negative result, such as (1 -
// 100 / 2) = -49, gives 0 rather than NaN.
const SDevCase sdevCases[] = {
    {"one value", 1, 42, 42 * 42, 0},
    {"two values 3 and 5", 2, 8, 34, std::sqrt(2.0)},
    {"2 4 4 4 5 5 7 9", 8, 40, 232, std::sqrt(32.0 / 7)},
    {"all equal", 4, 4 * 3600.0, 4 * 3600.0 * 3600.0, 0},
    {"tiny negative residue", 3, 3, 3 - 1e-15, 0},
    {"large negative variance", 2, 10, 1, 0},
};

TEST(SDev, SampleStandardDeviationFromSums)
{
    for (const SDevCase &c : sdevCases) {
        SCOPED_TRACE(c.name);
        // The variance is held in single precision.
        EXPECT_NEAR(SDev(c.count, c.sum, c.sumOfSquares), c.expected, 1e-6 * (1 + c.expected));
    }
}

TEST(SDev, AgreesWithTheDeviationFromTheValues)
{
    // The values are large and close together, so sumOfSquares - sum² / n subtracts nearly equal
    // numbers. That is why the tolerance here is 1e-3.
    const std::vector<double> values = {36000, 36060, 35940, 36300, 35880, 36125, 36010};
    double sum = 0, sumOfSquares = 0, mean = 0, squares = 0;
    for (double v : values) {
        sum += v;
        sumOfSquares += v * v;
    }
    mean = sum / values.size();
    for (double v : values)
        squares += (v - mean) * (v - mean);
    const double expected = std::sqrt(squares / (values.size() - 1));
    EXPECT_NEAR(SDev(static_cast<int>(values.size()), sum, sumOfSquares), expected, 1e-3);
}

TEST(SDev, NoValuesIsAProgramError)
{
    // The recorder turns the failed Count > 0 check into a ProgramAborted exception, so the test
    // can go on and read its text.
    MessageRecorder recorder;
    try {
        SDev(0, 0, 0);
        ADD_FAILURE() << "SDev(0, ...) did not stop the program";
    } catch (const ProgramAborted &abort) {
        EXPECT_NE(abort.text.find("expression Count > 0"), std::string::npos) << abort.text;
    }
}

TEST(NormalDistribution, KnownValues)
{
    EXPECT_EQ(NormalDistribution(0), 0.5);
    // 1.0364 is the 85 % point of the normal distribution.
    EXPECT_NEAR(NormalDistribution(1.0364), 0.85, 2.5e-4);
    EXPECT_NEAR(NormalDistribution(-1.0364), 0.15, 2.5e-4);
    // This is exact equality: the result for -x must be exactly one minus the result for x.
    EXPECT_EQ(NormalDistribution(1.5) + NormalDistribution(-1.5), 1.0);
    EXPECT_NEAR(NormalDistribution(40), 1.0, 1e-12);
    EXPECT_NEAR(NormalDistribution(-40), 0.0, 1e-12);
}

TEST(NormalDistribution, WithinTheHandbookErrorEverywhere)
{
    // The 0.05 steps accumulate in floating point, so the x values are near the multiples of 0.05
    // but not exactly on them.
    for (double x = -6; x <= 6; x += 0.05) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(NormalDistribution(x), ExactNormal(x), 2.5e-4);
    }
}

TEST(InverseNormalDistribution, KnownValues)
{
    EXPECT_NEAR(InverseNormalDistribution(0.5), 0.0, 3e-3);
    // The argument is an upper-tail probability. 0.15 gives +1.0364, while
    // NormalDistribution(1.0364) is 0.85.
    EXPECT_NEAR(InverseNormalDistribution(0.15), 1.0364, 3e-3);
    EXPECT_NEAR(InverseNormalDistribution(0.85), -1.0364, 3e-3);
    EXPECT_EQ(InverseNormalDistribution(0.3), -InverseNormalDistribution(0.7));
}

TEST(InverseNormalDistribution, WithinTheHandbookErrorEverywhere)
{
    for (double p = 0.001; p < 1; p += 0.001) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(InverseNormalDistribution(p), ExactUpperQuantile(p), 3e-3);
    }
    // These points reach the far tails that the 0.001 grid misses.
    for (double p : {1e-4, 1e-6, 1e-9, 1 - 1e-6}) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(InverseNormalDistribution(p), ExactUpperQuantile(p), 3e-3);
    }
}

TEST(InverseNormalDistribution, ZeroAndOneGiveLargeFiniteValues)
{
    // Zero, one and values outside that range still give a finite x. Its size lies between 6.5 and
    // 8, and it is positive when p is below 0.5.
    for (double p : {0.0, -0.5, 1.0, 1.5}) {
        SCOPED_TRACE(p);
        const double x = InverseNormalDistribution(p);
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_GT(std::fabs(x), 6.5);
        EXPECT_LT(std::fabs(x), 8);
        EXPECT_EQ(x > 0, p < 0.5);
    }
}

struct PercentileCase {
    const char *name;
    std::vector<double> values;
    double p;
    double expected;
};

const std::vector<double> tenToForty = {10, 20, 30, 40};

// Value i of n sits at p = (i + 0.5) / n, with straight lines between the values that also run
// past both ends. For n = 4, 10 sits at 0.125 and the slope is 40 per unit of p. So p = 0.1 gives
// 10 - 0.025 * 40 = 9, and p = 0 gives 5.
const PercentileCase percentileCases[] = {
    {"median of four", tenToForty, 0.5, 25},
    {"below the first half-step", tenToForty, 0.1, 9},
    {"at the first half-step", tenToForty, 0.125, 10},
    {"between first and second", tenToForty, 0.25, 15},
    {"at the last half-step", tenToForty, 0.875, 40},
    {"p 0 extrapolates", tenToForty, 0, 5},
    {"p 1 extrapolates", tenToForty, 1, 45},
    {"single value", {7}, 0.9, 7},
    {"equal values", {3, 3, 3}, 0.2, 3},
    {"two values median", {100, 200}, 0.5, 150},
};

TEST(Percentile, WorkedValues)
{
    for (const PercentileCase &c : percentileCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Percentile(c.values.data(), static_cast<int>(c.values.size()), c.p), c.expected);
    }
    EXPECT_TRUE(std::isnan(Percentile(nullptr, 0, 0.5)));
}

// A run of equal values maps to the middle of its positions: the two 20s span 0.375 and 0.625, so
// they give 0.5. Past the last value the last segment carries on: 32 gives 0.875 + 2 * 0.0375 =
// 0.95. Results are clamped to [0, 1], so 35 gives 1.
const PercentileCase percentRankCases[] = {
    // "p" is x here and "expected" the fraction.
    {"run of two equal values", {10, 20, 20, 30}, 20, 0.5},
    {"between two values", {10, 20, 20, 30}, 25, 0.75},
    {"between first and second", {10, 20, 20, 30}, 15, 0.25},
    {"at the first value", {10, 20, 20, 30}, 10, 1.0 / 8},
    {"at the last value", {10, 20, 20, 30}, 30, 7.0 / 8},
    {"below clamped to 0", {10, 20, 20, 30}, 5, 0},
    {"below on the line", {10, 20, 30, 40}, 9, 0.1},
    {"above on the line", {10, 20, 20, 30}, 32, 0.95},
    {"above clamped to 1", {10, 20, 20, 30}, 35, 1},
    {"run at the start", {20, 20, 30}, 20, 1.0 / 3},
    {"all equal, at", {7, 7, 7}, 7, 0.5},
    {"all equal, below", {7, 7, 7}, -100, 0.5},
    {"all equal, above", {7, 7, 7}, 100, 0.5},
    {"single value, at", {5}, 5, 1},
    {"single value, below", {5}, 4, 0},
};

TEST(PercentRank, WorkedValues)
{
    for (const PercentileCase &c : percentRankCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(PercentRank(c.values.data(), static_cast<int>(c.values.size()), c.p), c.expected);
    }
    EXPECT_TRUE(std::isnan(PercentRank(nullptr, 0, 1)));
    EXPECT_TRUE(std::isnan(PercentRank(tenToForty.data(), 4, std::nan(""))));
}

TEST(PercentRank, UndoesPercentileOverDistinctValues)
{
    const std::vector<double> values = {3, 8, 9, 15, 40, 41};
    const int n = static_cast<int>(values.size());
    // From p = 0.05 the extrapolated value stays inside the clamp of PercentRank.
    for (double p = 0.05; p <= 0.95; p += 0.01) {
        SCOPED_TRACE(p);
        // With distinct values Percentile is one-to-one, so PercentRank maps each result back to p
        // within rounding. A repeated value would instead pull every p in its run to the run's
        // midpoint.
        EXPECT_NEAR(PercentRank(values.data(), n, Percentile(values.data(), n, p)), p, 1e-12);
    }
}

} // namespace
