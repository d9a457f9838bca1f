#include "analysis/RowSums.h"

#include "app/ShowError.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// AddRow two columns at a time; the columns done, a multiple of two. Pairs,
// not the wider lanes of AVX2: a 256-bit floating-point operation on every
// trip keeps the processor at its lower AVX clock for the whole collection.
// A lane without a value keeps its sums (adding 0 would turn a sum of -0
// into 0); the extremes take a NaN lane's own (minpd and maxpd give the
// second operand when the comparison fails, as the scalar code does).
int AddRowPairs(const double *values, int count, std::int64_t *counts, double *sums, double *squares, double *minima,
                double *maxima)
{
    const auto keep = [](__m128d use, __m128d changed, __m128d old) {
        return _mm_or_pd(_mm_and_pd(use, changed), _mm_andnot_pd(use, old));
    };
    int at = 0;
    for (; at + 1 < count; at += 2) {
        // A row just written value by value is read value by value: a wider
        // load over those stores waits until they are written out. (The
        // empty asm keeps the compiler from joining the loads.)
        double v0 = values[at], v1 = values[at + 1];
        asm("" : "+x"(v0), "+x"(v1));
        const __m128d value = _mm_unpacklo_pd(_mm_set_sd(v0), _mm_set_sd(v1));
        const __m128d known = _mm_cmpord_pd(value, value);
        auto *n = reinterpret_cast<__m128i *>(counts + at);
        _mm_storeu_si128(n, _mm_sub_epi64(_mm_loadu_si128(n), _mm_castpd_si128(known)));
        const __m128d sum = _mm_loadu_pd(sums + at);
        _mm_storeu_pd(sums + at, keep(known, _mm_add_pd(sum, value), sum));
        const __m128d square = _mm_loadu_pd(squares + at);
        _mm_storeu_pd(squares + at, keep(known, _mm_add_pd(square, _mm_mul_pd(value, value)), square));
        _mm_storeu_pd(minima + at, _mm_min_pd(value, _mm_loadu_pd(minima + at)));
        _mm_storeu_pd(maxima + at, _mm_max_pd(value, _mm_loadu_pd(maxima + at)));
    }
    return at;
}
#endif

} // namespace

void RowSums::Reset(int columns)
{
    const auto size = static_cast<std::size_t>(std::max(columns, 0));
    count_.assign(size, 0);
    sum_.assign(size, 0.0);
    squares_.assign(size, 0.0);
    minimum_.assign(size, std::numeric_limits<double>::infinity());
    maximum_.assign(size, -std::numeric_limits<double>::infinity());
}

void RowSums::AddRow(int first, const double *values, int count)
{
    const bool inside = first >= 0 && count >= 0 && first + count <= Columns();
    QUELBAR_ASSERT(inside, "RowSums::AddRow");
    if (!inside)
        return;
    const auto at = static_cast<std::size_t>(first);
    int done = 0;
#if defined(__SSE2__)
    done = AddRowPairs(values, count, count_.data() + at, sum_.data() + at, squares_.data() + at,
                       minimum_.data() + at, maximum_.data() + at);
#endif
    for (; done < count; ++done)
        Add(first + done, values[done]);
}

ColumnSums RowSums::Sums(int column) const
{
    const bool inside = column >= 0 && column < Columns();
    QUELBAR_ASSERT(inside, "RowSums::Sums");
    if (!inside)
        return ColumnSums{};
    const auto c = static_cast<std::size_t>(column);
    RunningSums running;
    running.count = count_[c];
    running.sum = sum_[c];
    running.sumOfSquares = squares_[c];
    running.minimum = minimum_[c];
    running.maximum = maximum_[c];
    return running.Sums();
}
