// The points along a route, modules (stops) and beacons (detection points),
// as one list in order of position: a trip's times at any of them, its times
// at any position in between, and the comparison of two routes point by
// point, which decides whether days can be analysed together.
#include "dbfiles/qdbInt.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool has_modules(int kinds)
{
    return (kinds & QDB_MODULE) != 0;
}

bool has_beacons(int kinds)
{
    return (kinds & QDB_BEACON) != 0;
}

// Builds the list for kinds unless the cache holds it. 0 or 8.
int object_list(day *d, int kinds)
{
    // The list is reused only when it was built for exactly these kinds and is not empty, so a
    // mask that selects no objects rebuilds an empty list on every call, which costs nothing.
    if (d->dy_object_kinds == kinds && !d->dy_objects.empty())
        return 0;
    int count = qdb_count_objects(d, kinds);
    std::vector<qdb_object> objects;
    try {
        // Reserving the full count up front means the push_backs below never reallocate, so
        // running out of memory can only happen here, before the cached list is touched.
        objects.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (allocating room for %d objects)", "qdb_get_object",
                        count);
    }
    // A kind left out of the mask gets a count of zero, so the merge below never takes from that
    // array.
    int modules = has_modules(kinds) ? d->dy_nmh : 0;
    int beacons = has_beacons(kinds) ? d->dy_nbh : 0;
    int m = 0, b = 0;
    // A beacon comes before a module at the same position.
    while (m < modules || b < beacons) {
        // This merge gives position order only if each array is already sorted by distance. For
        // example, beacons at 100 and 300 with modules at 100 and 200 give B0, M0, M1, B1. The <=
        // sends the beacon first on a tie.
        bool beacon_next = b < beacons && (m >= modules || d->dy_beacons[static_cast<size_t>(b)].distance <=
                                                               d->dy_modules[static_cast<size_t>(m)].distance);
        if (beacon_next)
            objects.push_back({QDB_BEACON, b++});
        else
            objects.push_back({QDB_MODULE, m++});
    }
    // The cache is replaced only after the whole list is built. The move frees the old buffer, so
    // any pointer into the previous dy_objects becomes invalid from here on.
    d->dy_objects = std::move(objects);
    d->dy_object_kinds = kinds;
    return 0;
}

// A null result covers both a bad handle and a bad object number; callers turn it into
// -qdb_error_number.
const qdb_object *checked_object(const char *caller, Qdb_handle handle, int object, int kinds)
{
    return qdb_verify_handle(caller, handle) ? qdb_get_object(handle, object, kinds) : nullptr;
}

} // namespace

// Counts from the day's module and beacon totals without building the list, e.g. 5 modules and 3
// beacons with both kinds give 8.
int qdb_count_objects(const day *d, int kinds)
{
    return (has_modules(kinds) ? d->dy_nmh : 0) + (has_beacons(kinds) ? d->dy_nbh : 0);
}

const qdb_object *qdb_get_object(day *d, int object, int kinds)
{
    int count = qdb_count_objects(d, kinds);
    // The range is checked before object_list, so a bad number never triggers a rebuild.
    if (object < 0 || object >= count) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Object_number (%d), range is 0..%d (Kinds = 0x%x)",
                 "qdb_get_object", object, count - 1, static_cast<unsigned>(kinds));
        return nullptr;
    }
    if (object_list(d, kinds) != 0)
        return nullptr;
    // Points into the cached list and stays valid only until the list is rebuilt for other kinds.
    return &d->dy_objects[static_cast<size_t>(object)];
}

int32_t qdb_object_position(const day *d, const qdb_object &object)
{
    // rank indexes the array of its own kind; any kind other than QDB_BEACON is read as a module.
    if (object.kind == QDB_BEACON)
        return d->dy_beacons[static_cast<size_t>(object.rank)].distance;
    return d->dy_modules[static_cast<size_t>(object.rank)].distance;
}

// ---- Accessors by object number -----------------------------------------------

int qdb_noh(Qdb_handle handle, int kinds)
{
    return qdb_verify_handle(__func__, handle) ? qdb_count_objects(handle, kinds) : -qdb_error_number;
}

int qdb_object_kind(Qdb_handle handle, int object, int kinds)
{
    const qdb_object *o = checked_object(__func__, handle, object, kinds);
    return o ? o->kind : -qdb_error_number;
}

int qdb_object_rank(Qdb_handle handle, int object, int kinds)
{
    const qdb_object *o = checked_object(__func__, handle, object, kinds);
    return o ? o->rank : -qdb_error_number;
}

int qdb_object_distance(Qdb_handle handle, int object, int kinds)
{
    const qdb_object *o = checked_object(__func__, handle, object, kinds);
    return o ? qdb_object_position(handle, *o) : -qdb_error_number;
}

const char *qdb_object_name(Qdb_handle handle, int object, int kinds)
{
    // Beacons have no stored name, so one is formatted into this per-thread buffer, which the next
    // call on the thread overwrites. Module names point into the day itself.
    thread_local char beacon_name[20];
    const qdb_object *o = checked_object(__func__, handle, object, kinds);
    if (!o)
        return nullptr;
    if (o->kind == QDB_MODULE)
        return handle->dy_modules[static_cast<size_t>(o->rank)].name;
    // e.g. rank 7 gives "Beacon 7".
    std::snprintf(beacon_name, sizeof beacon_name, "Beacon %d", o->rank);
    return beacon_name;
}

const char *qdb_object_short_name(Qdb_handle handle, int object, int kinds)
{
    // Beacon short names keep only the last two digits of the rank, e.g. rank 123 gives "23".
    thread_local char short_name[20];
    const qdb_object *o = checked_object(__func__, handle, object, kinds);
    if (!o)
        return nullptr;
    if (o->kind == QDB_MODULE)
        qdb_copy_text(short_name, sizeof short_name, handle->dy_modules[static_cast<size_t>(o->rank)].short_name);
    else
        std::snprintf(short_name, sizeof short_name, "%d", o->rank % 100);
    return short_name;
}

int qdb_object_number(Qdb_handle handle, int rank, int kind, int kinds)
{
    const char *name = "qdb_object_number";
    if (!qdb_verify_handle(name, handle))
        return -qdb_error_number;
    if (rank < 0)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Number (%d)", name, rank);
    if (kind != QDB_MODULE && kind != QDB_BEACON)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Kind (%d)", name, kind);
    // The rank must exist in the day, but its kind may still be missing from kinds. In that case
    // the search below finds nothing and ends in the error at the bottom.
    if (rank >= (kind == QDB_MODULE ? handle->dy_nmh : handle->dy_nbh))
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Number (%d) is too high", name, rank);
    int count = qdb_count_objects(handle, kinds);
    if (count > 0 && object_list(handle, kinds) != 0)
        return -qdb_error_number;
    // Ranks of one kind appear in increasing order in the merged list, so the first match with
    // rank >= the requested rank is the object for that exact rank.
    for (int o = 0; o < count; ++o) {
        const qdb_object &object = handle->dy_objects[static_cast<size_t>(o)];
        if (object.kind == kind && object.rank >= rank)
            return o;
    }
    return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: no object of Kind (%d) in the list (Kinds = 0x%x)", name, kind,
                     static_cast<unsigned>(kinds));
}

// ---- A trip's objects --------------------------------------------------------------

namespace {

// The object of the trip's first (last: false) module, or with beacons only
// the first beacon at or after it (the last at or before it).
int trip_object(const char *caller, Qdb_handle handle, int trip, int kinds, bool first)
{
    if (!qdb_verify_handle(caller, handle))
        return -qdb_error_number;
    // A virtual route carries no beacons: its objects are its modules.
    if (handle->dy_kind == DY_VIRTUAL && kinds != QDB_MODULE)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                         "%s: Bad Kinds (%d), must be QDB_MODULE (%d) because Qdb_handle refers to a virtual route",
                         caller, kinds, QDB_MODULE);
    qdb_trip_ref ref;
    if (!qdb_get_trip(handle, trip, &ref))
        return -qdb_error_number;
    int module = first ? qdb_ref_first_module(ref) : qdb_ref_last_module(ref);
    // Only QDB_MODULE passes the check above here, and that list holds M0, M1, … in order, so the
    // module rank is already the object number.
    if (handle->dy_kind == DY_VIRTUAL)
        return module;
    int32_t position = handle->dy_modules[static_cast<size_t>(module)].distance;
    int count = qdb_count_objects(handle, kinds);
    if (count > 0 && object_list(handle, kinds) != 0)
        return -qdb_error_number;
    auto object_at = [handle](int o) -> const qdb_object & { return handle->dy_objects[static_cast<size_t>(o)]; };

    int found = -1;
    // The match is made by position, not rank. Searching backwards means that when two modules
    // share a distance, the later one in the list is returned, both for the first and for the last
    // module.
    if (has_modules(kinds)) {
        // The module at the trip's end, searched from the end of the list.
        for (int o = count - 1; o >= 0 && found < 0; --o)
            if (object_at(o).kind == QDB_MODULE && qdb_object_position(handle, object_at(o)) == position)
                found = o;
        if (found < 0)
            return -qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                             "QDB_TRIP_OBJECT: Program error: cannot find objectno at %dm in objectlist", position);
        return found;
    }
    // Beacons only: the first (last) beacon within the trip's stretch, never
    // one before its first or after its last module.
    int32_t from = handle->dy_modules[static_cast<size_t>(qdb_ref_first_module(ref))].distance;
    int32_t to = handle->dy_modules[static_cast<size_t>(qdb_ref_last_module(ref))].distance;
    auto inside = [&](int o) {
        int32_t at = qdb_object_position(handle, object_at(o));
        return at >= from && at <= to;
    };
    // Both bounds are inclusive. For example, a trip from 200m to 800m with beacons at 100, 300,
    // 700 and 900 gives the beacon at 300 when first is true and the one at 700 otherwise.
    if (first) {
        for (int o = 0; o < count && found < 0; ++o)
            if (inside(o))
                found = o;
    } else {
        for (int o = count - 1; o >= 0 && found < 0; --o)
            if (inside(o))
                found = o;
    }
    if (found < 0)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: no beacon between %dm and %dm on Trip_number (%d)", caller, from,
                         to, trip);
    return found;
}

// The object and the trip's first and last module, when the object lies
// between them.
const qdb_object *trip_object_at(const char *caller, Qdb_handle handle, int trip, int object, int kinds,
                                 qdb_trip_ref *ref)
{
    // qdb_verify_trip fills ref, which callers use afterwards for the trip's module range and
    // beacon times.
    if (!qdb_verify_trip(caller, handle, trip, ref))
        return nullptr;
    const qdb_object *o = qdb_get_object(handle, object, kinds);
    if (!o)
        return nullptr;
    int32_t position = qdb_object_position(handle, *o);
    int32_t from = handle->dy_modules[static_cast<size_t>(qdb_ref_first_module(*ref))].distance;
    int32_t to = handle->dy_modules[static_cast<size_t>(qdb_ref_last_module(*ref))].distance;
    // Both ends are inclusive, so an object at exactly the first or last module's position is
    // accepted.
    if (position < from || position > to) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Bad Object_number (%d)", caller, object);
        return nullptr;
    }
    return o;
}

// The trip's MPMA at a beacon, -1 when the trip has none there. A virtual
// route's trip has none: its beacons are those of its member's route.
int32_t passing_time(const qdb_trip_ref &ref, int beacon)
{
    // An out-of-range beacon rank is not an error here; it reads as no value, which callers treat
    // as no passing time.
    if (beacon < 0 || beacon >= qdb_ref_beacon_count(ref))
        return QDB_NO_VALUE;
    // The day's beacon rank indexes the trip's beacon array directly.
    return ref.trip->beacons[static_cast<size_t>(beacon)].MPMA;
}

// MAT and MLT at a beacon come from the timetable around it; MAA and MLA are
// the passing time.
int object_time(const char *caller, Qdb_handle handle, int trip, int object, int kinds, int32_t stopinfo::*field,
                bool timetable)
{
    qdb_trip_ref ref;
    const qdb_object *o = trip_object_at(caller, handle, trip, object, kinds, &ref);
    if (!o)
        return -qdb_error_number;
    if (o->kind == QDB_MODULE) {
        const stopinfo *stop = qdb_get_stop_info(caller, handle, trip, o->rank);
        // The member pointer picks which stop field is returned, e.g. &stopinfo::MAT for
        // qdb_object_mat.
        return stop ? stop->*field : -qdb_error_number;
    }
    if (timetable)
        return qdb_distance_mpt(handle, trip, qdb_object_position(handle, *o));
    return passing_time(ref, o->rank);
}

} // namespace

int qdb_trip_nol(Qdb_handle handle, int trip, int kinds)
{
    return trip_object(__func__, handle, trip, kinds, true);
}

int qdb_trip_noh(Qdb_handle handle, int trip, int kinds)
{
    return trip_object(__func__, handle, trip, kinds, false);
}

int qdb_object_mat(Qdb_handle handle, int trip, int object, int kinds)
{
    // The last argument selects the timetable path for beacons; MAA and MLA pass false to get the
    // beacon's passing time.
    return object_time(__func__, handle, trip, object, kinds, &stopinfo::MAT, true);
}

int qdb_object_mlt(Qdb_handle handle, int trip, int object, int kinds)
{
    return object_time(__func__, handle, trip, object, kinds, &stopinfo::MLT, true);
}

int qdb_object_maa(Qdb_handle handle, int trip, int object, int kinds)
{
    return object_time(__func__, handle, trip, object, kinds, &stopinfo::MAA, false);
}

int qdb_object_mla(Qdb_handle handle, int trip, int object, int kinds)
{
    return object_time(__func__, handle, trip, object, kinds, &stopinfo::MLA, false);
}

// ---- Times at a position ------------------------------------------------------------

int qdb_find_surrounding_objects(day *d, int position, int *before, int *after)
{
    const char *name = "qdb_find_surrounding_objects";
    // Unlike the public accessors, this returns qdb_fail's code as a positive value and 0 on
    // success.
    if (position < 0)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Position (%dm) before begin of route", name, position);
    int kinds = QDB_MODULE | QDB_BEACON;
    int count = qdb_count_objects(d, kinds);
    if (count > 0 && object_list(d, kinds) != 0)
        return qdb_error_number;
    // Example with objects at 0, 100 and 250: position 100 gives before = after = 1, position 150
    // gives before = 1 and after = 2, and position 300 runs out of objects and fails.
    for (int o = 0; o < count; ++o) {
        int32_t at = qdb_object_position(d, d->dy_objects[static_cast<size_t>(o)]);
        if (at < position)
            continue;
        *after = o;
        *before = at == position || o == 0 ? o : o - 1;
        return 0;
    }
    return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Position (%dm) beyond end of route ", name, position);
}

int qdb_distance_mpt(Qdb_handle handle, int trip, int position)
{
    const char *name = "qdb_distance_mpt";
    qdb_trip_ref ref;
    if (!qdb_verify_trip(name, handle, trip, &ref))
        return -qdb_error_number;
    int first = qdb_ref_first_module(ref);
    int last = qdb_ref_last_module(ref);
    auto distance = [handle](int m) { return handle->dy_modules[static_cast<size_t>(m)].distance; };
    // Because position is at least the first module's distance, the scan stops either at a module
    // exactly at the position or at one past it with b > first.
    if (position < distance(first))
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Position (%dm) too small for Trip_number (%d)", name, position,
                         trip);
    int b = first;
    while (b <= last && distance(b) < position)
        ++b;
    if (b > last)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Position (%dm) too big for Trip_number (%d)", name, position,
                         trip);

    auto stop = [&](int m) { return qdb_get_stop_info(name, handle, trip, m); };
    const stopinfo *at_b = stop(b);
    if (!at_b)
        return -qdb_error_number;
    int64_t time = QDB_NO_VALUE;
    if (distance(b) == position) {
        // At a module's own position, the departure time (MLT) is preferred and the arrival time
        // (MAT) is used only when MLT is missing.
        time = at_b->MLT != QDB_NO_VALUE ? at_b->MLT : at_b->MAT;
    } else {
        // b is past the first module here, and module b - 1 lies before the position.
        const stopinfo *at_a = stop(b - 1);
        if (!at_a)
            return -qdb_error_number;
        // If either time is missing, time stays QDB_NO_VALUE and the check below reports it. The
        // divisor is always positive because module b-1 lies below the position and b lies above
        // it.
        if (at_a->MLT != QDB_NO_VALUE && at_b->MAT != QDB_NO_VALUE) {
            int64_t from = distance(b - 1);
            // For example, module b-1 at 1000m with MLT 36000 and b at 2000m with MAT 36600 give,
            // at 1250m, 250*600/1000+36000 = 36150. The division truncates.
            time = (static_cast<int64_t>(position) - from) * (static_cast<int64_t>(at_b->MAT) - at_a->MLT) /
                       (static_cast<int64_t>(distance(b)) - from) +
                   at_a->MLT;
        }
    }
    if (time == QDB_NO_VALUE || time < INT32_MIN || time > INT32_MAX)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Timetable time undefined at Position (%dm) for Trip_number (%d)",
                         name, position, trip);
    return static_cast<int>(time);
}

int qdb_distance_mpa(Qdb_handle handle, int trip, int position)
{
    const char *name = "qdb_distance_mpa";
    qdb_trip_ref ref;
    if (!qdb_verify_trip(name, handle, trip, &ref))
        return -qdb_error_number;
    int before = 0, after = 0;
    // This builds the list for both kinds, so count and object_at below read that combined list.
    if (qdb_find_surrounding_objects(handle, position, &before, &after) != 0)
        return -qdb_error_number;
    int first = qdb_ref_first_module(ref);
    int last = qdb_ref_last_module(ref);
    int count = static_cast<int>(handle->dy_objects.size());
    auto object_at = [handle](int o) -> const qdb_object & { return handle->dy_objects[static_cast<size_t>(o)]; };
    // The trip's actual departure from (arrival at) an object, -1 when unknown.
    auto event = [&](int o, bool departure) -> int32_t {
        const qdb_object &object = object_at(o);
        if (object.kind == QDB_BEACON)
            return passing_time(ref, object.rank);
        // Modules outside the trip's own range never give an event, even if stop info exists for
        // them.
        if (object.rank < first || object.rank > last)
            return QDB_NO_VALUE;
        const stopinfo *stop = qdb_get_stop_info(name, handle, trip, object.rank);
        return stop ? (departure ? stop->MLA : stop->MAA) : QDB_NO_VALUE;
    };

    // Walks back to the nearest object with a known departure and forward to the nearest with a
    // known arrival. before only falls and after only rises, so before <= after.
    while (before >= 0 && event(before, true) == QDB_NO_VALUE)
        --before;
    if (before < 0)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: No event registered before Position %dm on Trip_number %d", name,
                         position, trip);
    while (after < count && event(after, false) == QDB_NO_VALUE)
        ++after;
    if (after >= count)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: No event registered after Position %dm on Trip_number %d", name,
                         position, trip);

    int64_t departure = event(before, true);
    int64_t arrival = event(after, false);
    int64_t from = qdb_object_position(handle, object_at(before));
    int64_t to = qdb_object_position(handle, object_at(after));
    int64_t time;
    // With one object this is the middle of its stay, e.g. MAA 36000 and MLA 36060 give 36030.
    if (before == after || from == to) {
        // One object, or two at the same position: between departure and arrival.
        time = (departure + arrival) / 2;
    } else {
        // Here to > from. For example, a departure at 36000 from 1000m and an arrival at 36100 at
        // 1500m give, at 1200m, 100*200/500+36000 = 36040.
        time = (arrival - departure) * (static_cast<int64_t>(position) - from) / (to - from) + departure;
    }
    // A negative result, e.g. from a negative stored time, is reported as missing events.
    if (time < 0 || time > INT32_MAX)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                         "%s: No event registered before and/or after Position (%dm) on Trip_number (%d)", name,
                         position, trip);
    return static_cast<int>(time);
}

// ---- Route comparison ------------------------------------------------------------------

int qdb_compare_route(Qdb_handle handle, Qdb_handle other, int first_here, int first_there, int count, int kinds,
                      int flags, float relative_error, int absolute_error)
{
    const char *name = "qdb_compare_route";
    if (!qdb_verify_handle(name, handle) || !qdb_verify_handle(name, other))
        return -qdb_error_number;
    // Written as !(x >= 0) so that a NaN relative_error is rejected as well.
    if (!(relative_error >= 0) || absolute_error < 0)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Bad error range", name);

    // With every object compared within both lists (compared once a day for
    // every trip's analysis), both lists are read where they lie: a lookup
    // would only check the number again. Both are of the same kinds, so
    // making one leaves the other as it is, also when the days are one.
    const qdb_object *list_here = nullptr;
    const qdb_object *list_there = nullptr;
    // The fast path is taken only when the whole compared range fits in both lists; otherwise
    // every object goes through qdb_get_object, which reports the first number out of range.
    if (count > 0 && first_here >= 0 && first_there >= 0 && count <= qdb_count_objects(handle, kinds) - first_here &&
        count <= qdb_count_objects(other, kinds) - first_there && object_list(handle, kinds) == 0 &&
        object_list(other, kinds) == 0) {
        list_here = handle->dy_objects.data();
        list_there = other->dy_objects.data();
    }
    // Objects are copied: the two days may be one, and a lookup may rebuild a list.
    auto object = [](Qdb_handle day, const qdb_object *list, int number, int mask, qdb_object *result) {
        if (list) {
            *result = list[number];
            return true;
        }
        const qdb_object *o = qdb_get_object(day, number, mask);
        if (o)
            *result = *o;
        return o != nullptr;
    };
    // Checks run pair by pair, with distances before kinds, so the first difference found decides
    // the result. The last pair has no following object and gets no distance check.
    for (int i = 0; i < count; ++i) {
        int a = first_here + i;
        int b = first_there + i;
        qdb_object here, there;
        if (!object(handle, list_here, a, kinds, &here) || !object(other, list_there, b, kinds, &there))
            return -qdb_error_number;
        if ((flags & QDB_COMPARE_DISTANCES) && i + 1 < count) {
            qdb_object next_here, next_there;
            if (!object(handle, list_here, a + 1, kinds, &next_here) ||
                !object(other, list_there, b + 1, kinds, &next_there))
                return -qdb_error_number;
            // For example, lengths 500 and 520 with relative_error 0.05 and absolute_error 10 give
            // a tolerance of 1020*0.05*0.5+10 = 35.5, so a difference of 20 passes.
            double length_here =
                static_cast<double>(qdb_object_position(handle, next_here)) - qdb_object_position(handle, here);
            double length_there =
                static_cast<double>(qdb_object_position(other, next_there)) - qdb_object_position(other, there);
            // Lengths, not signed stretches: stops whose distances go backwards
            // would otherwise give a negative tolerance, and a route would
            // differ from itself.
            double tolerance = (std::fabs(length_here) + std::fabs(length_there)) * relative_error * 0.5 + absolute_error;
            if (std::fabs(length_there - length_here) > tolerance)
                return QDB_COMPARE_DISTANCES;
        }
        if (flags & QDB_COMPARE_KINDS) {
            if (here.kind != there.kind)
                return QDB_COMPARE_KINDS;
            if (here.kind == QDB_MODULE) {
                const qdb_module &m1 = handle->dy_modules[static_cast<size_t>(here.rank)];
                const qdb_module &m2 = other->dy_modules[static_cast<size_t>(there.rank)];
                // Code, name and short-name checks run only when QDB_COMPARE_KINDS is also set,
                // and a difference in any of them returns QDB_COMPARE_CODES.
                if (((flags & QDB_COMPARE_CODES) && m1.stop_id != m2.stop_id) ||
                    ((flags & QDB_COMPARE_NAMES) && std::strcmp(m1.name, m2.name) != 0) ||
                    ((flags & QDB_COMPARE_SHORT_NAMES) && std::strcmp(m1.short_name, m2.short_name) != 0))
                    return QDB_COMPARE_CODES;
            } else if ((flags & QDB_COMPARE_CODES) &&
                       handle->dy_beacons[static_cast<size_t>(here.rank)].code !=
                           other->dy_beacons[static_cast<size_t>(there.rank)].code) {
                return QDB_COMPARE_CODES;
            }
        }
    }
    // Returns 0 when no selected check found a difference, including when count is 0 or less.
    return 0;
}
