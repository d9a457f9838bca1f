#include "analysis/StretchTime.h"

#include "analysis/ObjectRecords.h"

#include <cstdint>
#include <limits>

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
    for (int k = 0; k < last - 1; ++k)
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

