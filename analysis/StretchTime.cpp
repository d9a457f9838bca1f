#include "analysis/StretchTime.h"

#include "analysis/CpuFeatures.h"
#include "analysis/ObjectRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(QUELBAR_X86_AVX2) && defined(__x86_64__)
#include <immintrin.h>
#define QUELBAR_STRETCH_AVX2 1
#endif

namespace {

// A time or duration as the trip database gives it: negative means missing
// (or not there for this trip).
std::optional<std::int64_t> Known(int value)
{
    if (value < 0)
        return std::nullopt;
    return value;
}

// A value beyond int (only from a damaged file) is no value.
std::optional<int> AsInt(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::int64_t> Difference(int later, int earlier)
{
    const auto a = Known(later);
    const auto b = Known(earlier);
    if (!a || !b)
        return std::nullopt;
    return *a - *b;
}

// A trip's values as the accessors give them, one checked call each.
struct AccessorTimes {
    Qdb_handle day;
    int trip;
    int kinds;
    int Maa(int object) const { return qdb_object_maa(day, trip, object, kinds); }
    int Mla(int object) const { return qdb_object_mla(day, trip, object, kinds); }
    int Kind(int object) const { return qdb_object_kind(day, object, kinds); }
    int Tdma(int object) const { return qdb_stop_tdma(day, trip, qdb_object_rank(day, object, kinds)); }
};

// The same values from the trip's stop records where they hold them.
struct RecordTimes {
    const ObjectRecords &records;
    AccessorTimes accessors;
    int Maa(int object) const
    {
        const stopinfo *stop = records.Record(object);
        return stop ? stop->MAA : accessors.Maa(object);
    }
    int Mla(int object) const
    {
        const stopinfo *stop = records.Record(object);
        return stop ? stop->MLA : accessors.Mla(object);
    }
    int Kind(int object) const { return records.Covers(object) ? records.Kind(object) : accessors.Kind(object); }
    int Tdma(int object) const
    {
        const stopinfo *stop = records.Record(object);
        return stop ? stop->TDMA : accessors.Tdma(object);
    }
};

// The same values of a trip whose objects first, first + 1, ... are stops
// with their records one after the other (ObjectRecords::Row).
struct RowTimes {
    const stopinfo *row;
    int first;
    int Maa(int object) const { return row[object - first].MAA; }
    int Mla(int object) const { return row[object - first].MLA; }
    int Kind(int) const { return QDB_MODULE; }
    int Tdma(int object) const { return row[object - first].TDMA; }
};

// The sum of the TDMA of every stop among the objects after from up to and
// including to; nothing when one of them is missing.
template <typename Times>
std::optional<std::int64_t> DelaysInto(const Times &times, int from, int to)
{
    std::int64_t sum = 0;
    for (int object = from + 1; object <= to; ++object) {
        const int kind = times.Kind(object);
        if (kind < 0)
            return std::nullopt;
        if (kind != QDB_MODULE)
            continue;
        const auto delay = Known(times.Tdma(object));
        if (!delay)
            return std::nullopt;
        sum += *delay;
    }
    return sum;
}

template <typename Times>
std::optional<std::int64_t> Operational(const Times &times, int from, int to, int end)
{
    const int departure = times.Mla(from);
    if (to >= end)
        return Difference(times.Maa(to), departure);
    return Difference(times.Mla(to), departure);
}

template <typename Times>
std::optional<std::int64_t> Passing(const Times &times, int from, int to)
{
    std::int64_t sum = 0;
    for (int object = from; object < to; ++object) {
        const auto part = Difference(times.Maa(object + 1), times.Mla(object));
        if (!part)
            return std::nullopt;
        sum += *part;
    }
    return sum;
}

std::optional<std::int64_t> Less(std::optional<std::int64_t> time, std::optional<std::int64_t> delays)
{
    if (!time || !delays)
        return std::nullopt;
    return *time - *delays;
}

template <typename Times>
std::optional<int> TimeOfType(int speedType, const Times &times, int from, int to, int end)
{
    switch (speedType) {
    case SPEED_OPERATIONAL:
        return AsInt(Operational(times, from, to, end));
    case SPEED_PASSING:
        return AsInt(Passing(times, from, to));
    case SPEED_COMPANY:
        return AsInt(Less(Operational(times, from, to, end), DelaysInto(times, from, to)));
    case SPEED_RUNNING:
        return AsInt(Less(Passing(times, from, to), DelaysInto(times, from, to)));
    case SPEED_MAXIMUM:
        return AsInt(Difference(times.Maa(to), times.Mla(from)));
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<int> OperationalSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return TimeOfType(SPEED_OPERATIONAL, AccessorTimes{day, trip, kinds}, from, to, end);
}

std::optional<int> PassingSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return TimeOfType(SPEED_PASSING, AccessorTimes{day, trip, kinds}, from, to, end);
}

std::optional<int> CompanySpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return TimeOfType(SPEED_COMPANY, AccessorTimes{day, trip, kinds}, from, to, end);
}

std::optional<int> RunningSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return TimeOfType(SPEED_RUNNING, AccessorTimes{day, trip, kinds}, from, to, end);
}

std::optional<int> MaximumSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return TimeOfType(SPEED_MAXIMUM, AccessorTimes{day, trip, kinds}, from, to, end);
}

std::optional<int> StretchTime(int speedType, const ObjectRecords &records, Qdb_handle day, int trip, int from, int to,
                               int end, int kinds)
{
    return TimeOfType(speedType, RecordTimes{records, AccessorTimes{day, trip, kinds}}, from, to, end);
}

std::optional<int> StretchTime(int speedType, const stopinfo *row, int first, int from, int to, int end)
{
    return TimeOfType(speedType, RowTimes{row, first}, from, to, end);
}

namespace {

// RowStretchTimes for one kind of time, the kind fixed when compiled: it
// runs for every stretch of a year of trips.
// Running: the runs alone (arrival less departure); LessDelays: less the
// stops' delays; ToArrival: each stretch to its arrival, not to the
// next departure.
template <bool Running, bool LessDelays, bool ToArrival>
void RowTimesOf(const stopinfo *row, int last, std::optional<int> *times)
{
    // One pass over the stops: each stretch's own time, and what the whole
    // section adds up (its running times, its stops' delays). Plain numbers,
    // a negative one missing.
    std::int64_t runningSum = 0;
    std::int64_t delaySum = 0;
    bool runningKnown = true;
    bool delaysKnown = true;
    for (int k = 0; k < last; ++k) {
        const std::int64_t departure = row[k].MLA;
        const std::int64_t arrival = row[k + 1].MAA;
        const std::int64_t delay = row[k + 1].TDMA;
        const bool runKnown = departure >= 0 && arrival >= 0;
        if constexpr (Running) {
            runningKnown = runningKnown && runKnown;
            runningSum += runKnown ? arrival - departure : 0;
        }
        if constexpr (LessDelays) {
            delaysKnown = delaysKnown && delay >= 0;
            delaySum += delay >= 0 ? delay : 0;
        }
        std::int64_t end = arrival;
        bool known = runKnown;
        if (!ToArrival && k + 1 < last) {
            end = row[k + 1].MLA;
            known = departure >= 0 && end >= 0;
        }
        if constexpr (LessDelays)
            known = known && delay >= 0;
        times[k] = known ? AsInt(end - departure - (LessDelays ? delay : 0)) : std::nullopt;
    }
    std::optional<std::int64_t> whole = Running ? (runningKnown ? std::optional<std::int64_t>(runningSum) : std::nullopt)
                                                : Difference(row[last].MAA, row[0].MLA);
    if constexpr (LessDelays)
        whole = Less(whole, delaysKnown ? std::optional<std::int64_t>(delaySum) : std::nullopt);
    times[last] = AsInt(whole);
}

} // namespace

void RowStretchTimes(int speedType, const stopinfo *row, int count, std::optional<int> *times)
{
    const int last = count - 1;
    // Departure to departure, but to the arrival at the section's end (and
    // always for the maximum speed); passing and running: the runs alone.
    switch (last < 1 ? -1 : speedType) {
    case SPEED_OPERATIONAL:
        return RowTimesOf<false, false, false>(row, last, times);
    case SPEED_PASSING:
        return RowTimesOf<true, false, true>(row, last, times);
    case SPEED_COMPANY:
        return RowTimesOf<false, true, false>(row, last, times);
    case SPEED_RUNNING:
        return RowTimesOf<true, true, true>(row, last, times);
    case SPEED_MAXIMUM:
        return RowTimesOf<false, false, true>(row, last, times);
    default:
        for (int k = 0; k <= last; ++k) {
            const bool whole = k == last;
            times[k] = StretchTime(speedType, row, 0, whole ? 0 : k, whole ? last : k + 1, last);
        }
        return;
    }
}

namespace {

// A time as a speed takes it: above 0 and within int, else 0.
inline int Positive(std::int64_t seconds)
{
    return seconds > 0 && seconds <= std::numeric_limits<int>::max() ? static_cast<int>(seconds) : 0;
}

// A stretch's time from departure to end as a speed takes it: both times
// known (not below 0, so that the difference lies within int) and end later.
inline int Later(int departure, int end)
{
    const std::int64_t time = std::int64_t{end} - departure;
    return (departure | end) >= 0 && time > 0 ? static_cast<int>(time) : 0;
}

#if defined(QUELBAR_STRETCH_AVX2)
// The records' int fields as gathered: a row's records lie sizeof(stopinfo)
// apart, a whole number of ints.
static_assert(sizeof(stopinfo) % sizeof(std::int32_t) == 0);
constexpr int RECORD_INTS = static_cast<int>(sizeof(stopinfo) / sizeof(std::int32_t));
constexpr int MAA_INT = static_cast<int>(offsetof(stopinfo, MAA) / sizeof(std::int32_t));
constexpr int MLA_INT = static_cast<int>(offsetof(stopinfo, MLA) / sizeof(std::int32_t));
static_assert(offsetof(stopinfo, MAA) % sizeof(std::int32_t) == 0 && offsetof(stopinfo, MLA) % sizeof(std::int32_t) == 0);
// TDMA is 16 bits: the int holding it, and the left shift that puts it in
// the int's upper half (an arithmetic right shift by 16 then extends its sign).
constexpr int TDMA_INT = static_cast<int>(offsetof(stopinfo, TDMA) / sizeof(std::int32_t));
constexpr int TDMA_SHIFT = 16 - 8 * static_cast<int>(offsetof(stopinfo, TDMA) % sizeof(std::int32_t));
static_assert(offsetof(stopinfo, TDMA) % 2 == 0 && TDMA_SHIFT >= 0);

// RowSecondsOf's stretches 0 .. stretches - 1 (at least eight, none of them
// the section's last, so records up to stretches are read), eight at a time:
// the same seconds, their runs and delays added to the sums and known
// cleared where one is missing, as stretch by stretch. A row that is not a
// multiple of eight ends with the last eight again, the lanes done before
// left out of the sums.
template <bool Running, bool LessDelays, bool ToArrival>
__attribute__((target("avx2"))) void RowSecondsAvx2(const stopinfo *row, int stretches, int *seconds,
                                                    std::int64_t &runningSum, std::int64_t &delaySum, bool &known)
{
    const auto *ints = reinterpret_cast<const int *>(row);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i offsets = _mm256_mullo_epi32(lane, _mm256_set1_epi32(RECORD_INTS));
    const __m256i zero = _mm256_setzero_si256();
    __m256i missing = zero; // a lane's sign: a time (Running) or delay (LessDelays) missing
    __m256i runs = zero;     // four 64-bit sums
    __m256i delays = zero;
    int done = 0;
    for (int k = 0; done < stretches; k = std::min(k + 8, stretches - 8)) {
        const __m256i at = _mm256_add_epi32(offsets, _mm256_set1_epi32(k * RECORD_INTS));
        const __m256i departure = _mm256_i32gather_epi32(ints + MLA_INT, at, 4);
        const __m256i arrival = _mm256_i32gather_epi32(ints + RECORD_INTS + MAA_INT, at, 4);
        const __m256i end = ToArrival ? arrival : _mm256_i32gather_epi32(ints + RECORD_INTS + MLA_INT, at, 4);
        // Lanes not yet summed.
        const __m256i fresh = _mm256_cmpgt_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(k)), _mm256_set1_epi32(done - 1));
        // Both times not below 0: the difference lies within int.
        const __m256i time = _mm256_sub_epi32(end, departure);
        __m256i sign = _mm256_or_si256(departure, end);
        __m256i result;
        if constexpr (LessDelays) {
            const __m256i delay = _mm256_srai_epi32(
                _mm256_slli_epi32(_mm256_i32gather_epi32(ints + RECORD_INTS + TDMA_INT, at, 4), TDMA_SHIFT), 16);
            sign = _mm256_or_si256(sign, delay);
            missing = _mm256_or_si256(missing, delay);
            const __m256i counted = _mm256_and_si256(delay, fresh);
            delays = _mm256_add_epi64(delays, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(counted)));
            delays = _mm256_add_epi64(delays, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(counted, 1)));
            // time - delay above 0, and so within int.
            result = _mm256_and_si256(_mm256_sub_epi32(time, delay), _mm256_cmpgt_epi32(time, delay));
        } else {
            result = _mm256_and_si256(time, _mm256_cmpgt_epi32(time, zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(seconds + k), _mm256_andnot_si256(_mm256_srai_epi32(sign, 31), result));
        if constexpr (Running) {
            const __m256i both = _mm256_or_si256(departure, arrival);
            missing = _mm256_or_si256(missing, both);
            // A run with a time missing is no part of a known sum.
            const __m256i run = _mm256_and_si256(_mm256_sub_epi32(arrival, departure), fresh);
            runs = _mm256_add_epi64(runs, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(run)));
            runs = _mm256_add_epi64(runs, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(run, 1)));
        }
        done = k + 8;
    }
    alignas(32) std::int64_t parts[4];
    if constexpr (Running || LessDelays)
        known = known && _mm256_movemask_ps(_mm256_castsi256_ps(missing)) == 0;
    if constexpr (Running) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(parts), runs);
        runningSum += parts[0] + parts[1] + parts[2] + parts[3];
    }
    if constexpr (LessDelays) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(parts), delays);
        delaySum += parts[0] + parts[1] + parts[2] + parts[3];
    }
}
#endif

// RowStretchSeconds for one kind of time (as RowTimesOf): a year of trips
// over every stretch, with no optional made or looked at, a missing time
// only making its stretch (and the whole section's sum) 0.
template <bool Running, bool LessDelays, bool ToArrival>
void RowSecondsOf(const stopinfo *row, int last, int *seconds)
{
    std::int64_t runningSum = 0;
    std::int64_t delaySum = 0;
    bool known = true; // every run (Running) and every delay (LessDelays) so far
    // Each stretch, the last (which runs to its arrival) on its own.
    const auto stretch = [&](int k, bool toArrival) {
        const int departure = row[k].MLA;
        const int arrival = row[k + 1].MAA;
        const int end = toArrival ? arrival : row[k + 1].MLA;
        if constexpr (Running) {
            known = known && (departure | arrival) >= 0;
            runningSum += std::int64_t{arrival} - departure;
        }
        if constexpr (LessDelays) {
            const int delay = row[k + 1].TDMA;
            known = known && delay >= 0;
            delaySum += delay;
            seconds[k] = (departure | end | delay) >= 0 ? Positive(std::int64_t{end} - departure - delay) : 0;
        } else {
            seconds[k] = Later(departure, end);
        }
    };
    int k = 0;
#if defined(QUELBAR_STRETCH_AVX2)
    if (last - 1 >= 8 && ProcessorHasAvx2()) {
        RowSecondsAvx2<Running, LessDelays, ToArrival>(row, last - 1, seconds, runningSum, delaySum, known);
        k = last - 1;
    }
#endif
    for (; k < last - 1; ++k)
        stretch(k, ToArrival);
    stretch(last - 1, true);
    std::int64_t whole = Running ? runningSum : std::int64_t{row[last].MAA} - row[0].MLA;
    if constexpr (!Running)
        known = known && (row[last].MAA | row[0].MLA) >= 0;
    if constexpr (LessDelays)
        whole -= delaySum;
    seconds[last] = known ? Positive(whole) : 0;
}

} // namespace

bool RowStretchSeconds(int speedType, const stopinfo *row, int count, int *seconds)
{
    const int last = count - 1;
    switch (last < 1 ? -1 : speedType) {
    case SPEED_OPERATIONAL:
        RowSecondsOf<false, false, false>(row, last, seconds);
        return true;
    case SPEED_PASSING:
        RowSecondsOf<true, false, true>(row, last, seconds);
        return true;
    case SPEED_COMPANY:
        RowSecondsOf<false, true, false>(row, last, seconds);
        return true;
    case SPEED_RUNNING:
        RowSecondsOf<true, true, true>(row, last, seconds);
        return true;
    case SPEED_MAXIMUM:
        RowSecondsOf<false, false, true>(row, last, seconds);
        return true;
    default:
        return false;
    }
}

StretchTimeFunction StretchTimeOf(int speedType)
{
    switch (speedType) {
    case SPEED_OPERATIONAL:
        return OperationalSpeedTime;
    case SPEED_PASSING:
        return PassingSpeedTime;
    case SPEED_COMPANY:
        return CompanySpeedTime;
    case SPEED_RUNNING:
        return RunningSpeedTime;
    case SPEED_MAXIMUM:
        return MaximumSpeedTime;
    default:
        return nullptr;
    }
}

std::optional<int> StretchLength(Qdb_handle day, int from, int to, int kinds)
{
    return AsInt(Difference(qdb_object_distance(day, to, kinds), qdb_object_distance(day, from, kinds)));
}

void SectionStretchLengths(Qdb_handle day, int from, int to, int kinds, std::optional<int> *lengths)
{
    const int first = qdb_object_distance(day, from, kinds);
    int previous = first;
    for (int k = 0; k < to - from; ++k) {
        const int next = qdb_object_distance(day, from + k + 1, kinds);
        lengths[k] = AsInt(Difference(next, previous));
        previous = next;
    }
    lengths[to - from] = AsInt(Difference(previous, first));
}
