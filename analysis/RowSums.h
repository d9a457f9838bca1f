// The running sums of a table's columns, a trip's row of values at a time:
// what a RunningSums per column would hold after the same values in the
// same order, kept column by column in arrays so that a row is added several
// columns at a time (four where the processor has AVX2). A value that is
// NaN (TableNumbers::EMPTY, no value) adds nothing.
#pragma once

#include "analysis/StatisticsRun.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

class RowSums {
public:
    // columns columns without a value.
    void Reset(int columns);
    int Columns() const { return static_cast<int>(count_.size()); }

    // Adds values[i] to column first + i (i = 0 .. count - 1; inside Columns()).
    void AddRow(int first, const double *values, int count);
    // Adds value to column (inside Columns()), as AddRow does.
    void Add(int column, double value)
    {
        if (std::isnan(value))
            return;
        const auto c = static_cast<std::size_t>(column);
        ++count_[c];
        sum_[c] += value;
        squares_[c] += value * value;
        minimum_[c] = value < minimum_[c] ? value : minimum_[c];
        maximum_[c] = value > maximum_[c] ? value : maximum_[c];
    }

    // The column's sums as ColumnSums holds them (RunningSums::Sums).
    ColumnSums Sums(int column) const;

private:
    std::vector<std::int64_t> count_;
    std::vector<double> sum_;
    std::vector<double> squares_;
    std::vector<double> minimum_; // +infinity before a value
    std::vector<double> maximum_; // -infinity before a value
};
