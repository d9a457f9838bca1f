// Timetable times of every trip at every module of the route, and the order of
// the trips by those times.
//
// A trip runs over a part of the route and its timetable may have gaps. To
// compare trips at any module, each trip's arrival (MAT) and departure (MLT)
// are carried on from its own first and last module to both ends of the
// route: backward by subtracting, forward by adding the run time to the next
// module and the dwell time at it. Those durations are the ones of the day's
// other trips that ran there at about the same time (the duration table: per
// module one block of runs and one of dwells, each entry centred on the middle
// of its run or dwell); where no trip ran there, the distance at the default
// speed stands in for a run and a dwell of 0 for a dwell.
#include "dbfiles/qdbInt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <vector>

namespace {

bool known(int64_t time)
{
    return time != QDB_NO_VALUE;
}

// A time computed in 64 bits; one that leaves int32 counts as missing.
int32_t as_time(int64_t time)
{
    return time >= INT32_MIN && time <= INT32_MAX ? static_cast<int32_t>(time) : QDB_NO_VALUE;
}

// from + (metres / speed), truncated toward zero; missing when from is or when
// the result does not fit.
int32_t at_speed(int32_t from, int64_t metres, double speed)
{
    if (!known(from))
        return QDB_NO_VALUE;
    double time = std::trunc(static_cast<double>(from) + static_cast<double>(metres) / speed);
    if (!(time >= INT32_MIN && time <= INT32_MAX))
        return QDB_NO_VALUE;
    return static_cast<int32_t>(time);
}

// One trip's own timetable times, by module of the route.
struct own_times {
    qdb_trip_ref ref;
    int first = 0;
    int last = -1;

    const stopinfo *stop(int module) const
    {
        if (module < first || module > last)
            return nullptr;
        long index = static_cast<long>(module) + ref.offset;
        if (index < 0 || static_cast<size_t>(index) >= ref.trip->stops.size())
            return nullptr;
        return &ref.trip->stops[static_cast<size_t>(index)];
    }
    int32_t mat(int module) const
    {
        const stopinfo *s = stop(module);
        return s ? s->MAT : QDB_NO_VALUE;
    }
    int32_t mlt(int module) const
    {
        const stopinfo *s = stop(module);
        return s ? s->MLT : QDB_NO_VALUE;
    }
};

// The middle and length of a span from start to end, or no data.
qdb_duration span(int32_t start, int32_t end)
{
    if (!known(start) || !known(end))
        return {};
    return {static_cast<int32_t>((static_cast<int64_t>(start) + end) / 2),
            static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(end) - start, INT32_MIN, INT32_MAX))};
}

// Orders duration entries by middle, then length.
bool qdb_compare_ints(const qdb_duration &a, const qdb_duration &b)
{
    return a.gr_when != b.gr_when ? a.gr_when < b.gr_when : a.gr_duration < b.gr_duration;
}

// Orders trips (indices into pairs of nmh entries each) by their departure at module.
struct qdb_compare_trips_at_module {
    const std::vector<qdb_times> *pairs;
    size_t nmh;
    size_t module;

    bool operator()(int32_t a, int32_t b) const { return departure(a) < departure(b); }
    int32_t departure(int32_t trip) const { return (*pairs)[static_cast<size_t>(trip) * nmh + module].MLT; }
};

// Per module two blocks of nth entries, the runs to it and the dwells at it,
// each sorted for qdb_lookup_duration. Sorting on both fields makes the table
// independent of the order of the trips.
struct duration_table {
    int nth = 0;
    std::vector<qdb_duration> run;
    std::vector<qdb_duration> dwell;

    const qdb_duration *run_block(int module) const { return &run[static_cast<size_t>(module) * nth]; }
    const qdb_duration *dwell_block(int module) const { return &dwell[static_cast<size_t>(module) * nth]; }
};

void fill_durations(duration_table &table, const std::vector<own_times> &trips, int nmh)
{
    size_t nth = trips.size();
    for (size_t t = 0; t < nth; ++t) {
        const own_times &trip = trips[t];
        for (int m = 0; m < nmh; ++m) {
            size_t at = static_cast<size_t>(m) * nth + t;
            int32_t mat = trip.mat(m);
            int32_t previous_mlt = m > 0 ? trip.mlt(m - 1) : QDB_NO_VALUE;
            table.run[at] = span(previous_mlt, mat);
            table.dwell[at] = span(mat, trip.mlt(m));
        }
    }
    for (int m = 0; m < nmh; ++m) {
        auto run = table.run.begin() + static_cast<long>(m) * static_cast<long>(nth);
        auto dwell = table.dwell.begin() + static_cast<long>(m) * static_cast<long>(nth);
        std::sort(run, run + static_cast<long>(nth), qdb_compare_ints);
        std::sort(dwell, dwell + static_cast<long>(nth), qdb_compare_ints);
    }
}

// time + direction x the typical duration in block; missing when time is or
// when the block has no data.
int32_t step(const duration_table &table, const qdb_duration *block, int32_t time, int direction)
{
    int32_t duration = 0;
    if (!known(time) || !qdb_lookup_duration(block, table.nth, time, direction, &duration))
        return QDB_NO_VALUE;
    return as_time(static_cast<int64_t>(time) + static_cast<int64_t>(direction) * duration);
}

// One trip's pairs at every module of the route.
void extrapolate_trip(const own_times &trip, const duration_table &table, const day *d, double speed,
                      qdb_times *pairs)
{
    int nmh = d->dy_nmh;
    int f = trip.first;
    int l = trip.last;
    auto distance = [d](int m) { return static_cast<int64_t>(d->dy_modules[static_cast<size_t>(m)].distance); };

    for (int m = f; m <= l; ++m)
        pairs[m] = {trip.mat(m), trip.mlt(m)};

    // Backward from the first module, starting at the next module's arrival.
    for (int m = f; m >= 0; --m) {
        qdb_times &pair = pairs[m];
        int32_t next_arrival = m + 1 < nmh ? pairs[m + 1].MAT : QDB_NO_VALUE;
        if (m < f)
            pair.MLT = step(table, table.run_block(m + 1), next_arrival, -1);
        if (!known(pair.MLT))
            pair.MLT = at_speed(next_arrival, -(distance(m + 1 < nmh ? m + 1 : m) - distance(m)), speed);
        if (m < f || !known(pair.MAT))
            pair.MAT = step(table, table.dwell_block(m), pair.MLT, -1);
        if (!known(pair.MAT))
            pair.MAT = pair.MLT;
    }

    // Forward from the last module, starting at the previous module's departure.
    for (int m = l; m < nmh; ++m) {
        qdb_times &pair = pairs[m];
        int32_t previous_departure = m > 0 ? pairs[m - 1].MLT : QDB_NO_VALUE;
        if (m > l)
            pair.MAT = step(table, table.run_block(m), previous_departure, +1);
        if (!known(pair.MAT))
            pair.MAT = at_speed(previous_departure, distance(m) - distance(m > 0 ? m - 1 : m), speed);
        if (m > l || !known(pair.MLT))
            pair.MLT = step(table, table.dwell_block(m), pair.MAT, +1);
        if (!known(pair.MLT))
            pair.MLT = pair.MAT;
    }
}

} // namespace

bool qdb_lookup_duration(const qdb_duration *block, int count, int32_t time, int direction, int32_t *duration)
{
    if (count <= 0)
        return false;
    // Entries without data sort first; from the top down, the first entry that
    // starts (forward) or ends (backward) at or before time decides.
    for (int i = count - 1; i >= 0; --i) {
        const qdb_duration &entry = block[i];
        bool is_top = i == count - 1;
        if (entry.gr_when == QDB_NO_VALUE) {
            if (is_top)
                return false;
            *duration = block[i + 1].gr_duration;
            return true;
        }
        int64_t key = entry.gr_when - (static_cast<int64_t>(direction) * entry.gr_duration) / 2;
        if (key == time) {
            *duration = entry.gr_duration;
            return true;
        }
        if (key < time) {
            *duration = is_top ? entry.gr_duration
                               : static_cast<int32_t>((static_cast<int64_t>(entry.gr_duration) +
                                                       block[i + 1].gr_duration) /
                                                      2);
            return true;
        }
    }
    // Before every entry: the earliest one.
    *duration = block[0].gr_duration;
    return true;
}

void qdb_drop_trip_caches(day *d)
{
    d->dy_extrapolated.clear();
    d->dy_adjusted.clear();
    d->dy_adjusted_trip = -1;
}

int qdb_extrapolate_times(day *d, double default_speed)
{
    const char *name = "qdb_extrapolate_times";
    d->dy_extrapolated.clear();
    if (d->dy_nth <= 0)
        return 0;
    int nmh = d->dy_nmh;
    if (nmh < 1 || d->dy_modules.size() < static_cast<size_t>(nmh))
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad route", name);
    size_t nth = static_cast<size_t>(d->dy_nth);

    std::vector<own_times> trips;
    duration_table table;
    try {
        trips.resize(nth);
        table.nth = d->dy_nth;
        table.run.resize(nth * static_cast<size_t>(nmh));
        table.dwell.resize(nth * static_cast<size_t>(nmh));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (1)", name);
    }
    for (size_t t = 0; t < nth; ++t) {
        own_times &trip = trips[t];
        if (!qdb_get_trip(d, static_cast<int>(t), &trip.ref))
            return qdb_error_number;
        trip.first = qdb_ref_first_module(trip.ref);
        trip.last = qdb_ref_last_module(trip.ref);
        if (trip.first < 0 || trip.last >= nmh || trip.first > trip.last)
            return qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: trip %zu runs from module %d to %d. Please report this error",
                            name, t, trip.first, trip.last);
    }
    fill_durations(table, trips, nmh);

    std::vector<qdb_times> pairs;
    try {
        pairs.resize(nth * static_cast<size_t>(nmh));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (2)", name);
    }
    for (size_t t = 0; t < nth; ++t)
        extrapolate_trip(trips[t], table, d, default_speed, &pairs[t * static_cast<size_t>(nmh)]);
    d->dy_extrapolated = std::move(pairs);
    return 0;
}

const qdb_times *qdb_get_extrapolated_times(day *d, int trip, int module)
{
    const char *name = "qdb_get_extrapolated_times";
    if (trip < 0 || trip >= d->dy_nth || module < 0 || module >= d->dy_nmh) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Trip_number (%d) or Module_number (%d). Please report this error",
                 name, trip, module);
        return nullptr;
    }
    size_t size = static_cast<size_t>(d->dy_nth) * static_cast<size_t>(d->dy_nmh);
    if (d->dy_extrapolated.size() != size) {
        if (qdb_extrapolate_times(d, d->dy_default_speed) != 0)
            return nullptr;
        if (d->dy_extrapolated.size() != size) {
            qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: no extrapolated times. Please report this error", name);
            return nullptr;
        }
    }
    return &d->dy_extrapolated[static_cast<size_t>(trip) * static_cast<size_t>(d->dy_nmh) +
                               static_cast<size_t>(module)];
}

int qdb_sort_trips(Qdb_handle handle, int module, double default_speed)
{
    const char *name = "qdb_sort_trips";
    if (!qdb_verify_handle(name, handle))
        return qdb_error_number;
    day *d = handle;
    // A module past the route has no times to sort by.
    if (module < -1 || module >= d->dy_nmh)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Module (%d)", name, module);
    if (module >= 0 && d->dy_nth > 0 && !(default_speed > 0))
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Default_speed (%f)", name, default_speed);

    int error = qdb_set_file_order(d, default_speed);
    if (error != 0)
        return error;
    d->dy_sort_module = module;
    if (module < 0 || d->dy_nth <= 0)
        return 0;

    // Extrapolated in file order, then put in the order of the departures at
    // the module. A trip's pairs depend on nothing but the trip and the
    // duration table, so they move with it.
    error = qdb_extrapolate_times(d, d->dy_default_speed);
    if (error != 0)
        return error;
    size_t nth = static_cast<size_t>(d->dy_nth);
    size_t nmh = static_cast<size_t>(d->dy_nmh);
    std::vector<int32_t> order;
    std::vector<qdb_times> sorted_pairs;
    try {
        order.resize(nth);
        sorted_pairs.resize(nth * nmh);
    } catch (const std::bad_alloc &) {
        qdb_drop_trip_caches(d);
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (4)", name);
    }
    std::iota(order.begin(), order.end(), 0);
    const std::vector<qdb_times> &pairs = d->dy_extrapolated;
    // Stable, so that trips with the same departure keep file order.
    std::stable_sort(order.begin(), order.end(),
                     qdb_compare_trips_at_module{&pairs, nmh, static_cast<size_t>(module)});
    for (size_t i = 0; i < nth; ++i)
        std::copy_n(pairs.begin() + static_cast<long>(static_cast<size_t>(order[i]) * nmh), nmh,
                    sorted_pairs.begin() + static_cast<long>(i * nmh));
    // The file order is in force, so sorted number i is file trip order[i].
    d->dy_trip_sort = std::move(order);
    d->dy_extrapolated = std::move(sorted_pairs);
    return 0;
}

int qdb_stop_mate(Qdb_handle handle, int trip, int module)
{
    const char *name = "qdb_stop_mate";
    qdb_trip_ref ref;
    if (!qdb_verify_trip(name, handle, trip, &ref))
        return -qdb_error_number;
    if (module < 0 || module >= handle->dy_nmh)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Module_number (%d), range is [0..%d]", name, module,
                         handle->dy_nmh - 1);
    const qdb_times *pair = qdb_get_extrapolated_times(handle, trip, module);
    return pair ? pair->MAT : -qdb_error_number;
}
