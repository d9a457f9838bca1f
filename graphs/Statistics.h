// Statistics that every analysis window shares: table columns as numbers,
// the standard deviation from running sums, the normal distribution and its
// inverse (percentile rows from mean and standard deviation), and percentiles
// and percentile ranks of sorted values (the percentage-counting mode).
// None of them keeps state.
#pragma once

#include "graphs/TextTable.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sort comparator, ascending: 1 when *a is greater, -1 when smaller, else 0.
// The one rule for values read from a day: a time, count or duration below 0
// (-1 missing, or an accessor's negative error) is no value and enters no
// sum, difference, percentile or extreme.
inline std::optional<int> KnownValue(int value)
{
    if (value < 0)
        return std::nullopt;
    return value;
}

int CompareDoubles(const double *a, const double *b);

// The number in a table cell: one finite decimal number in the C locale,
// blanks around it allowed, nothing else. "12.5", " -3", "+4", "1e3" are
// numbers; "", "12abc", "1:15", "inf", "nan", "0x1A", "1,5" are not.
std::optional<double> CellToDouble(std::string_view text);

// A number for a table cell with a fixed number of decimals, in the C
// locale, rounded as "%.1f" rounds for 1 (the nearest, ties to even).
std::string DoubleToCell(double value, int decimals);

// Reads the numbers of a column's data rows (fixed rows excluded) into
// values, skipping cells that are not numbers; sorted ascending with sort.
// Returns the number of values read (values.size()).
int ColumnToDoubles(const TextTable &table, int column, std::vector<double> &values, bool sort);

// Sample standard deviation of count values from their sum and sum of
// squares; 0 for one value and when rounding makes the variance negative.
// count must be above 0 (AssertCheck).
double SDev(int count, double sum, double sumOfSquares);

// Standard normal cumulative probability of x (absolute error below 2.5e-4).
double NormalDistribution(double x);

// The x whose upper-tail probability is p (absolute error below 3e-3):
// 0.15 gives about +1.04, 0.85 about -1.04. p is kept inside (0, 1), so 0 and
// 1 give large finite values (about +7 and -7).
double InverseNormalDistribution(double p);

// The value below which a fraction p (0..1) of count sorted values lies,
// interpolated; beyond the outer half-steps on the line through the first and
// the last value. NaN for no values.
double Percentile(const double *values, int count, double p);

// Percentile of count sorted values read through at(i), 0 <= i < count, for
// values kept otherwise than in an array (counts of whole seconds, say): the
// same values give the same result.
template <class At>
double PercentileOf(int count, double p, const At &at)
{
    if (count <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (count == 1)
        return at(0);
    const double idx = p * count - 0.5;
    const double k = std::floor(idx);
    if (k >= 0 && k < count - 1) {
        const int i = static_cast<int>(k);
        const double low = at(i);
        return low + (idx - k) * (at(i + 1) - low);
    }
    // Beyond the outer half-steps: the line through the first and the last value.
    const double first = at(0);
    return first + (p - 0.5 / count) * (at(count - 1) - first) * count / (count - 1);
}

// The inverse of Percentile over count sorted values: the fraction (0..1) of
// values below x, the middle of a run of values equal to x. NaN for no values.
double PercentRank(const double *values, int count, double x);
