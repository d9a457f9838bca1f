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
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // The modules whose records the trip's day holds, within first .. last
    // (low > high: none), and those records.
    int low = 0;
    int high = -1;
    const stopinfo *records = nullptr;

    // Sets low, high and records from ref, first and last.
    void locate()
    {
        long count = static_cast<long>(ref.trip->stops.size());
        low = static_cast<int>(std::max<long>(first, -static_cast<long>(ref.offset)));
        high = static_cast<int>(std::min<long>(last, count - 1 - ref.offset));
        records = ref.trip->stops.begin();
    }
    const stopinfo *stop(int module) const
    {
        return module < low || module > high ? nullptr : records + (module + ref.offset);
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
[[gnu::always_inline]] inline qdb_duration span(int32_t start, int32_t end)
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

// The entries without data (all alike), set aside behind the sorted others
// e[0 .. kept), put back where they belong: every other entry is below or
// above them, none equal to them.
void put_back_empty_entries(std::vector<qdb_duration> &e, size_t kept)
{
    const qdb_duration none{};
    auto others_end = e.begin() + static_cast<std::ptrdiff_t>(kept);
    auto at = std::lower_bound(e.begin(), others_end, none, qdb_compare_ints);
    std::move_backward(at, others_end, e.end());
    std::fill(at, at + static_cast<std::ptrdiff_t>(e.size() - kept), none);
}

// Sorts entries by middle, then length. Entries that compare equal are equal
// in both fields, so every correct sort gives the same sequence; this one
// takes a day's usual block (the trips' entries already in order, with the
// entries of trips that do not run there, all alike, among them) in linear
// time: those alike ones are set aside, the others sorted only when they are
// not in order yet, and the alike ones put back where they belong.
void sort_durations(std::vector<qdb_duration> &e)
{
    // Through a lambda, so that the comparison is inlined.
    auto less = [](const qdb_duration &a, const qdb_duration &b) { return qdb_compare_ints(a, b); };
    const qdb_duration none{};
    auto is_none = [&none](const qdb_duration &entry) {
        return entry.gr_when == none.gr_when && entry.gr_duration == none.gr_duration;
    };
    size_t kept = 0;
    for (const qdb_duration &entry : e)
        if (!is_none(entry))
            e[kept++] = entry;
    auto others_end = e.begin() + static_cast<std::ptrdiff_t>(kept);
    if (!std::is_sorted(e.begin(), others_end, less))
        std::sort(e.begin(), others_end, less);
    put_back_empty_entries(e, kept);
}

// The rest of qdb_prepare_durations, for entries already sorted.
void finish_durations(qdb_duration_block *block);

// Orders trips (file numbers) by their departure at the sort module.
struct qdb_compare_trips_at_module {
    const std::vector<int32_t> *departures;
    bool operator()(int32_t a, int32_t b) const
    {
        return (*departures)[static_cast<size_t>(a)] < (*departures)[static_cast<size_t>(b)];
    }
};

// The stable order of the trips (order: 0 .. n - 1) by departures, as one
// sort of 64-bit keys, each a departure above its trip number: the same order,
// with less work than a stable sort of trip numbers. False (order untouched)
// when the keys cannot be had.
bool sort_by_keys(std::vector<int32_t> &order, const std::vector<int32_t> &departures)
{
    std::vector<uint64_t> keys;
    try {
        keys.resize(order.size());
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t t = 0; t < keys.size(); ++t) {
        // Departures ordered as unsigned numbers: the sign bit flipped.
        uint64_t departure = static_cast<uint32_t>(departures[t]) ^ 0x80000000u;
        keys[t] = departure << 32 | static_cast<uint32_t>(t);
    }
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = static_cast<int32_t>(keys[k] & 0xffffffffu);
    return true;
}

// Per module the block of runs to it and the block of dwells at it, one entry
// per trip, each built when a trip first needs it: a sort at one module needs
// only the modules between the trips' ends and that module. Sorting on both
// fields makes a block independent of the order of the trips.
class duration_table {
public:
    duration_table(const std::vector<own_times> &trips, int nmh)
        : trips_(trips), run_(static_cast<size_t>(nmh)), dwell_(static_cast<size_t>(nmh))
    {
    }

    // Null when out of memory.
    const qdb_duration_block *run(int module) { return built(run_, module, true); }
    const qdb_duration_block *dwell(int module) { return built(dwell_, module, false); }
    // A block could not be built: the times that needed it are not to be used.
    bool out_of_memory() const { return out_of_memory_; }

private:
    const qdb_duration_block *built(std::vector<qdb_duration_block> &blocks, int module, bool run)
    {
        qdb_duration_block &block = blocks[static_cast<size_t>(module)];
        if (block.built)
            return &block;
        try {
            size_t count = trips_.size();
            std::vector<qdb_duration> &e = block.entries;
            e.resize(count);
            // The trips keep their order from one module to the next but for
            // overtaking: laid out in the order of the last block that needed
            // sorting, a block is mostly in order already. One pass puts the
            // entries with data first, checking their order, and counts the
            // alike ones of trips that do not run there.
            const qdb_duration none{};
            bool laid_out = order_.size() == count;
            bool in_order = true;
            size_t kept = 0;
            kept_trips_.resize(count);
            for (size_t k = 0; k < count; ++k) {
                const size_t t = laid_out ? static_cast<size_t>(order_[k]) : k;
                qdb_duration entry = this->entry(t, module, run);
                if (entry.gr_when == none.gr_when && entry.gr_duration == none.gr_duration)
                    continue;
                if (kept > 0 && qdb_compare_ints(entry, e[kept - 1]))
                    in_order = false;
                kept_trips_[kept] = static_cast<int32_t>(t);
                e[kept++] = entry;
            }
            if (!in_order)
                sort_kept(e, kept, count);
            put_back_empty_entries(e, kept);
            finish_durations(&block);
        } catch (const std::bad_alloc &) {
            block = qdb_duration_block{};
            out_of_memory_ = true;
            return nullptr;
        }
        return &block;
    }

    // Sorts the kept entries with data (e[0 .. kept), of trips kept_trips_)
    // by middle, then length, as one sort of 64-bit keys with the trip
    // numbers beside them, and lays the next blocks out in that order of the
    // trips (the other trips after them, as they come).
    void sort_kept(std::vector<qdb_duration> &e, size_t kept, size_t count)
    {
        // Signed numbers ordered as unsigned ones: the sign bit flipped.
        auto ordered = [](int32_t value) { return static_cast<uint64_t>(static_cast<uint32_t>(value) ^ 0x80000000u); };
        keyed_.resize(kept);
        for (size_t k = 0; k < kept; ++k)
            keyed_[k] = {ordered(e[k].gr_when) << 32 | ordered(e[k].gr_duration), kept_trips_[k]};
        std::sort(keyed_.begin(), keyed_.end());
        std::vector<uint8_t> placed(count, 0);
        order_.resize(count);
        for (size_t k = 0; k < kept; ++k) {
            uint64_t key = keyed_[k].first;
            e[k] = {static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u),
                    static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0x80000000u)};
            order_[k] = keyed_[k].second;
            placed[static_cast<size_t>(keyed_[k].second)] = 1;
        }
        size_t next = kept;
        for (size_t t = 0; t < count; ++t)
            if (!placed[t])
                order_[next++] = static_cast<int32_t>(t);
    }

    // A trip's run to, or dwell at, the module.
    qdb_duration entry(size_t t, int module, bool run) const
    {
        const own_times &trip = trips_[t];
        int32_t mat = trip.mat(module);
        return run ? span(module > 0 ? trip.mlt(module - 1) : QDB_NO_VALUE, mat) : span(mat, trip.mlt(module));
    }

    const std::vector<own_times> &trips_;
    // Trips (numbers in the order in force) in the order of the last block sorted whole.
    std::vector<int32_t> order_;
    // Scratch of built: the trips of the entries with data, and their keys.
    std::vector<int32_t> kept_trips_;
    std::vector<std::pair<uint64_t, int32_t>> keyed_;
    std::vector<qdb_duration_block> run_;
    std::vector<qdb_duration_block> dwell_;
    bool out_of_memory_ = false;
};

// time + direction x the typical duration in block; missing when time is or
// when the block has no data (or could not be built).
int32_t step(const qdb_duration_block *block, int32_t time, int direction)
{
    int32_t duration = 0;
    if (!block || !known(time) || !qdb_find_duration(*block, time, direction, &duration))
        return QDB_NO_VALUE;
    return as_time(static_cast<int64_t>(time) + static_cast<int64_t>(direction) * duration);
}

// One trip's pairs from module low to module high (at least its own modules
// within them): the whole route with 0 and nmh - 1. The pair at a module
// depends only on the modules between it and the trip's own, so a bounded run
// gives exactly the pairs of a whole one there. pairs holds nmh entries, -1
// where nothing was computed. With departure_only, the arrival at low of a
// trip that starts after it is not worked out (it would need a block of
// dwells only for that arrival).
void extrapolate_trip(const own_times &trip, duration_table &table, const day *d, double speed, qdb_times *pairs,
                      int low, int high, bool departure_only = false)
{
    int nmh = d->dy_nmh;
    int f = trip.first;
    int l = trip.last;
    auto distance = [d](int m) { return static_cast<int64_t>(d->dy_modules[static_cast<size_t>(m)].distance); };

    // The trip's own pairs within low .. high, and those the two passes
    // start from (the ends and their neighbours); the others are never read.
    for (int m = std::max(f, low); m <= std::min(l, high); ++m)
        pairs[m] = {trip.mat(m), trip.mlt(m)};
    for (int m : {f, f + 1, l - 1, l})
        if (m >= f && m <= l)
            pairs[m] = {trip.mat(m), trip.mlt(m)};

    // The backward pass changes only the modules up to f, the forward pass
    // only those from l on (reading the pair before l, which the backward
    // pass may have set): a stretch between them needs neither.
    const bool forward = high >= l;
    if (!forward && low > f)
        return;

    // Backward from the first module, starting at the next module's arrival.
    // A trip of one module needs the module before it for the forward step.
    int backward_to = std::min(low, f == l ? std::max(0, f - 1) : f);
    for (int m = f; m >= backward_to; --m) {
        qdb_times &pair = pairs[m];
        int32_t next_arrival = m + 1 < nmh ? pairs[m + 1].MAT : QDB_NO_VALUE;
        if (m < f)
            pair.MLT = step(table.run(m + 1), next_arrival, -1);
        if (!known(pair.MLT))
            pair.MLT = at_speed(next_arrival, -(distance(m + 1 < nmh ? m + 1 : m) - distance(m)), speed);
        // The last module of this pass: nothing below reads its arrival.
        if (departure_only && m == low && m < f)
            break;
        if (m < f || !known(pair.MAT))
            pair.MAT = step(table.dwell(m), pair.MLT, -1);
        if (!known(pair.MAT))
            pair.MAT = pair.MLT;
    }

    if (!forward)
        return;
    // Forward from the last module, starting at the previous module's departure.
    int forward_to = std::max(high, l);
    for (int m = l; m <= forward_to; ++m) {
        qdb_times &pair = pairs[m];
        int32_t previous_departure = m > 0 ? pairs[m - 1].MLT : QDB_NO_VALUE;
        if (m > l)
            pair.MAT = step(table.run(m), previous_departure, +1);
        if (!known(pair.MAT))
            pair.MAT = at_speed(previous_departure, distance(m) - distance(m > 0 ? m - 1 : m), speed);
        if (m > l || !known(pair.MLT))
            pair.MLT = step(table.dwell(m), pair.MAT, +1);
        if (!known(pair.MLT))
            pair.MLT = pair.MAT;
    }
}

// Every trip's own times, in the order in force; 0 or the error number.
int own_times_of_trips(day *d, const char *name, std::vector<own_times> *trips)
{
    size_t nth = static_cast<size_t>(d->dy_nth);
    int nmh = d->dy_nmh;
    try {
        trips->resize(nth);
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (1)", name);
    }
    for (size_t t = 0; t < nth; ++t) {
        own_times &trip = (*trips)[t];
        if (!qdb_get_trip(d, static_cast<int>(t), &trip.ref))
            return qdb_error_number;
        trip.first = qdb_ref_first_module(trip.ref);
        trip.last = qdb_ref_last_module(trip.ref);
        if (trip.first < 0 || trip.last >= nmh || trip.first > trip.last)
            return qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: trip %zu runs from module %d to %d. Please report this error",
                            name, t, trip.first, trip.last);
        trip.locate();
    }
    return 0;
}

// The orders that sorts gave lately, on any thread, each with everything
// the order depends on: the route's module count and distances, the sort
// module and speed, and every trip's first and last module and timetable
// arrival and departure there, in file order. A day of the same timetable as
// one sorted before (the days of a timetable period mostly are) takes that
// order after one comparison of those values, instead of building the
// duration blocks again: the order is a function of exactly these values.
// Beside the order, each trip's departure at the sort module: a trip's
// departure depends only on its own stretch and times and on the distinct
// entries of the duration blocks (the lookup never counts alike entries), so
// on a day whose distinct trips are the kept day's (a timetable with a trip
// run twice, as by an extra vehicle on a busy day, or without it) every trip
// has the departure of its kept alike, and the order is sorted from them. One memo serves every thread (under
// sort_memo_lock): a timetable sorted on one worker serves its days loaded on
// the others, and its times are kept once, not by every thread that loads
// days.
class sort_memo {
public:
    // The order kept for a day equal in every value above, or null. probe,
    // when not null, is what loading found of the day's trips as read.
    const std::vector<int32_t> *find(const day *d, int module, const qdb_timetable_probe *probe)
    {
        for (entry &e : entries_)
            if (!e.order.empty() && matches(e, d, module, probe)) {
                e.used = ++clock_;
                return &e.order;
            }
        return nullptr;
    }

    // Each trip's departure at module (departures: one a trip of d) from a
    // kept timetable whose distinct trips (stretch and times) are d's
    // distinct trips; false (departures unspecified) when there is none.
    // *repeats: whether d has alike trips.
    bool derive(const day *d, int module, std::vector<int32_t> &departures, bool *repeats)
    {
        for (entry &e : entries_)
            if (!e.order.empty() && same_route(e, d, module) && departures_of_alike(e, d, departures, repeats)) {
                e.used = ++clock_;
                return true;
            }
        return false;
    }

    // The times of the timetable of nth trips over nmh modules used last, or null.
    qdb_kept_times latest(int nmh, int nth) const
    {
        const entry *found = nullptr;
        for (const entry &e : entries_)
            if (!e.order.empty() && e.nmh == nmh && e.nth == nth && (!found || e.used > found->used))
                found = &e;
        return found ? found->times : nullptr;
    }

    // Keeps the order a sort gave d at module, in place of the entry used
    // least lately; days too large to be worth their copy, and days with a
    // trip the sort refuses, are not kept.
    void keep(const day *d, int module, const std::vector<int32_t> &order, const std::vector<int32_t> &departures)
    {
        entry *oldest = &entries_[0];
        for (entry &e : entries_)
            if (e.used < oldest->used)
                oldest = &e;
        entry &e = *oldest;
        e.order.clear();
        // Only a day whose records are as a loaded day's: one trip record a
        // trip, a module record a module (matches asks the same).
        if (d->dy_trips.size() != static_cast<size_t>(d->dy_nth) ||
            d->dy_modules.size() < static_cast<size_t>(d->dy_nmh) || order.size() != d->dy_trips.size() ||
            departures.size() != order.size())
            return;
        try {
            size_t size = 0;
            for (const qdb_trip &trip : d->dy_trips) {
                int first = 0, last = 0;
                if (!stretch_of(d, trip, &first, &last))
                    return;
                size += 2 + 2 * static_cast<size_t>(last - first + 1);
            }
            if (size > kLargestTimes)
                return;
            auto times = std::make_shared<std::vector<int32_t>>(size);
            e.starts.resize(d->dy_trips.size());
            int32_t *at = times->data();
            for (size_t t = 0; t < d->dy_trips.size(); ++t) {
                const qdb_trip &trip = d->dy_trips[t];
                int first = 0, last = 0;
                stretch_of(d, trip, &first, &last);
                e.starts[t] = static_cast<size_t>(at - times->data());
                *at++ = first;
                *at++ = last;
                // MAT and MLT side by side (as matches reads them), one copy.
                for (const stopinfo *s = trip.stops.begin() + first, *end = s + (last - first + 1); s < end; ++s) {
                    std::memcpy(at, &s->MAT, 2 * sizeof(int32_t));
                    at += 2;
                }
            }
            e.times = std::move(times);
            index_alike(e);
            e.departures = departures;
            e.distances.resize(static_cast<size_t>(d->dy_nmh));
            for (int m = 0; m < d->dy_nmh; ++m)
                e.distances[static_cast<size_t>(m)] = d->dy_modules[static_cast<size_t>(m)].distance;
            e.nmh = d->dy_nmh;
            e.nth = d->dy_nth;
            e.module = module;
            e.speed = d->dy_default_speed;
            e.order = order;
            e.used = ++clock_;
        } catch (const std::bad_alloc &) {
            e.order.clear(); // nothing kept
        }
    }

private:
    // About 4 MB at most: a day of 1,000 trips over 100 modules.
    static constexpr size_t kLargestTimes = size_t{1} << 20;
    static constexpr int kCount = 4; // a few timetables (weekday, Saturday, Sunday ...)

    struct entry {
        int nmh = 0, nth = 0, module = -1;
        double speed = 0;
        std::vector<int32_t> distances;
        qdb_kept_times times; // by trip: first, last, then MAT and MLT of each module first .. last; never changed
        std::vector<int32_t> order; // empty: nothing kept
        // By kept trip in file order: its departure at module, where its
        // record starts in times, and the first kept trip alike to it.
        std::vector<int32_t> departures;
        std::vector<size_t> starts;
        std::vector<int32_t> alike;
        size_t distinct = 0;                           // kept trips that are their own first alike
        std::vector<std::pair<uint64_t, int32_t>> by_hash; // (record_hash, kept trip), sorted
        uint64_t used = 0;
    };

    // A hash of a trip's stretch and times, value by value as a kept record
    // holds them (first, last, then MAT and MLT of each module).
    static uint64_t mix(uint64_t hash, int32_t value)
    {
        return (hash ^ static_cast<uint32_t>(value)) * 0x100000001b3u;
    }
    static uint64_t record_hash(const int32_t *record)
    {
        uint64_t hash = 0xcbf29ce484222325u;
        for (const int32_t *at = record, *end = record + record_size(record); at < end; ++at)
            hash = mix(hash, *at);
        return hash;
    }
    static uint64_t trip_hash(const qdb_trip &trip, int first, int last)
    {
        uint64_t hash = mix(mix(0xcbf29ce484222325u, first), last);
        for (const stopinfo *s = trip.stops.begin() + first, *end = s + (last - first + 1); s < end; ++s)
            hash = mix(mix(hash, s->MAT), s->MLT);
        return hash;
    }

    // e.alike, e.distinct and e.by_hash of e's kept times.
    static void index_alike(entry &e)
    {
        const int32_t *times = e.times->data();
        const size_t count = e.starts.size();
        e.by_hash.resize(count);
        for (size_t t = 0; t < count; ++t)
            e.by_hash[t] = {record_hash(times + e.starts[t]), static_cast<int32_t>(t)};
        std::sort(e.by_hash.begin(), e.by_hash.end());
        e.alike.resize(count);
        e.distinct = 0;
        // Within a run of one hash, by trip number: each trip alike to the
        // first before it with the same record, or its own first alike.
        for (size_t k = 0; k < count; ++k) {
            const size_t t = static_cast<size_t>(e.by_hash[k].second);
            const int32_t *record = times + e.starts[t];
            e.alike[t] = static_cast<int32_t>(t);
            for (size_t j = k; j-- > 0 && e.by_hash[j].first == e.by_hash[k].first;) {
                const int32_t *other = times + e.starts[static_cast<size_t>(e.by_hash[j].second)];
                if (std::equal(record, record + record_size(record), other, other + record_size(other))) {
                    e.alike[t] = e.alike[static_cast<size_t>(e.by_hash[j].second)];
                    break;
                }
            }
            if (e.alike[t] == static_cast<int32_t>(t))
                ++e.distinct;
        }
    }

    // The trip's first and last module as the sort takes them (file order in
    // force, a normal day's own records); false when the sort would refuse
    // the trip or read beyond its records.
    static bool stretch_of(const day *d, const qdb_trip &trip, int *first, int *last)
    {
        qdb_trip_ref ref;
        ref.trip = const_cast<qdb_trip *>(&trip);
        ref.owner = const_cast<day *>(d);
        *first = qdb_ref_first_module(ref);
        *last = qdb_ref_last_module(ref);
        return *first >= 0 && *last < d->dy_nmh && *first <= *last &&
               static_cast<size_t>(*last) < trip.stops.size();
    }

    // The route, sort module and speed of e are d's (and d's records are a loaded day's).
    static bool same_route(const entry &e, const day *d, int module)
    {
        if (e.nmh != d->dy_nmh || e.module != module || e.speed != d->dy_default_speed ||
            d->dy_trips.size() != static_cast<size_t>(d->dy_nth) ||
            d->dy_modules.size() < static_cast<size_t>(d->dy_nmh))
            return false;
        for (int m = 0; m < d->dy_nmh; ++m)
            if (e.distances[static_cast<size_t>(m)] != d->dy_modules[static_cast<size_t>(m)].distance)
                return false;
        return true;
    }

    // The trip (its stretch first .. last) is the kept trip at record, which
    // lies before end: its stretch and timetable times the same.
    static bool is_record_of(const int32_t *record, const int32_t *end, const qdb_trip &trip, int first, int last)
    {
        const size_t modules = static_cast<size_t>(last - first + 1);
        if (static_cast<size_t>(end - record) < 2 + 2 * modules || record[0] != first || record[1] != last)
            return false;
        const int32_t *at = record + 2;
        // MAT and MLT side by side, compared as one word; one test a trip.
        static_assert(offsetof(stopinfo, MLT) == offsetof(stopinfo, MAT) + sizeof(int32_t));
        uint64_t differ = 0;
        const stopinfo *s = trip.stops.begin() + first;
        const stopinfo *stop_end = s + modules;
#if defined(__SSE2__)
        // Four records a step: the pairs of two records side by side in
        // one register against the next four kept values.
        __m128i differ4 = _mm_setzero_si128();
        auto pairs_of = [](const stopinfo *a, const stopinfo *b) {
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&a->MAT)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&b->MAT)));
        };
        for (; stop_end - s >= 4; s += 4, at += 8) {
            const __m128i kept01 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i kept23 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 4));
            differ4 = _mm_or_si128(differ4, _mm_xor_si128(pairs_of(s, s + 1), kept01));
            differ4 = _mm_or_si128(differ4, _mm_xor_si128(pairs_of(s + 2, s + 3), kept23));
        }
        differ = _mm_movemask_epi8(_mm_cmpeq_epi8(differ4, _mm_setzero_si128())) == 0xffff ? 0 : 1;
#endif
        for (; s < stop_end; ++s, at += 2) {
            uint64_t held, kept;
            std::memcpy(&held, &s->MAT, sizeof held);
            std::memcpy(&kept, at, sizeof kept);
            differ |= held ^ kept;
        }
        return differ == 0;
    }

    // The number of values of the kept record at at (first, last, then the pairs).
    static size_t record_size(const int32_t *at) { return 2 + 2 * static_cast<size_t>(at[1] - at[0] + 1); }

    static bool matches(const entry &e, const day *d, int module, const qdb_timetable_probe *probe)
    {
        if (e.nth != d->dy_nth || !same_route(e, d, module))
            return false;
        // Loading compared the trips as read with these very times and found
        // them the same (every trip's stretch as stretch_of takes it from a
        // loaded day, and each time in it).
        // Or found them to differ: not this timetable (unless changed since,
        // which a full comparison would find; derive finds it all the same).
        if (probe && probe->times && probe->times == e.times)
            return probe->same;
        const int32_t *at = e.times->data();
        const int32_t *end = at + e.times->size();
        for (const qdb_trip &trip : d->dy_trips) {
            int first = 0, last = 0;
            if (!stretch_of(d, trip, &first, &last) || !is_record_of(at, end, trip, first, last))
                return false;
            at += record_size(at);
        }
        return at == end;
    }

    // Derive's comparison of d with e: every trip of d is alike to a kept
    // trip (mostly the kept trip after the one the trip before was alike to,
    // else one of the same hash), and every kept trip alike to one of d's.
    static bool departures_of_alike(const entry &e, const day *d, std::vector<int32_t> &departures, bool *repeats)
    {
        const int32_t *times = e.times->data();
        const int32_t *end = times + e.times->size();
        const size_t count = e.starts.size();
        std::vector<uint8_t> met(count, 0); // by kept trip that is its own first alike
        size_t distinct_met = 0;
        size_t next = 0; // the kept trip after the one met last
        for (size_t t = 0; t < d->dy_trips.size(); ++t) {
            const qdb_trip &trip = d->dy_trips[t];
            int first = 0, last = 0;
            if (!stretch_of(d, trip, &first, &last))
                return false;
            size_t kept = count;
            if (next < count && is_record_of(times + e.starts[next], end, trip, first, last)) {
                kept = next;
            } else {
                const uint64_t hash = trip_hash(trip, first, last);
                auto k = std::lower_bound(e.by_hash.begin(), e.by_hash.end(), std::pair<uint64_t, int32_t>{hash, 0});
                for (; k != e.by_hash.end() && k->first == hash; ++k)
                    if (is_record_of(times + e.starts[static_cast<size_t>(k->second)], end, trip, first, last)) {
                        kept = static_cast<size_t>(k->second);
                        break;
                    }
                if (kept == count)
                    return false;
            }
            departures[t] = e.departures[kept];
            next = kept + 1;
            const size_t own = static_cast<size_t>(e.alike[kept]);
            if (!met[own]) {
                met[own] = 1;
                ++distinct_met;
            }
        }
        *repeats = distinct_met < d->dy_trips.size();
        return distinct_met == e.distinct;
    }

    std::array<entry, kCount> entries_;
    uint64_t clock_ = 0;
};

std::mutex sort_memo_lock;
// Never destroyed: days may be sorted until the program's very end.
sort_memo &sort_orders()
{
    static auto *memo = new sort_memo;
    return *memo;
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

namespace {

int64_t lookup_key(const qdb_duration &entry, int direction)
{
    return entry.gr_when - (static_cast<int64_t>(direction) * entry.gr_duration) / 2;
}

} // namespace

void qdb_prepare_durations(qdb_duration_block *block)
{
    sort_durations(block->entries);
    finish_durations(block);
}

namespace {

void finish_durations(qdb_duration_block *block)
{
    std::vector<qdb_duration> &e = block->entries;
    int count = static_cast<int>(e.size());
    // Sorted by gr_when first: the entries without data (gr_when -1) lie
    // together, the highest one just below the first entry after them.
    auto after = std::upper_bound(e.begin(), e.end(), QDB_NO_VALUE,
                                  [](int32_t when, const qdb_duration &entry) { return when < entry.gr_when; });
    block->last_empty = after != e.begin() && (after - 1)->gr_when == QDB_NO_VALUE
                            ? static_cast<int>(after - e.begin()) - 1
                            : -1;
    // The scan of qdb_lookup_duration stops at the highest entry whose key is
    // at or before the time, or at the highest entry without data: over the
    // entries above that one, the lowest key from each entry up is ascending,
    // and a binary search on it finds where the scan stops.
    size_t above = static_cast<size_t>(count - block->last_empty - 1);
    block->lowest_forward.assign(above, 0);
    block->lowest_backward.assign(above, 0);
    int64_t forward = INT64_MAX, backward = INT64_MAX;
    for (size_t k = above; k-- > 0;) {
        const qdb_duration &entry = e[static_cast<size_t>(block->last_empty + 1) + k];
        forward = std::min(forward, lookup_key(entry, +1));
        backward = std::min(backward, lookup_key(entry, -1));
        block->lowest_forward[k] = forward;
        block->lowest_backward[k] = backward;
    }
    block->built = true;
}

} // namespace

bool qdb_find_duration(const qdb_duration_block &block, int32_t time, int direction, int32_t *duration)
{
    const std::vector<qdb_duration> &e = block.entries;
    int count = static_cast<int>(e.size());
    if (count <= 0)
        return false;
    const std::vector<int64_t> &lowest = direction > 0 ? block.lowest_forward : block.lowest_backward;
    // The highest entry above the last one without data whose key is at or before time.
    auto past = std::upper_bound(lowest.begin(), lowest.end(), static_cast<int64_t>(time));
    if (past != lowest.begin()) {
        size_t i = static_cast<size_t>(block.last_empty + 1) + static_cast<size_t>(past - lowest.begin()) - 1;
        const qdb_duration &entry = e[i];
        if (lookup_key(entry, direction) == time || i + 1 == e.size())
            *duration = entry.gr_duration;
        else
            *duration = static_cast<int32_t>((static_cast<int64_t>(entry.gr_duration) + e[i + 1].gr_duration) / 2);
        return true;
    }
    // Every key above it lies after time: the scan ends at the entry without data.
    if (block.last_empty == count - 1)
        return false;
    *duration = e[static_cast<size_t>(block.last_empty + 1)].gr_duration;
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
    if (int error = own_times_of_trips(d, name, &trips); error != 0)
        return error;
    std::vector<qdb_times> pairs;
    try {
        pairs.resize(nth * static_cast<size_t>(nmh));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (2)", name);
    }
    duration_table table(trips, nmh);
    for (size_t t = 0; t < nth; ++t)
        extrapolate_trip(trips[t], table, d, default_speed, &pairs[t * static_cast<size_t>(nmh)], 0, nmh - 1);
    if (table.out_of_memory())
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (1)", name);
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

qdb_kept_times qdb_sorted_timetable(int nmh, int nth)
{
    std::lock_guard<std::mutex> guard(sort_memo_lock);
    return sort_orders().latest(nmh, nth);
}

namespace {

// Each trip's departure at the module (departures: one a trip), carried there
// from its own times with the file order in force; 0 or the error number
// (under name).
int departures_at(day *d, int module, const char *name, std::vector<int32_t> &departures)
{
    const size_t nth = static_cast<size_t>(d->dy_nth);
    std::vector<own_times> trips;
    if (int error = own_times_of_trips(d, name, &trips); error != 0)
        return error;
    std::vector<qdb_times> row;
    try {
        row.resize(static_cast<size_t>(d->dy_nmh));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (4)", "qdb_sort_trips");
    }
    duration_table table(trips, d->dy_nmh);
    for (size_t t = 0; t < nth; ++t) {
        // A trip that runs through the module and departs there keeps that
        // departure: nothing is carried there (most trips of a day).
        const own_times &trip = trips[t];
        if (trip.first <= module && module <= trip.last) {
            const int32_t own = trip.mlt(module);
            if (known(own)) {
                departures[t] = own;
                continue;
            }
        }
        // Every pair missing: all bytes of -1 are 0xff.
        static_assert(QDB_NO_VALUE == -1 && sizeof(qdb_times) == 2 * sizeof(int32_t));
        std::memset(static_cast<void *>(row.data()), 0xff, row.size() * sizeof(qdb_times));
        extrapolate_trip(trip, table, d, d->dy_default_speed, row.data(), module, module, true);
        departures[t] = row[static_cast<size_t>(module)].MLT;
    }
    if (table.out_of_memory())
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (1)", name);
    return 0;
}

} // namespace

int qdb_sort_trips(Qdb_handle handle, int module, double default_speed)
{
    return qdb_sort_loaded_trips(handle, module, default_speed, nullptr);
}

int qdb_sort_loaded_trips(Qdb_handle handle, int module, double default_speed, const qdb_timetable_probe *probe)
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

    // A normal day of a timetable sorted lately takes its order at once: the
    // file order, which nothing reads before, is set only for working out
    // the departures.
    const bool memo = d->dy_kind == DY_NORMAL;
    if (probe && probe->loaded != d)
        probe = nullptr;
    if (memo && module >= 0 && d->dy_nth > 0 && d->dy_modules.size() >= static_cast<size_t>(d->dy_nmh)) {
        d->dy_default_speed = default_speed; // above 0, as checked
        qdb_drop_trip_caches(d);
        std::lock_guard<std::mutex> guard(sort_memo_lock);
        if (const std::vector<int32_t> *order = sort_orders().find(d, module, probe)) {
            bool taken = true;
            try {
                d->dy_trip_sort = *order;
            } catch (const std::bad_alloc &) {
                taken = false;
            }
            if (!taken) {
                qdb_set_file_order(d, default_speed);
                d->dy_sort_module = module;
                return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (4)", name);
            }
            d->dy_sort_module = module;
            return 0;
        }
    }
    int error = qdb_set_file_order(d, default_speed);
    if (error != 0)
        return error;
    d->dy_sort_module = module;
    if (module < 0 || d->dy_nth <= 0)
        return 0;

    // Each trip's departure at the module, carried there from its own times
    // with the file order in force, then the trips in the order of those
    // departures. Only the stretch between a trip and the module is worked
    // out; the whole pairs follow on demand (qdb_stop_mate), the same in any
    // order, since a trip's pairs depend on nothing but the trip and the
    // duration blocks.
    size_t nth = static_cast<size_t>(d->dy_nth);
    size_t nmh = static_cast<size_t>(d->dy_nmh);
    // Failures of the extrapolation keep its name.
    const char *extrapolation = "qdb_extrapolate_times";
    if (d->dy_modules.size() < nmh)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad route", extrapolation);
    std::vector<int32_t> order;
    std::vector<int32_t> departures;
    try {
        order.resize(nth);
        departures.resize(nth);
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (4)", name);
    }
    // The distinct trips of a kept timetable: its departures.
    bool derived = false;
    bool repeats = false;
    if (memo) {
        std::lock_guard<std::mutex> guard(sort_memo_lock);
        derived = sort_orders().derive(d, module, departures, &repeats);
    }
    if (!derived)
        if (error = departures_at(d, module, extrapolation, departures); error != 0)
            return error;
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that trips with the same departure keep file order (which
    // trips already in order keep without sorting).
    if (!std::is_sorted(departures.begin(), departures.end()) && !sort_by_keys(order, departures))
        std::stable_sort(order.begin(), order.end(), qdb_compare_trips_at_module{&departures});
    // The file order is in force, so sorted number i is file trip order[i].
    // A day with a trip run twice is seldom seen again (kept, it would put a
    // timetable of many days out of the memo); one without is kept.
    if (memo && !(derived && repeats)) {
        std::lock_guard<std::mutex> guard(sort_memo_lock);
        sort_orders().keep(d, module, order, departures);
    }
    d->dy_trip_sort = std::move(order);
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
