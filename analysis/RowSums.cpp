#include "analysis/RowSums.h"

#include "analysis/CpuFeatures.h"
#include "basics/ShowError.h"

#if defined(QUELBAR_X86_AVX2)
#include <immintrin.h>
#endif

namespace {

#if defined(QUELBAR_X86_AVX2)
// AddRow four columns at a time; the columns done, a multiple of four. A
// lane without a value keeps its sums by a blend (adding 0 would turn a
// sum of -0 into 0); the extremes take a NaN lane's own (minpd and maxpd
// give the second operand when the comparison fails, as the scalar code).
__attribute__((target("avx2"))) int AddRowAvx2(const double *values, int count, std::int64_t *counts, double *sums,
                                               double *squares, double *minima, double *maxima)
{
    int at = 0;
    for (; at + 3 < count; at += 4) {
        // A row just written value by value is read value by value: a wider
        // load over those stores waits until they are written out.
        // (The empty asm keeps the compiler from joining the loads.)
        double v0 = values[at], v1 = values[at + 1], v2 = values[at + 2], v3 = values[at + 3];
        asm("" : "+x"(v0), "+x"(v1), "+x"(v2), "+x"(v3));
        const __m256d value = _mm256_setr_pd(v0, v1, v2, v3);
        const __m256d known = _mm256_cmp_pd(value, value, _CMP_ORD_Q);
        auto *n = reinterpret_cast<__m256i *>(counts + at);
        _mm256_storeu_si256(n, _mm256_sub_epi64(_mm256_loadu_si256(n), _mm256_castpd_si256(known)));
        const __m256d sum = _mm256_loadu_pd(sums + at);
        _mm256_storeu_pd(sums + at, _mm256_blendv_pd(sum, _mm256_add_pd(sum, value), known));
        const __m256d square = _mm256_loadu_pd(squares + at);
        _mm256_storeu_pd(squares + at,
                         _mm256_blendv_pd(square, _mm256_add_pd(square, _mm256_mul_pd(value, value)), known));
        _mm256_storeu_pd(minima + at, _mm256_min_pd(value, _mm256_loadu_pd(minima + at)));
        _mm256_storeu_pd(maxima + at, _mm256_max_pd(value, _mm256_loadu_pd(maxima + at)));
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
#if defined(QUELBAR_X86_AVX2)
    if (ProcessorHasAvx2())
        done = AddRowAvx2(values, count, count_.data() + at, sum_.data() + at, squares_.data() + at,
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
    return RunningSums{count_[c], sum_[c], squares_[c], minimum_[c], maximum_[c]}.Sums();
}
