#include "graphs/Statistics.h"

#include "basics/ShowError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

int CompareDoubles(const double *a, const double *b)
{
    if (*a > *b)
        return 1;
    if (*a < *b)
        return -1;
    return 0;
}

std::optional<double> CellToDouble(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes no plus sign; a second sign after it is still refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string DoubleToCell(double value, int decimals)
{
    char text[400]; // the longest double in fixed notation, with its decimals
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "";
    return std::string(text, ptr);
}

int ColumnToDoubles(const TextTable &table, int column, std::vector<double> &values, bool sort)
{
    values.clear();
    for (int row = table.fixedRows(); row < table.rowCount(); ++row)
        if (auto value = CellToDouble(table.cell(column, row)))
            values.push_back(*value);
    if (sort)
        std::sort(values.begin(), values.end(),
                  [](const double &a, const double &b) { return CompareDoubles(&a, &b) < 0; });
    return static_cast<int>(values.size());
}

double SDev(int count, double sum, double sumOfSquares)
{
    AssertCheck(count > 0, "Count > 0", "SDev", __FILE__, __LINE__);
    if (count == 1)
        return 0;
    // The difference is kept in single precision, as the figures always were.
    const float squared = static_cast<float>(sumOfSquares - sum * sum / count);
    // A negative variance can only be a rounding residue of the sums.
    if (squared < 0)
        return 0;
    return std::sqrt(squared / (count - 1.0));
}

double NormalDistribution(double x)
{
    if (x < 0)
        return 1 - NormalDistribution(-x);
    // Abramowitz and Stegun 26.2.18.
    const double d = 1 + x * (0.196854 + x * (0.115194 + x * (0.000344 + x * 0.019527)));
    return 1 - 0.5 / (d * d * d * d);
}

double InverseNormalDistribution(double p)
{
    // Inside (0, 1), so that an attainability of 0 or 100 % stays finite.
    constexpr double Edge = 1e-12;
    p = std::clamp(p, Edge, 1 - Edge);
    if (p > 0.5)
        return -InverseNormalDistribution(1 - p);
    // Abramowitz and Stegun 26.2.22; sqrt(ln(1/p^2)) written so that it
    // cannot overflow.
    const double t = std::sqrt(-2 * std::log(p));
    return t - (2.30753 + 0.27061 * t) / (1 + 0.99229 * t + 0.04481 * t * t);
}

double Percentile(const double *values, int count, double p)
{
    return PercentileOf(count, p, [values](int i) { return values[i]; });
}

double PercentRank(const double *values, int count, double x)
{
    if (count <= 0 || std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    if (count == 1)
        return x >= values[0] ? 1 : 0;
    const double first = values[0];
    const double last = values[count - 1];
    if (last == first)
        return 0.5;
    if (x < first || x > last) {
        const double r = (x - first) * ((count - 1.0) / count) / (last - first) + 0.5 / count;
        return std::clamp(r, 0.0, 1.0);
    }
    // lo .. hi: the run of values equal to x, or the two values around it.
    // The scan starts at the first value, so that a run that begins there is
    // ranked by its middle like any other ({20, 20, 30} at 20: 1/3).
    int lo = -1;
    int hi = -1;
    for (int i = 0; i < count; ++i) {
        if (values[i] == x) {
            if (lo == -1)
                lo = i;
            hi = i;
        } else if (values[i] > x) {
            if (lo == -1)
                lo = i - 1;
            if (hi == -1)
                hi = i;
            break;
        }
    }
    if (lo < 0 || hi < 0) // unsorted values; nothing sensible to say
        return std::numeric_limits<double>::quiet_NaN();
    if (lo == hi)
        return (2.0 * lo + 1) / (2.0 * count);
    if (values[lo] == values[hi])
        return (lo + hi + 1.0) / (2.0 * count);
    return (2.0 * lo + 1) / (2.0 * count) + (double(hi - lo) / count) * (x - values[lo]) / (values[hi] - values[lo]);
}
