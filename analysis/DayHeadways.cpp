#include "analysis/DayHeadways.h"

#include "graphs/IntervalTime.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

int Known(int time)
{
    return time < 0 ? -1 : time;
}

// The vehicle that passed last at or before the trip at index at of a day's
// trips through the range (through), or about to come there, whose actual
// time ownActual is known: its index (-1 none) and, through *time, its time.
// Back over the earlier trips until one without a time, forward over later
// ones that overtook it; a stretch of times none of which could be taken
// ends the search early. The arrays as DayHeadways::Times holds them.
inline int VehicleBefore(const int *actuals, const int *highestBack, const int *lowestAhead, int n, int at,
                         bool through, int ownActual, int *time)
{
    int candidate = -1;
    int candidateTime = -1;
    for (int i = at - 1; i >= 0; --i) {
        if (highestBack[i] <= candidateTime) // a missing time too
            break;
        const int actual = actuals[i];
        if (ownActual - actual > MAX_HEADWAY_SEARCH)
            break;
        if (actual <= ownActual && actual > candidateTime) {
            candidate = i;
            candidateTime = actual;
        }
    }
    for (int i = through ? at + 1 : at; i < n; ++i) {
        if (lowestAhead[i] > ownActual) // a missing time too
            break;
        const int actual = actuals[i];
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
    ends_.BeginDay();
    const int objects = std::max(lastObject - firstObject + 1, 0);
    const std::size_t rowSize = static_cast<std::size_t>(objects) * FIELDS;
    const int dayTrips = std::max(qdb_nth(day), 0);
    trips_.clear();
    firstAtOrAfter_.assign(static_cast<std::size_t>(dayTrips) + 1, 0);
    times_.resize(static_cast<std::size_t>(objects) * 2);
    for (Times &times : times_)
        times.ready = false;
    // Room for every trip of the day; those through the range fill it from the start.
    values_.resize(static_cast<std::size_t>(dayTrips) * rowSize);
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
        int *values = &values_[n * rowSize];
        if (const stopinfo *row = records_.Row()) {
            // A record's four times lie in the order of a row's fields.
            static_assert(offsetof(stopinfo, MLT) == offsetof(stopinfo, MAT) + (MLT - MAT) * sizeof(int) &&
                          offsetof(stopinfo, MAA) == offsetof(stopinfo, MAT) + (MAA - MAT) * sizeof(int) &&
                          offsetof(stopinfo, MLA) == offsetof(stopinfo, MAT) + (MLA - MAT) * sizeof(int));
            for (int k = 0; k < objects; ++k, values += FIELDS)
                std::memcpy(values + MAT, &row[k].MAT, FIELDS * sizeof(int));
        } else {
            for (int object = firstObject; object <= lastObject; ++object, values += FIELDS) {
                if (const stopinfo *stop = records_.Record(object)) {
                    values[MAT] = stop->MAT;
                    values[MLT] = stop->MLT;
                    values[MAA] = stop->MAA;
                    values[MLA] = stop->MLA;
                } else {
                    values[MAT] = qdb_object_mat(day, trip, object, kinds);
                    values[MLT] = qdb_object_mlt(day, trip, object, kinds);
                    values[MAA] = qdb_object_maa(day, trip, object, kinds);
                    values[MLA] = qdb_object_mla(day, trip, object, kinds);
                }
            }
        }
        ++n;
    }
    firstAtOrAfter_[static_cast<std::size_t>(dayTrips)] = static_cast<int>(n);
}

void DayHeadways::WorkOut(Times &times)
{
    // The object and kind of time of times, and their place in a trip's row of values_.
    const std::size_t index = static_cast<std::size_t>(&times - times_.data());
    const bool arrival = index % 2 == 1;
    const std::size_t n = trips_.size();
    for (std::vector<int> *column : {&times.actual, &times.lastScheduled, &times.highestBack,
                                     &times.lowestAhead, &times.headway, &times.scheduledHeadway, &times.previous})
        column->resize(n);
    times.ready = true;
    if (n == 0)
        return;
    const std::size_t stride = static_cast<std::size_t>(last_ - first_ + 1) * FIELDS;
    const int *actualValues = values_.data() + index / 2 * FIELDS + (arrival ? MAA : MLA);
    const int *scheduledValues = values_.data() + index / 2 * FIELDS + (arrival ? MAT : MLT);
    int *const actuals = times.actual.data();
    int *const lastScheduled = times.lastScheduled.data();
    int *const highestBack = times.highestBack.data();
    int *const lowestAhead = times.lowestAhead.data();
    int *const headways = times.headway.data();
    int *const scheduledHeadways = times.scheduledHeadway.data();
    int *const previous = times.previous.data();

    // Each trip's times, its scheduled headway to the last scheduled time
    // before it, and the highest actual time back to the last missing one.
    int scheduled = -1;
    int highest = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const int actual = Known(actualValues[i * stride]);
        const int own = Known(scheduledValues[i * stride]);
        actuals[i] = actual;
        scheduledHeadways[i] = own >= 0 && scheduled >= 0 ? own - scheduled : -1;
        if (own >= 0)
            scheduled = own;
        lastScheduled[i] = scheduled;
        highest = actual < 0 ? -1 : std::max(highest, actual);
        highestBack[i] = highest;
    }
    // Backwards: the lowest actual time ahead to the next missing one, and
    // each trip's vehicle before, whose search forward reads only the
    // lowest times of the trips after it (worked out already).
    const int count = static_cast<int>(n);
    int lowest = INT_MAX;
    int lowestAfter = INT_MAX; // lowestAhead of the trip after this one
    for (int i = count - 1; i >= 0; --i) {
        const int actual = actuals[i];
        lowest = actual < 0 ? INT_MAX : std::min(lowest, actual);
        lowestAhead[i] = lowest;
        int time = -1;
        int before = -1;
        if (actual >= 0) {
            // Where vehicles keep their order, the trip before passed last:
            // it passed at or before this one and not too long before, no
            // trip back to the last missing time passed later than it, and
            // none ahead to the next missing time passed at or before this
            // one. The search would take it and stop on either side.
            const int last = i > 0 ? actuals[i - 1] : -1;
            if (last >= 0 && last <= actual && actual - last <= MAX_HEADWAY_SEARCH && highestBack[i - 1] == last &&
                lowestAfter > actual) {
                before = i - 1;
                time = last;
            } else {
                before = VehicleBefore(actuals, highestBack, lowestAhead, count, i, true, actual, &time);
            }
        }
        lowestAfter = lowest;
        previous[i] = before;
        headways[i] = before < 0 ? -1 : actual - time;
    }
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
        const std::size_t i = static_cast<std::size_t>(at);
        for (int object = first_; object <= last_; ++object) {
            const Times &times = TimesOf(object, object == last_);
            StopHeadway &h = headways[static_cast<std::size_t>(object - first_)];
            h.actual = times.headway[i];
            h.scheduled = times.scheduledHeadway[i];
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
    const Times &times = TimesOf(object, arrival);
    if (through) {
        const std::size_t i = static_cast<std::size_t>(at);
        if (scheduledHeadway)
            *scheduledHeadway = times.scheduledHeadway[i];
        if (previousTrip)
            *previousTrip = times.previous[i] < 0 ? -1 : trips_[static_cast<std::size_t>(times.previous[i])];
        return times.headway[i];
    }

    // A trip that does not run through the range (IntervalTime answers for
    // it too): its own times from the accessors, the others' from the day's.
    const int ownActual =
        Known(arrival ? qdb_object_maa(day_, trip, object, kinds_) : qdb_object_mla(day_, trip, object, kinds_));
    const int ownScheduled =
        Known(arrival ? qdb_object_mat(day_, trip, object, kinds_) : qdb_object_mlt(day_, trip, object, kinds_));
    if (scheduledHeadway) {
        const int before = at > 0 ? times.lastScheduled[static_cast<std::size_t>(at - 1)] : -1;
        *scheduledHeadway = ownScheduled >= 0 && before >= 0 ? ownScheduled - before : -1;
    }
    int time = -1;
    const int candidate = ownActual >= 0 ? VehicleBefore(times.actual.data(), times.highestBack.data(),
                                                         times.lowestAhead.data(), static_cast<int>(trips_.size()),
                                                         at, false, ownActual, &time)
                                         : -1;
    if (previousTrip)
        *previousTrip = candidate < 0 ? -1 : trips_[static_cast<std::size_t>(candidate)];
    return candidate < 0 ? -1 : ownActual - time;
}
