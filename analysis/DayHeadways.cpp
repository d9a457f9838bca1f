#include "analysis/DayHeadways.h"

#include "analysis/CpuFeatures.h"
#include "graphs/IntervalTime.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A record's four times lie in this order (read four records at a time).
static_assert(offsetof(stopinfo, MLT) == offsetof(stopinfo, MAT) + sizeof(int) &&
              offsetof(stopinfo, MAA) == offsetof(stopinfo, MAT) + 2 * sizeof(int) &&
              offsetof(stopinfo, MLA) == offsetof(stopinfo, MAT) + 3 * sizeof(int));

int Known(int time)
{
    return time < 0 ? -1 : time;
}

void AtLeast(std::vector<int> &values, std::size_t size)
{
    if (values.size() < size)
        values.resize(size);
}

// The vehicle that passed last at or before the trip at index at of a day's
// trips through the range (through), or about to come there, whose actual
// time ownActual is known: its index (-1 none) and, through *time, its time.
// Back over the earlier trips until one without a time, forward over later
// ones that overtook it; a stretch of times none of which could be taken
// ends the search early. The arrays as DayHeadways holds them, each trip's
// value of the lane stride values after the one before.
inline int VehicleBefore(const int *actuals, const int *highestBack, const int *lowestAhead, std::size_t stride,
                         int n, int at, bool through, int ownActual, int *time)
{
    int candidate = -1;
    int candidateTime = -1;
    for (int i = at - 1; i >= 0; --i) {
        const std::size_t k = static_cast<std::size_t>(i) * stride;
        if (highestBack[k] <= candidateTime) // a missing time too
            break;
        const int actual = actuals[k];
        if (ownActual - actual > MAX_HEADWAY_SEARCH)
            break;
        if (actual <= ownActual && actual > candidateTime) {
            candidate = i;
            candidateTime = actual;
        }
    }
    for (int i = through ? at + 1 : at; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) * stride;
        if (lowestAhead[k] > ownActual) // a missing time too
            break;
        const int actual = actuals[k];
        if (actual - ownActual > MAX_HEADWAY_SEARCH)
            break;
        if (actual <= ownActual && actual > candidateTime) {
            candidate = i;
            candidateTime = actual;
        }
    }
    *time = candidateTime;
    return candidate;
}

// Eight lanes of a row at once (two SSE2 registers, or one AVX2 register
// where the processor has it).
typedef int Lanes __attribute__((vector_size(32)));
constexpr std::size_t LANES = sizeof(Lanes) / sizeof(int);

// DayHeadways' arrays of a day, rows stride values apart.
struct LaneArrays {
    int *actual;
    int *scheduledHeadway; // holds the scheduled times until worked out
    int *lastScheduled;
    int *highestBack;
    int *lowestAhead;
    int *headway;
    int *previous;
};

// The answers of lanes from .. to - 1 (whole vectors) for n trips, eight
// lanes at a time; each lane as IntervalTime's search would go over it trip
// by trip.
[[gnu::always_inline]] inline void WorkOutRows(const LaneArrays &a, std::size_t stride, int n, std::size_t from,
                                               std::size_t to)
{
    for (std::size_t block = from; block < to; block += LANES) {
        // Each trip's times (negative ones missing), its scheduled headway to
        // the last scheduled time before it, and the highest actual time back
        // to the last missing one.
        Lanes scheduled = Lanes{} - 1;
        Lanes highest = Lanes{} - 1;
        for (int i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * stride + block;
            Lanes actual;
            Lanes own;
            std::memcpy(&actual, a.actual + at, sizeof actual);
            std::memcpy(&own, a.scheduledHeadway + at, sizeof own);
            actual |= actual >> 31; // -1 where missing
            own |= own >> 31;
            // Both at least -1: the difference cannot overflow.
            const Lanes headway = (own - scheduled) | ((own | scheduled) >> 31);
            scheduled = own < 0 ? scheduled : own;
            highest = (highest > actual ? highest : actual) | (actual >> 31);
            std::memcpy(a.actual + at, &actual, sizeof actual);
            std::memcpy(a.scheduledHeadway + at, &headway, sizeof headway);
            std::memcpy(a.lastScheduled + at, &scheduled, sizeof scheduled);
            std::memcpy(a.highestBack + at, &highest, sizeof highest);
        }
        // Backwards: the lowest actual time ahead to the next missing one, and
        // each trip's vehicle before, whose search forward reads only the
        // lowest times of the trips after it (worked out already).
        Lanes lowest = Lanes{} + INT_MAX;
        Lanes lowestAfter = lowest; // lowestAhead of the trip after this one
        for (int i = n - 1; i >= 0; --i) {
            const std::size_t at = static_cast<std::size_t>(i) * stride + block;
            Lanes actual;
            std::memcpy(&actual, a.actual + at, sizeof actual);
            lowest = actual < 0 ? INT_MAX : (lowest < actual ? lowest : actual);
            std::memcpy(a.lowestAhead + at, &lowest, sizeof lowest);
            // Where vehicles keep their order, the trip before passed last:
            // it passed at or before this one and not too long before, no
            // trip back to the last missing time passed later than it, and
            // none ahead to the next missing time passed at or before this
            // one. The search would take it and stop on either side.
            Lanes last = Lanes{} - 1;
            Lanes back = Lanes{} - 1;
            if (i > 0) {
                std::memcpy(&last, a.actual + at - stride, sizeof last);
                std::memcpy(&back, a.highestBack + at - stride, sizeof back);
            }
            // actual at least -1, the subtrahend at least 0: no overflow.
            const Lanes gap = actual - (last < 0 ? 0 : last);
            const Lanes fast =
                (last >= 0) & (last <= actual) & (gap <= MAX_HEADWAY_SEARCH) & (back == last) & (lowestAfter > actual);
            const Lanes headway = fast ? gap : -1;
            const Lanes previous = fast ? Lanes{} + (i - 1) : Lanes{} - 1;
            std::memcpy(a.headway + at, &headway, sizeof headway);
            std::memcpy(a.previous + at, &previous, sizeof previous);
            // Nor is there any vehicle before where the trip before has no
            // time and none ahead to the next missing time passed at or
            // before this one: the search would stop on both sides at once.
            const Lanes none = (last < 0) & (lowestAfter > actual);
            const Lanes search = (actual >= 0) & ~fast & ~none;
            std::uint64_t any[LANES / 2];
            std::memcpy(any, &search, sizeof any);
            if ((any[0] | any[1] | any[2] | any[3]) != 0) {
                int lanes[LANES];
                int times[LANES];
                std::memcpy(lanes, &search, sizeof lanes);
                std::memcpy(times, &actual, sizeof times);
                for (std::size_t j = 0; j < LANES; ++j) {
                    if (lanes[j] == 0)
                        continue;
                    const std::size_t lane = block + j;
                    int time = -1;
                    const int before = VehicleBefore(a.actual + lane, a.highestBack + lane, a.lowestAhead + lane,
                                                     stride, n, i, true, times[j], &time);
                    a.previous[at + j] = before;
                    a.headway[at + j] = before < 0 ? -1 : times[j] - time;
                }
            }
            lowestAfter = lowest;
        }
    }
}

static_assert(LANES == 8, "WorkOutRows tests four words of lanes");

void WorkOutRowsPlain(const LaneArrays &a, std::size_t stride, int n, std::size_t from, std::size_t to)
{
    WorkOutRows(a, stride, n, from, to);
}

#if defined(QUELBAR_X86_AVX2)
__attribute__((target("avx2"))) void WorkOutRowsAvx2(const LaneArrays &a, std::size_t stride, int n,
                                                     std::size_t from, std::size_t to)
{
    WorkOutRows(a, stride, n, from, to);
}
#endif

} // namespace

void DayHeadways::BeginRun()
{
    reads_ = 0;
    day_ = nullptr;
    date_ = -1;
    records_.BeginRun();
}

void DayHeadways::Day(Qdb_handle day, int kinds, int firstObject, int lastObject)
{
    if (day == day_ && qdb_date(day) == date_ && kinds == kinds_ && firstObject == first_ && lastObject == last_)
        return;
    ++reads_;
    day_ = day;
    date_ = qdb_date(day);
    kinds_ = kinds;
    first_ = firstObject;
    last_ = lastObject;
    ready_[0] = ready_[1] = false;
    ends_.BeginDay();
    const int objects = std::max(lastObject - firstObject + 1, 0);
    const auto used = static_cast<std::size_t>(objects);
    half_ = (used + LANES - 1) / LANES * LANES;
    lanes_ = 2 * half_;
    const int dayTrips = std::max(qdb_nth(day), 0);
    trips_.clear();
    firstAtOrAfter_.assign(static_cast<std::size_t>(dayTrips) + 1, 0);
    // Room for every trip of the day; those through the range fill it from
    // the start. (Never shrunk: each day would clear what the next one grows.)
    AtLeast(actual_, static_cast<std::size_t>(dayTrips) * lanes_);
    AtLeast(scheduledHeadway_, static_cast<std::size_t>(dayTrips) * lanes_);
    std::size_t n = 0; // trips through the range so far
    for (int trip = 0; trip < dayTrips; ++trip) {
        firstAtOrAfter_[static_cast<std::size_t>(trip)] = static_cast<int>(n);
        // As IntervalTime: only trips through the whole range take part.
        qdb_stop_span stops;
        const bool direct = qdb_trip_stops(day, trip, &stops) == 0;
        int from = -1;
        int until = -1;
        ends_.Of(day, trip, kinds, direct ? &stops : nullptr, &from, &until);
        if (from < 0 || until < 0 || from > firstObject || until < lastObject)
            continue;
        trips_.push_back(trip);
        records_.Trip(day, trip, firstObject, lastObject, kinds, direct ? &stops : nullptr);
        // An object's departure in lane k, its arrival in half_ + k; the
        // last object's the other way round (Lane).
        int *actual = &actual_[n * lanes_];
        int *scheduled = &scheduledHeadway_[n * lanes_];
        if (const stopinfo *row = records_.Row()) {
            std::size_t k = 0;
#if defined(__SSE2__)
            // Four records at a time, turned into four times of each kind.
            for (; k + 4 <= used; k += 4) {
                const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&row[k].MAT));
                const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&row[k + 1].MAT));
                const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&row[k + 2].MAT));
                const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&row[k + 3].MAT));
                const __m128i scheduled01 = _mm_unpacklo_epi32(r0, r1); // MAT0 MAT1 MLT0 MLT1
                const __m128i scheduled23 = _mm_unpacklo_epi32(r2, r3);
                const __m128i actual01 = _mm_unpackhi_epi32(r0, r1); // MAA0 MAA1 MLA0 MLA1
                const __m128i actual23 = _mm_unpackhi_epi32(r2, r3);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(actual + k), _mm_unpackhi_epi64(actual01, actual23));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(actual + half_ + k),
                                 _mm_unpacklo_epi64(actual01, actual23));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(scheduled + k),
                                 _mm_unpackhi_epi64(scheduled01, scheduled23));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(scheduled + half_ + k),
                                 _mm_unpacklo_epi64(scheduled01, scheduled23));
            }
#endif
            for (; k < used; ++k) {
                actual[k] = row[k].MLA;
                actual[half_ + k] = row[k].MAA;
                scheduled[k] = row[k].MLT;
                scheduled[half_ + k] = row[k].MAT;
            }
        } else {
            for (int object = firstObject; object <= lastObject; ++object) {
                const auto k = static_cast<std::size_t>(object - firstObject);
                if (const stopinfo *stop = records_.Record(object)) {
                    actual[k] = stop->MLA;
                    actual[half_ + k] = stop->MAA;
                    scheduled[k] = stop->MLT;
                    scheduled[half_ + k] = stop->MAT;
                } else {
                    actual[k] = qdb_object_mla(day, trip, object, kinds);
                    actual[half_ + k] = qdb_object_maa(day, trip, object, kinds);
                    scheduled[k] = qdb_object_mlt(day, trip, object, kinds);
                    scheduled[half_ + k] = qdb_object_mat(day, trip, object, kinds);
                }
            }
        }
        if (used > 0) {
            std::swap(actual[used - 1], actual[half_ + used - 1]);
            std::swap(scheduled[used - 1], scheduled[half_ + used - 1]);
        }
        for (int *lanes : {actual, scheduled}) {
            std::fill(lanes + used, lanes + half_, -1);
            std::fill(lanes + half_ + used, lanes + lanes_, -1);
        }
        ++n;
    }
    firstAtOrAfter_[static_cast<std::size_t>(dayTrips)] = static_cast<int>(n);
}

void DayHeadways::WorkOutLanes(int half)
{
    const std::size_t size = trips_.size() * lanes_;
    for (std::vector<int> *rows : {&lastScheduled_, &highestBack_, &lowestAhead_, &headway_, &previous_})
        AtLeast(*rows, size);
    ready_[half] = true;
    if (size == 0)
        return;
    const std::size_t from = half == 0 ? 0 : half_;
    const std::size_t to = from + half_;
    const LaneArrays arrays{actual_.data(),      scheduledHeadway_.data(), lastScheduled_.data(), highestBack_.data(),
                            lowestAhead_.data(), headway_.data(),          previous_.data()};
    const int n = static_cast<int>(trips_.size());
#if defined(QUELBAR_X86_AVX2)
    if (ProcessorHasAvx2()) {
        WorkOutRowsAvx2(arrays, lanes_, n, from, to);
        return;
    }
#endif
    WorkOutRowsPlain(arrays, lanes_, n, from, to);
}

void DayHeadways::Column(int object, bool arrival, const int **actual, const int **scheduled)
{
    const std::size_t lane = Lane(object, arrival);
    WorkOut(lane);
    const std::size_t n = trips_.size();
    columnActual_.resize(n);
    columnScheduled_.resize(n);
    for (std::size_t i = 0, at = lane; i < n; ++i, at += lanes_) {
        columnActual_[i] = headway_[at];
        columnScheduled_[i] = scheduledHeadway_[at];
    }
    *actual = columnActual_.data();
    *scheduled = columnScheduled_.data();
}

int DayHeadways::Place(int trip, bool *through) const
{
    const int dayTrips = static_cast<int>(firstAtOrAfter_.size()) - 1;
    const int at = trip >= 0 && trip < dayTrips ? firstAtOrAfter_[static_cast<std::size_t>(trip)]
                   : trip < 0                   ? 0
                                                : static_cast<int>(trips_.size());
    *through = at < static_cast<int>(trips_.size()) && trips_[static_cast<std::size_t>(at)] == trip;
    return at;
}

int DayHeadways::Headway(int trip, int object, bool arrival, int *scheduledHeadway, int *previousTrip)
{
    bool through = false;
    const int at = Place(trip, &through);
    return HeadwayAt(trip, object, arrival, at, through, scheduledHeadway, previousTrip);
}

void DayHeadways::TripHeadways(int trip, std::vector<StopHeadway> &headways)
{
    bool through = false;
    const int at = Place(trip, &through);
    headways.resize(static_cast<std::size_t>(std::max(last_ - first_ + 1, 0)));
    if (through) {
        WorkOut(0);
        const std::size_t row = static_cast<std::size_t>(at) * lanes_;
        for (int object = first_; object <= last_; ++object) {
            const std::size_t lane = row + static_cast<std::size_t>(object - first_);
            StopHeadway &h = headways[static_cast<std::size_t>(object - first_)];
            h.actual = headway_[lane];
            h.scheduled = scheduledHeadway_[lane];
        }
        return;
    }
    for (int object = first_; object <= last_; ++object) {
        StopHeadway &h = headways[static_cast<std::size_t>(object - first_)];
        h.actual = HeadwayAt(trip, object, object == last_, at, through, &h.scheduled, nullptr);
    }
}

int DayHeadways::HeadwayAt(int trip, int object, bool arrival, int at, bool through, int *scheduledHeadway,
                           int *previousTrip)
{
    const std::size_t lane = Lane(object, arrival);
    WorkOut(lane);
    if (through) {
        const std::size_t i = static_cast<std::size_t>(at) * lanes_ + lane;
        if (scheduledHeadway)
            *scheduledHeadway = scheduledHeadway_[i];
        if (previousTrip)
            *previousTrip = previous_[i] < 0 ? -1 : trips_[static_cast<std::size_t>(previous_[i])];
        return headway_[i];
    }

    // A trip that does not run through the range (IntervalTime answers for
    // it too): its own times from the accessors, the others' from the day's.
    const int ownActual =
        Known(arrival ? qdb_object_maa(day_, trip, object, kinds_) : qdb_object_mla(day_, trip, object, kinds_));
    const int ownScheduled =
        Known(arrival ? qdb_object_mat(day_, trip, object, kinds_) : qdb_object_mlt(day_, trip, object, kinds_));
    if (scheduledHeadway) {
        const int before = at > 0 ? lastScheduled_[static_cast<std::size_t>(at - 1) * lanes_ + lane] : -1;
        *scheduledHeadway = ownScheduled >= 0 && before >= 0 ? ownScheduled - before : -1;
    }
    int time = -1;
    const int candidate =
        ownActual >= 0 ? VehicleBefore(actual_.data() + lane, highestBack_.data() + lane, lowestAhead_.data() + lane,
                                       lanes_, static_cast<int>(trips_.size()), at, false, ownActual, &time)
                       : -1;
    if (previousTrip)
        *previousTrip = candidate < 0 ? -1 : trips_[static_cast<std::size_t>(candidate)];
    return candidate < 0 ? -1 : ownActual - time;
}
