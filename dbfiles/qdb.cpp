// The trip database in memory: creating and freeing a day, the handle check,
// the error buffers, every accessor and setter of days, modules, beacons,
// trips and stops, the loads from raw passenger counts, and ISO week dates.
#include "dbfiles/qdbInt.h"

#include "dbfiles/dbfilesSpare.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

thread_local char qdb_error_message[QDB_ERROR_MESSAGE_SIZE];
thread_local int qdb_error_number;

int qdb_fail(int number, const char *format, ...)
{
    // Formatted apart first: an argument may be qdb_error_message itself.
    char text[QDB_ERROR_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::memcpy(qdb_error_message, text, sizeof text);
    qdb_error_number = number;
    return number;
}

namespace {

// The spare record blocks (made with new std::byte[]) of every thread. Never
// destroyed: days may be closed until the program's very end.
Db_spare_blocks &record_spares()
{
    static auto *spares = new Db_spare_blocks([](void *block) { delete[] static_cast<std::byte *>(block); });
    return *spares;
}

// The bytes of one trip's records.
size_t trip_record_bytes(int nmh, int nbh)
{
    return (static_cast<size_t>(nmh) + 1) * sizeof(stopinfo) + static_cast<size_t>(nbh) * sizeof(beaconinfo);
}

// The trips' places in a day's block, one after the other, for making the
// trip list at once from them: the list's end then stays in a register
// while the trips are made, where emplace_back stores it after each trip
// (the trips' text bytes may alias it) and the next trip waits for it.
class TripPlaces {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = qdb_trip_place;
    using difference_type = std::ptrdiff_t;
    using pointer = const qdb_trip_place *;
    using reference = qdb_trip_place;

    TripPlaces(std::byte *block, size_t stop_count, size_t beacon_count, int16_t last, bool values_follow)
        : block_(block), stop_count_(stop_count), beacon_count_(beacon_count), last_(last),
          values_follow_(values_follow),
          stop_bytes_(stop_count * sizeof(stopinfo)), step_(stop_bytes_ + beacon_count * sizeof(beaconinfo))
    {
    }
    // The place trips later.
    TripPlaces at(size_t trips) const
    {
        TripPlaces later = *this;
        later.block_ += trips * step_;
        return later;
    }
    qdb_trip_place operator*() const
    {
        return {std::launder(reinterpret_cast<stopinfo *>(block_)), stop_count_,
                std::launder(reinterpret_cast<beaconinfo *>(block_ + stop_bytes_)), beacon_count_, last_,
                values_follow_};
    }
    TripPlaces &operator++()
    {
        block_ += step_;
        return *this;
    }
    difference_type operator-(const TripPlaces &other) const
    {
        return step_ == 0 ? 0 : (block_ - other.block_) / static_cast<difference_type>(step_);
    }
    bool operator==(const TripPlaces &other) const { return block_ == other.block_; }

private:
    std::byte *block_;
    size_t stop_count_, beacon_count_;
    int16_t last_;
    bool values_follow_;
    size_t stop_bytes_, step_;
};

// The day's trips, each made with its stop and beacon records in the day's
// one block, trip after trip, their records not set yet; each trip over the
// whole route, its values missing unless values_follow (then unset too).
// Throws std::bad_alloc.
void make_trips(day *d, size_t trips, int nmh, int nbh, bool values_follow)
{
    const size_t stops_per_trip = static_cast<size_t>(nmh) + 1;
    const size_t beacons_per_trip = static_cast<size_t>(nbh);
    static_assert(sizeof(stopinfo) % alignof(beaconinfo) == 0 && alignof(stopinfo) <= alignof(std::max_align_t));
    // Every trip's records start aligned for a stopinfo, whatever the beacon count.
    static_assert(sizeof(beaconinfo) % alignof(stopinfo) == 0);
    const size_t trip_bytes = trip_record_bytes(nmh, nbh);
    if (trips == 0)
        return;
    const TripPlaces first(d->dy_records.allocate(trip_bytes * trips), stops_per_trip, beacons_per_trip,
                           static_cast<int16_t>(nmh - 1), values_follow);
    d->dy_trips = decltype(d->dy_trips)(first, first.at(trips));
}

// What a closed day leaves for the next one of the same modules and beacons:
// its trip list with its trips made, their records' block and its smaller
// lists. A day taking them keeps the trips whose records lie where its own
// go (the trips' values set again unless a reading sets each), instead of
// the list and its trips being made, and destroyed, for every day.
struct DayParts {
    std::vector<qdb_trip, Db_spare_allocator<qdb_trip>> trips;
    qdb_day_records records;
    std::vector<qdb_module> modules;
    std::vector<qdb_beacon> beacons;
    std::vector<int32_t> trip_sort;
    int nmh = 0, nbh = 0;

    DayParts() = default;
    DayParts(DayParts &&other) noexcept { take(other); }
    DayParts &operator=(DayParts &&other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }
    void take(DayParts &other) noexcept
    {
        trips = std::move(other.trips);
        records.swap(other.records);
        modules = std::move(other.modules);
        beacons = std::move(other.beacons);
        trip_sort = std::move(other.trip_sort);
        nmh = other.nmh;
        nbh = other.nbh;
    }
};

// The parts of the days closed last, on any thread (a day is often made on
// one and closed on another): a few, the one kept last taken first.
struct KeptDayParts {
    static constexpr int kCount = 4;
    std::mutex lock;
    DayParts parts[kCount];
    int count = 0;
};

KeptDayParts &kept_day_parts()
{
    // Never destroyed: days may be closed until the program's very end.
    static auto *kept = new KeptDayParts;
    return *kept;
}

// Keeps the closing day's parts for the next day (the oldest kept ones go).
void keep_day_parts(day *d) noexcept
{
    DayParts parts;
    parts.trips = std::move(d->dy_trips);
    parts.records.swap(d->dy_records);
    parts.modules = std::move(d->dy_modules);
    parts.beacons = std::move(d->dy_beacons);
    parts.trip_sort = std::move(d->dy_trip_sort);
    parts.nmh = d->dy_nmh;
    parts.nbh = d->dy_nbh;
    DayParts oldest; // freed after the lock
    KeptDayParts &kept = kept_day_parts();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.count == KeptDayParts::kCount) {
        oldest = std::move(kept.parts[0]);
        for (int i = 1; i < kept.count; ++i)
            kept.parts[i - 1] = std::move(kept.parts[i]);
        --kept.count;
    }
    kept.parts[kept.count++] = std::move(parts);
}

// Kept parts for a day of nth trips over nmh modules and nbh beacons, into
// *out: those whose block holds the day's records and whose list has room for
// its trips; false when none do.
bool take_day_parts(size_t nth, int nmh, int nbh, DayParts *out) noexcept
{
    const size_t bytes = trip_record_bytes(nmh, nbh) * nth;
    KeptDayParts &kept = kept_day_parts();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (int i = kept.count - 1; i >= 0; --i) {
        DayParts &parts = kept.parts[i];
        if (parts.nmh != nmh || parts.nbh != nbh || parts.records.capacity() < bytes || parts.trips.capacity() < nth)
            continue;
        *out = std::move(parts);
        for (int j = i + 1; j < kept.count; ++j)
            kept.parts[j - 1] = std::move(kept.parts[j]);
        --kept.count;
        return true;
    }
    return false;
}

// make_trips with a closed day's parts (take_day_parts gave them for this
// day's size): its trips kept where they are, as many as the day has, the
// others made after them.
void make_trips_from(day *d, DayParts &parts, size_t trips, int nmh, int nbh, bool values_follow)
{
    d->dy_records.swap(parts.records);
    d->dy_trips = std::move(parts.trips);
    std::vector<qdb_trip, Db_spare_allocator<qdb_trip>> &list = d->dy_trips;
    const auto last = static_cast<int16_t>(nmh - 1);
    if (list.size() > trips)
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(trips), list.end());
    if (!values_follow)
        for (qdb_trip &trip : list) {
            trip.set_values_missing(last);
            trip.empty_texts();
        }
    const size_t kept = list.size();
    TripPlaces place =
        TripPlaces(d->dy_records.data(), static_cast<size_t>(nmh) + 1, static_cast<size_t>(nbh), last, values_follow)
            .at(kept);
    for (size_t t = kept; t < trips; ++t, ++place)
        list.emplace_back(*place);
}

} // namespace

void qdb_set_initial_records(day *d)
{
    if (d->dy_trips.empty())
        return;
    const qdb_trip &any = d->dy_trips.front();
    std::vector<stopinfo> first(any.stops.size() - 1);
    // The record after the last module stays zero until loads are computed.
    first.push_back(stopinfo{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Plain records: copied as bytes, which makes them (one copy of each
    // trip's records instead of one record at a time).
    static_assert(std::is_trivially_copyable_v<stopinfo> && std::is_trivially_copyable_v<beaconinfo>);
    for (qdb_trip &trip : d->dy_trips) {
        std::memcpy(static_cast<void *>(trip.stops.begin()), first.data(), first.size() * sizeof(stopinfo));
        std::fill(trip.beacons.begin(), trip.beacons.end(), beaconinfo{});
    }
}

void qdb_set_trip_values_missing(day *d)
{
    const auto last = static_cast<int16_t>(d->dy_nmh - 1);
    for (qdb_trip &trip : d->dy_trips) {
        trip.set_values_missing(last);
        trip.empty_texts();
    }
}

// ---- Record blocks -----------------------------------------------------------

std::byte *qdb_day_records::allocate(size_t bytes)
{
    release();
    size_t capacity = 0;
    if (void *spare = record_spares().take(bytes, &capacity)) {
        data_ = static_cast<std::byte *>(spare);
        capacity_ = capacity;
        return data_;
    }
    capacity = record_spares().capacity_for(bytes);
    data_ = new std::byte[capacity];
    capacity_ = capacity;
    return data_;
}

void qdb_day_records::release()
{
    if (data_)
        record_spares().keep(std::exchange(data_, nullptr), std::exchange(capacity_, 0));
}

// ---- Handle and lookups ----------------------------------------------------

bool qdb_refuse_handle(const char *caller, Qdb_handle handle)
{
    qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: invalid Qdb_handle: %p", caller, static_cast<const void *>(handle));
    return false;
}

qdb_module *qdb_get_module(Qdb_handle handle, int module)
{
    if (module < 0 || module >= handle->dy_nmh || static_cast<size_t>(module) >= handle->dy_modules.size()) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Module_number (%d), range is [0..%d]", "qdb_get_module", module,
                 handle->dy_nmh - 1);
        return nullptr;
    }
    return &handle->dy_modules[static_cast<size_t>(module)];
}

qdb_beacon *qdb_get_beacon(Qdb_handle handle, int beacon)
{
    if (beacon < 0 || beacon >= handle->dy_nbh || static_cast<size_t>(beacon) >= handle->dy_beacons.size()) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Beacon_number (%d), range is [0..%d]", "qdb_get_beacon", beacon,
                 handle->dy_nbh - 1);
        return nullptr;
    }
    return &handle->dy_beacons[static_cast<size_t>(beacon)];
}

bool qdb_find_trip(Qdb_handle handle, int trip, qdb_trip_ref *ref)
{
    day *d = handle;
    if (trip < 0 || trip >= d->dy_nth) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Trip_number (%d), range is [0..%d]", "qdb_get_trip", trip,
                 d->dy_nth - 1);
        return false;
    }
    int file_trip = trip;
    if (!d->dy_trip_sort.empty()) {
        if (static_cast<size_t>(trip) >= d->dy_trip_sort.size()) {
            qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: sort table too short for trip %d. Please report this error",
                     "qdb_get_trip", trip);
            return false;
        }
        file_trip = d->dy_trip_sort[static_cast<size_t>(trip)];
    }

    if (d->dy_kind == DY_VIRTUAL) {
        // A virtual route's trip is a trip of one member route's day.
        if (file_trip < 0 || static_cast<size_t>(file_trip) >= d->dy_mtrips.size()) {
            qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: virtual route has no trip pair %d. Please report this error",
                     "qdb_get_trip", file_trip);
            return false;
        }
        const qdb_member_trip &pair = d->dy_mtrips[static_cast<size_t>(file_trip)];
        if (pair.member < 0 || static_cast<size_t>(pair.member) >= d->dy_mdays.size() ||
            !d->dy_mdays[static_cast<size_t>(pair.member)].md_day) {
            qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: virtual route has no day for member %d. Please report this error",
                     "qdb_get_trip", pair.member);
            return false;
        }
        const qdb_member &member = d->dy_mdays[static_cast<size_t>(pair.member)];
        if (!qdb_get_trip(member.md_day, pair.trip, ref))
            return false;
        ref->member = &member;
        ref->offset = member.nml - member.offset;
        return true;
    }

    if (file_trip < 0 || static_cast<size_t>(file_trip) >= d->dy_trips.size()) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: sort table names trip %d of %d. Please report this error", "qdb_get_trip",
                 file_trip, d->dy_nth);
        return false;
    }
    ref->trip = &d->dy_trips[static_cast<size_t>(file_trip)];
    ref->owner = d;
    ref->member = nullptr;
    ref->offset = 0;
    return true;
}

stopinfo *qdb_get_stop_info(const char *accessor, Qdb_handle handle, int trip, int module)
{
    qdb_stop_range range;
    if (!qdb_get_stop_range(handle, trip, &range))
        return nullptr;
    if (module < range.first || module > range.last) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s (%s): bad Module_number (%d), range is [%d..%d]", "qdb_get_stop_info",
                 accessor, module, range.first, range.last);
        return nullptr;
    }
    if (module < range.low || module > range.high) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s (%s): module %d lies outside the trip's day. Please report this error",
                 "qdb_get_stop_info", accessor, module);
        return nullptr;
    }
    return range.base + (module - range.low);
}

// ---- Small helpers -----------------------------------------------------------

bool qdb_code_is_safe(const char *code)
{
    if (!code || !*code || std::strcmp(code, ".") == 0 || std::strcmp(code, "..") == 0)
        return false;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(code); *c; ++c)
        if (*c == '/' || *c == '\\' || *c < 0x20 || *c == 0x7f)
            return false;
    return true;
}

bool qdb_company_is_valid(const char *company_name)
{
    return company_name && *company_name && std::strlen(company_name) <= QDB_COMPANY_LENGTH;
}

bool qdb_id_is_valid(const char *id)
{
    return id && *id && std::strlen(id) <= QDB_ID_LENGTH && qdb_code_is_safe(qdb_strip_id(id));
}

const char *qdb_text_or_empty(const char *text)
{
    return text ? text : "";
}

std::string qdb_printable(const char *text)
{
    std::string shown;
    for (const char *c = qdb_text_or_empty(text); *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += *c;
        }
    }
    return shown;
}

void qdb_copy_text(char *target, size_t size, const char *text)
{
    size_t length = text ? strnlen(text, size - 1) : 0;
    if (length)
        std::memcpy(target, text, length);
    target[length] = '\0';
}

bool qdb_equals_ignoring_case(const char *a, const char *b)
{
    // ASCII only, whatever the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

const char *qdb_strip_id(const char *id)
{
    while (id[0] == '_' && id[1] != '\0')
        ++id;
    return id;
}

int qdb_set_file_order(day *d, double default_speed)
{
    d->dy_sort_module = -1;
    // Extrapolation divides by the speed: a speed that is not above 0 (NaN
    // included) is never stored.
    if (default_speed > 0)
        d->dy_default_speed = default_speed;
    qdb_drop_trip_caches(d);
    if (d->dy_nth <= 0) {
        d->dy_trip_sort.clear();
        return 0;
    }
    try {
        d->dy_trip_sort.resize(static_cast<size_t>(d->dy_nth));
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (3)", "qdb_sort_trips");
    }
    // Four numbers a store: a day's file order is made for every day loaded.
    int32_t *order = d->dy_trip_sort.data();
    const int32_t count = static_cast<int32_t>(d->dy_trip_sort.size());
    int32_t t = 0;
#if defined(__SSE2__)
    __m128i next = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    for (; count - t >= 4; t += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(order + t), next);
        next = _mm_add_epi32(next, four);
    }
#endif
    for (; t < count; ++t)
        order[t] = t;
    return 0;
}

void qdb_compute_loads(qdb_trip *trip, int nmh)
{
    stopinfo *stops = trip->stops.begin();
    const int count = static_cast<int>(trip->stops.size());
    int first = trip->first_stop;
    int last = trip->last_stop;
    bool counted = false;
    if (first >= 0 && last >= first && last < nmh && last + 1 < count)
        for (int s = first; s < last && !counted; ++s)
            counted = stops[s].NPAA > 0 || stops[s].NPBA > 0;
    qdb_set_loads(trip, counted);
}

void qdb_set_loads(qdb_trip *trip, bool counted)
{
    stopinfo *stops = trip->stops.begin();
    const int count = static_cast<int>(trip->stops.size());
    int first = trip->first_stop;
    int last = trip->last_stop;
    if (!counted) {
        for (int s = 0; s < count; ++s)
            stops[s].NPA = QDB_NO_VALUE;
        return;
    }
    // A load from the trip's first module to the one after its last; none
    // elsewhere. One pass over the records.
    for (int s = 0; s < first; ++s)
        stops[s].NPA = QDB_NO_VALUE;
    auto known = [](int16_t value) { return value == -1 ? 0 : static_cast<int32_t>(value); };
    int32_t load = known(trip->inherited) + known(stops[first].NPAA);
    stops[first].NPA = load;
    for (int s = first; s <= last; ++s) {
        load += known(stops[s].NPBA) - known(stops[s].NPAA);
        stops[s + 1].NPA = load;
    }
    for (int s = last + 2; s < count; ++s)
        stops[s].NPA = QDB_NO_VALUE;
}

// ---- Creating and freeing ----------------------------------------------------

Qdb_handle qdb_new(const char *basedir, const char *company_name, const char *line_id, const char *route_id, int date,
                   int nth, int nmh, int nbh)
{
    return qdb_new_day(basedir, company_name, line_id, route_id, date, nth, nmh, nbh, true);
}

Qdb_handle qdb_new_day(const char *basedir, const char *company_name, const char *line_id, const char *route_id,
                       int date, int nth, int nmh, int nbh, bool set_records)
{
    const char *name = "qdb_new";
    bool counts_ok = ((nth >= 1 && date >= 0) || (nth == -1 && date == -1)) && nth <= QDB_MAX_COUNT && nmh >= 2 &&
                     nmh <= QDB_MAX_COUNT && nbh >= 0 && nbh <= QDB_MAX_COUNT;
    // A loading (set_records false) hands over the codes it has read, each
    // checked as qdb_id_is_valid checks them.
    const bool codes_ok = !set_records || (qdb_id_is_valid(line_id) && qdb_id_is_valid(route_id));
    if (!qdb_company_is_valid(company_name) || !codes_ok || !counts_ok) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                 "%s: bad arguments (Company_name=\"%s\", Line_ID=\"%s\", Route_ID=\"%s\", Date=%08d, Nth=%d, Nmh=%d, "
                 "Nbh=%d)",
                 name, qdb_printable(company_name).c_str(), qdb_printable(line_id).c_str(),
                 qdb_printable(route_id).c_str(), date, nth, nmh, nbh);
        return nullptr;
    }

    day *d = new (std::nothrow) day;
    if (!d) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate struct day", name);
        return nullptr;
    }
    qdb_copy_text(d->dy_company, sizeof d->dy_company, company_name);
    qdb_copy_text(d->dy_line, sizeof d->dy_line, qdb_strip_id(line_id));
    qdb_copy_text(d->dy_route, sizeof d->dy_route, qdb_strip_id(route_id));
    d->dy_date = date;
    d->dy_nth = nth;
    d->dy_nmh = nmh;
    d->dy_nbh = nbh;
    try {
        d->dy_basedir = basedir && *basedir ? basedir : ".";
    } catch (const std::bad_alloc &) {
        delete d;
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate struct day", name);
        return nullptr;
    }

    // A closed day's parts when one fits (its lists emptied first: made as new).
    DayParts parts;
    const bool reused = nth > 0 && take_day_parts(static_cast<size_t>(nth), nmh, nbh, &parts);
    try {
        if (reused) {
            d->dy_modules = std::move(parts.modules);
            d->dy_beacons = std::move(parts.beacons);
            d->dy_trip_sort = std::move(parts.trip_sort);
            d->dy_modules.clear();
            d->dy_beacons.clear();
            d->dy_trip_sort.clear();
        }
        d->dy_modules.resize(static_cast<size_t>(nmh));
        d->dy_beacons.resize(static_cast<size_t>(nbh));
    } catch (const std::bad_alloc &) {
        delete d;
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate modules, beacons, trips, or trip_sort table", name);
        return nullptr;
    }
    try {
        if (reused)
            make_trips_from(d, parts, static_cast<size_t>(nth), nmh, nbh, !set_records);
        else
            make_trips(d, nth > 0 ? static_cast<size_t>(nth) : 0, nmh, nbh, !set_records);
        if (set_records)
            qdb_set_initial_records(d);
    } catch (const std::bad_alloc &) {
        delete d;
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate struct stopinfo or struct beaconinfo", name);
        return nullptr;
    }

    d->dy_kind = nth == -1 ? DY_VIRTUAL : DY_NORMAL;
    if (qdb_set_file_order(d, 1.0) != 0) {
        delete d;
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate modules, beacons, trips, or trip_sort table", name);
        return nullptr;
    }
    d->magic = QDB_MAGIC;
    return d;
}

int qdb_close(Qdb_handle handle)
{
    if (!qdb_verify_handle("qdb_close", handle))
        return qdb_error_number;
    qdb_close_member_days(handle);
    if (handle->dy_db)
        db_close(handle->dy_db);
    handle->dy_db = nullptr;
    handle->magic = QDB_MAGIC_FREED;
    if (handle->dy_kind == DY_NORMAL && !handle->dy_trips.empty())
        keep_day_parts(handle);
    delete handle;
    return 0;
}

// ---- Day accessors -----------------------------------------------------------

const char *qdb_company_name(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_company : nullptr;
}

const char *qdb_line_ID(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_line : nullptr;
}

const char *qdb_route_ID(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_route : nullptr;
}

int qdb_date(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_date : -qdb_error_number;
}

int qdb_nth(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_nth : -qdb_error_number;
}

int qdb_nmh(Qdb_handle handle)
{
    return qdb_verify_handle(__func__, handle) ? handle->dy_nmh : -qdb_error_number;
}

// ---- Module and beacon accessors ---------------------------------------------

namespace {

qdb_module *checked_module(const char *caller, Qdb_handle handle, int module)
{
    return qdb_verify_handle(caller, handle) ? qdb_get_module(handle, module) : nullptr;
}

template <typename Field>
int module_int(const char *caller, Qdb_handle handle, int module, Field qdb_module::*field)
{
    qdb_module *m = checked_module(caller, handle, module);
    return m ? static_cast<int>(m->*field) : -qdb_error_number;
}

float module_float(const char *caller, Qdb_handle handle, int module, float qdb_module::*field)
{
    qdb_module *m = checked_module(caller, handle, module);
    return m ? m->*field : static_cast<float>(-qdb_error_number);
}

double module_degrees(const char *caller, Qdb_handle handle, int module, int32_t qdb_module::*field)
{
    qdb_module *m = checked_module(caller, handle, module);
    return m ? m->*field / 60000.0 : static_cast<double>(-qdb_error_number);
}

} // namespace

int qdb_module_company_code(Qdb_handle handle, int module)
{
    return module_int(__func__, handle, module, &qdb_module::stop_id);
}

int qdb_module_distance(Qdb_handle handle, int module)
{
    return module_int(__func__, handle, module, &qdb_module::distance);
}

double qdb_module_EW(Qdb_handle handle, int module)
{
    return module_degrees(__func__, handle, module, &qdb_module::EW);
}

double qdb_module_NS(Qdb_handle handle, int module)
{
    return module_degrees(__func__, handle, module, &qdb_module::NS);
}

float qdb_module_X(Qdb_handle handle, int module)
{
    return module_float(__func__, handle, module, &qdb_module::geo_x);
}

float qdb_module_Y(Qdb_handle handle, int module)
{
    return module_float(__func__, handle, module, &qdb_module::geo_y);
}

float qdb_module_radius(Qdb_handle handle, int module)
{
    return module_float(__func__, handle, module, &qdb_module::geo_radius);
}

const char *qdb_module_name(Qdb_handle handle, int module)
{
    qdb_module *m = checked_module(__func__, handle, module);
    return m ? m->name : nullptr;
}

const char *qdb_module_short_name(Qdb_handle handle, int module)
{
    qdb_module *m = checked_module(__func__, handle, module);
    return m ? m->short_name : nullptr;
}

int qdb_beacon_code(Qdb_handle handle, int beacon)
{
    if (!qdb_verify_handle(__func__, handle))
        return -qdb_error_number;
    qdb_beacon *b = qdb_get_beacon(handle, beacon);
    return b ? b->code : -qdb_error_number;
}

// ---- Trip accessors ------------------------------------------------------------

namespace {

qdb_trip *checked_trip(const char *caller, Qdb_handle handle, int trip, qdb_trip_ref *ref)
{
    return qdb_verify_trip(caller, handle, trip, ref) ? ref->trip : nullptr;
}

template <typename Field>
int trip_int(const char *caller, Qdb_handle handle, int trip, Field qdb_trip::*field)
{
    qdb_trip_ref ref;
    qdb_trip *t = checked_trip(caller, handle, trip, &ref);
    return t ? static_cast<int>(t->*field) : -qdb_error_number;
}

bool flag_ok(const char *caller, int which_flag)
{
    if (which_flag >= 0 && which_flag < QDB_TRIP_FLAG_COUNT)
        return true;
    qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Which_flag (%d), valid range is 0..%d", caller, which_flag,
             QDB_TRIP_FLAG_COUNT - 1);
    return false;
}

} // namespace

int qdb_trip_company_code(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::trip_id);
}

int qdb_trip_shift(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::shift);
}

int qdb_trip_driver_id(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::driver_id);
}

int qdb_trip_vehicle_id(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::vehicle_id);
}

int qdb_trip_observed_shift(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::observed_shift);
}

int qdb_trip_vehicle_max_load(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::vehicle_max_load);
}

int qdb_trip_source_begin_odo(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::begin_odometer_value);
}

int qdb_trip_source_end_odo(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::end_odometer_value);
}

int qdb_trip_source_begin_time(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::begin_time);
}

int qdb_trip_source_end_time(Qdb_handle handle, int trip)
{
    return trip_int(__func__, handle, trip, &qdb_trip::end_time);
}

const char *qdb_trip_source_filename(Qdb_handle handle, int trip)
{
    qdb_trip_ref ref;
    qdb_trip *t = checked_trip(__func__, handle, trip, &ref);
    if (!t)
        return nullptr;
    qdb_read_deferred(ref.owner);
    return t->trip_source_filename;
}

int qdb_trip_nml(Qdb_handle handle, int trip)
{
    qdb_trip_ref ref;
    return checked_trip(__func__, handle, trip, &ref) ? qdb_ref_first_module(ref) : -qdb_error_number;
}

int qdb_trip_nmh(Qdb_handle handle, int trip)
{
    qdb_trip_ref ref;
    return checked_trip(__func__, handle, trip, &ref) ? qdb_ref_last_module(ref) : -qdb_error_number;
}

namespace {

// qdb_trip_flag of any day and arguments, with the messages. Out of line, so
// that the usual case sets up nothing of it.
[[gnu::noinline]] int checked_trip_flag(Qdb_handle handle, int trip, int which_flag)
{
    const char *name = "qdb_trip_flag";
    qdb_trip_ref ref;
    qdb_trip *t = checked_trip(name, handle, trip, &ref);
    if (!t || !flag_ok(name, which_flag))
        return -qdb_error_number;
    return t->flags[which_flag];
}

} // namespace

int qdb_trip_flag(Qdb_handle handle, int trip, int which_flag)
{
    if (which_flag >= 0 && which_flag < QDB_TRIP_FLAG_COUNT && qdb_is_live(handle))
        if (const qdb_trip *own = qdb_own_trip(handle, trip))
            return own->flags[which_flag];
    return checked_trip_flag(handle, trip, which_flag);
}

const char *qdb_trip_flag_comment(Qdb_handle handle, int trip, int which_flag)
{
    thread_local char comment[QDB_FLAG_COMMENT_LENGTH + 1];
    qdb_trip_ref ref;
    qdb_trip *t = checked_trip(__func__, handle, trip, &ref);
    if (!t || !flag_ok(__func__, which_flag))
        return nullptr;
    qdb_read_deferred(ref.owner);
    qdb_copy_text(comment, sizeof comment, t->trip_flag_comments[which_flag]);
    return comment;
}

// ---- Stop accessors --------------------------------------------------------------

namespace {

template <typename Field>
int stop_int(const char *caller, Qdb_handle handle, int trip, int module, Field stopinfo::*field)
{
    if (!qdb_verify_handle(caller, handle))
        return -qdb_error_number;
    stopinfo *stop = qdb_get_stop_info(caller, handle, trip, module);
    return stop ? static_cast<int>(stop->*field) : -qdb_error_number;
}

} // namespace

int qdb_stop_mat(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::MAT);
}

int qdb_stop_mlt(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::MLT);
}

int qdb_stop_maa(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::MAA);
}

int qdb_stop_mla(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::MLA);
}

int qdb_stop_tsa(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::TSA);
}

int qdb_stop_tdsa(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::TDSA);
}

int qdb_stop_tcsa(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::TCSA);
}

int qdb_stop_tdma(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::TDMA);
}

int qdb_stop_tcma(Qdb_handle handle, int trip, int module)
{
    return stop_int(__func__, handle, trip, module, &stopinfo::TCMA);
}

namespace {

// qdb_trip_stops of any day and arguments, with the messages; out of line.
[[gnu::noinline]] int checked_trip_stops(Qdb_handle handle, int trip, qdb_stop_span *stops)
{
    const char *name = "qdb_trip_stops";
    qdb_trip_ref ref;
    if (!qdb_verify_trip(name, handle, trip, stops, "stops", &ref))
        return qdb_error_number;
    qdb_stop_range range;
    qdb_stop_range_of(ref, &range);
    if (range.first <= range.last && (range.low != range.first || range.high != range.last))
        return qdb_fail(QDB_ERROR_BAD_HANDLE,
                        "%s: modules %d..%d of trip %d lie outside the trip's day. Please report this error", name,
                        range.first, range.last, trip);
    stops->records = range.first <= range.last ? range.base : nullptr;
    stops->first = range.first;
    stops->last = range.last;
    static_assert(sizeof stops->flags == sizeof ref.trip->flags);
    std::memcpy(stops->flags, ref.trip->flags, sizeof stops->flags);
    return 0;
}

// Calls found with the record of a normal day's own trip at file position
// file_trip and gives its answer; false past the day's records. The place is
// compared with the records' end, rather than their number divided out of
// their extent on every call. (Below 2^32 records, the place cannot overflow.)
template <typename Found>
inline bool with_own_trip_at(const qdb_trip *trips, const char *trips_end, uint32_t file_trip, const Found &found)
{
    const size_t offset = size_t{file_trip} * sizeof(qdb_trip);
    return offset < static_cast<size_t>(trips_end - reinterpret_cast<const char *>(trips)) &&
           found(trips[file_trip]);
}

// Where a normal day's trip records end.
inline const char *own_trips_end(const day *d)
{
    return reinterpret_cast<const char *>(std::to_address(d->dy_trips.end()));
}

// Hands out a trip's records as qdb_trip_stops does when its stop range lies
// within them; false (and nothing written) otherwise.
inline bool hand_out_own(const qdb_trip &own, qdb_stop_span &span)
{
    const int first = own.first_stop;
    const int last = own.last_stop;
    // 0 <= first <= last < the records: first above last as unsigned numbers
    // where first is negative, last beyond the records where it is negative.
    if (!(static_cast<unsigned>(first) <= static_cast<unsigned>(last) &&
          static_cast<size_t>(last) < own.stops.size()))
        return false;
    span.records = own.stops.begin() + first;
    span.first = first;
    span.last = last;
    static_assert(sizeof span.flags == sizeof own.flags);
    std::memcpy(span.flags, own.flags, sizeof span.flags);
    return true;
}

} // namespace

int qdb_trip_stops(Qdb_handle handle, int trip, qdb_stop_span *stops)
{
    // The usual case, a normal day's own trip over its own records: what the
    // checked way gives, without a step that cannot fail. One comparison
    // each: the trip number, the sort table's entry and the record's place.
    if (stops && qdb_is_live(handle) && handle->dy_kind == DY_NORMAL &&
        static_cast<unsigned>(trip) < static_cast<unsigned>(std::max(handle->dy_nth, 0))) {
        const day *d = handle;
        const size_t sorted = d->dy_trip_sort.size();
        // A negative entry, or none, reads as far past the records.
        uint32_t file_trip = static_cast<uint32_t>(trip);
        if (sorted != 0)
            file_trip = static_cast<size_t>(trip) < sorted ? static_cast<uint32_t>(d->dy_trip_sort[file_trip])
                                                           : UINT32_MAX;
        if (with_own_trip_at(d->dy_trips.data(), own_trips_end(d), file_trip,
                             [stops](const qdb_trip &own) { return hand_out_own(own, *stops); }))
            return 0;
    }
    return checked_trip_stops(handle, trip, stops);
}

void qdb_day_trip_stops(Qdb_handle handle, int count, qdb_stop_span *stops, uint8_t *handed)
{
    if (count <= 0 || !handed)
        return;
    if (!stops || !qdb_is_live(handle) || handle->dy_kind != DY_NORMAL) {
        for (int trip = 0; trip < count; ++trip)
            handed[trip] = qdb_trip_stops(handle, trip, stops ? &stops[trip] : nullptr) == 0;
        return;
    }
    // The usual case of qdb_trip_stops, with what it reads of the day read
    // once: a normal day's own trip over its own records.
    const day *d = handle;
    const size_t nth = static_cast<size_t>(std::max(d->dy_nth, 0));
    const int32_t *sort = d->dy_trip_sort.data();
    const size_t sorted = d->dy_trip_sort.size();
    const qdb_trip *trips = d->dy_trips.data();
    const char *trips_end = own_trips_end(d);
    // A trip the usual way cannot hand out is left to the checked way after
    // the loop, in the same order: no call in the loop, so that what it keeps
    // stays in registers.
    bool unhanded = false;
    const auto hand_out = [&](size_t trip, uint32_t file_trip) {
        qdb_stop_span &span = stops[trip];
        const auto found = [&span](const qdb_trip &own) { return hand_out_own(own, span); };
        const bool own = with_own_trip_at(trips, trips_end, file_trip, found);
        handed[trip] = own;
        unhanded |= !own;
    };
    // The trips the day has, each through the sort table or without one;
    // those past them are refused as qdb_trip_stops refuses them.
    const size_t own_trips = std::min(nth, static_cast<size_t>(count));
    size_t trip = 0;
    if (sorted == 0) {
        for (; trip < own_trips; ++trip)
            hand_out(trip, static_cast<uint32_t>(trip));
    } else {
        // A negative entry reads as far past the records.
        const size_t through_sort = std::min(own_trips, sorted);
        for (; trip < through_sort; ++trip)
            hand_out(trip, static_cast<uint32_t>(sort[trip]));
    }
    if (unhanded)
        for (size_t left = 0; left < trip; ++left)
            if (!handed[left])
                handed[left] = checked_trip_stops(handle, static_cast<int>(left), &stops[left]) == 0;
    for (; trip < static_cast<size_t>(count); ++trip)
        handed[trip] = checked_trip_stops(handle, static_cast<int>(trip), &stops[trip]) == 0;
}

void qdb_prefetch_trip(Qdb_handle handle, int trip)
{
    if (!qdb_is_live(handle))
        return;
    if (const qdb_trip *own = qdb_own_trip(handle, trip)) {
        // The flags, the stop range and the records' place and count lie
        // at the record's start, in one or two lines.
        __builtin_prefetch(own);
        __builtin_prefetch(reinterpret_cast<const char *>(&own->stops) + 2 * sizeof(void *) - 1);
    }
}

int qdb_beacon_mpma(Qdb_handle handle, int trip, int beacon)
{
    qdb_trip_ref ref;
    qdb_trip *t = checked_trip(__func__, handle, trip, &ref);
    if (!t)
        return -qdb_error_number;
    if (beacon < 0 || beacon >= handle->dy_nbh)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Beacon_number (%d), range is [0..%d]", "qdb_get_beacon_info",
                         beacon, handle->dy_nbh - 1);
    return beacon < qdb_ref_beacon_count(ref) ? t->beacons[static_cast<size_t>(beacon)].MPMA : QDB_NO_VALUE;
}

int qdb_trip_beacons(Qdb_handle handle, int trip, qdb_beacon_span *beacons)
{
    qdb_trip_ref ref;
    if (!qdb_verify_trip(__func__, handle, trip, beacons, "beacons", &ref))
        return qdb_error_number;
    beacons->beacons = std::max(handle->dy_nbh, 0);
    beacons->count = std::min(qdb_ref_beacon_count(ref), beacons->beacons);
    beacons->records = beacons->count > 0 ? ref.trip->beacons.begin() : nullptr;
    return 0;
}

// ---- Setters ---------------------------------------------------------------------

namespace {

// Sets a flag and, unless comment is null, its comment.
int set_flag(const char *caller, Qdb_handle handle, int trip, int which_flag, int value, const char *comment)
{
    if (!qdb_verify_handle(caller, handle))
        return qdb_error_number;
    if (value != 0 && value != 1)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad value for Boolean(%d), allowed range is 0..1.",
                        "qdb_check_boolean", value);
    qdb_trip_ref ref;
    if (!qdb_get_trip(handle, trip, &ref))
        return qdb_error_number;
    if (!flag_ok(caller, which_flag))
        return qdb_error_number;
    ref.trip->flags[which_flag] = static_cast<uint8_t>(value);
    ref.owner->dy_trips_changed = true;
    // Balanced counts exist only for counted trips; the cache may hold this trip's.
    qdb_drop_trip_caches(handle);
    if (ref.owner && ref.owner != handle)
        qdb_drop_trip_caches(ref.owner);
    if (comment) {
        // The other comments read first, so that they cannot overwrite this one.
        qdb_read_deferred(ref.owner);
        char copy[QDB_FLAG_COMMENT_LENGTH + 1];
        qdb_copy_text(copy, sizeof copy, comment);
        std::memcpy(ref.trip->trip_flag_comments[which_flag], copy, sizeof copy);
    }
    return 0;
}

} // namespace

int qdb_set_commented_trip_flag(Qdb_handle handle, int trip, int which_flag, int value, const char *comment)
{
    return set_flag(__func__, handle, trip, which_flag, value, qdb_text_or_empty(comment));
}

int qdb_set_trip_flag(Qdb_handle handle, int trip, int which_flag, int value)
{
    return set_flag(__func__, handle, trip, which_flag, value, nullptr);
}

int qdb_define_module(Qdb_handle handle, int module, int company_code, const char *name, const char *short_name,
                      int position)
{
    qdb_module *m = checked_module(__func__, handle, module);
    if (!m)
        return qdb_error_number;
    if (position < 0 || position >= QDB_MAX_POSITION)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Position (%d) specified for module %d", __func__, position,
                        module);
    m->stop_id = company_code;
    m->distance = position;
    qdb_copy_text(m->name, sizeof m->name, name);
    qdb_copy_text(m->short_name, sizeof m->short_name, short_name);
    handle->dy_objects.clear();
    handle->dy_object_kinds = 0;
    return 0;
}

int qdb_define_module_location(Qdb_handle handle, int module, double ns, double ew, float x, float y, float radius)
{
    qdb_module *m = checked_module(__func__, handle, module);
    if (!m)
        return qdb_error_number;
    // Degrees x 60000 must fit 32 bits; beyond that (or NaN) the conversion
    // would be undefined.
    double ns_stored = std::trunc(ns * 60000.0);
    double ew_stored = std::trunc(ew * 60000.0);
    auto fits = [](double v) { return v >= -2147483648.0 && v <= 2147483647.0; };
    if (!fits(ns_stored) || !fits(ew_stored))
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad coordinates (NS=%f, EW=%f) for module %d", __func__, ns, ew,
                        module);
    m->NS = static_cast<int32_t>(ns_stored);
    m->EW = static_cast<int32_t>(ew_stored);
    m->geo_x = x;
    m->geo_y = y;
    m->geo_radius = radius;
    return 0;
}

// ---- Week dates ----------------------------------------------------------------------
// Day numbers count from 1 January 1970 in the Gregorian calendar (every fourth
// year a leap year, but a century year only when divisible by 400). 64-bit
// throughout, so that no input can overflow.

namespace {

constexpr int64_t floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr int64_t floor_mod(int64_t a, int64_t b)
{
    return a - floor_div(a, b) * b;
}

constexpr int64_t kDaysIn400Years = 146097;
// Day number of 1 March of year 0, the start of the 400-year cycle below.
constexpr int64_t kMarchOfYear0 = -719468;

constexpr int64_t day_number(int64_t year, int64_t month, int64_t mday)
{
    // A month outside 1..12 moves into the neighbouring years.
    year += floor_div(month - 1, 12);
    month = floor_mod(month - 1, 12) + 1;
    // Years counted from March, so that the leap day ends the year.
    if (month <= 2)
        --year;
    int64_t era = floor_div(year, 400);
    int64_t year_of_era = year - era * 400;                                // 0 .. 399
    int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + mday - 1; // from 1 March
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * kDaysIn400Years + day_of_era + kMarchOfYear0;
}

struct calendar_date {
    int64_t year, month, mday;
};

calendar_date from_day_number(int64_t n)
{
    n -= kMarchOfYear0;
    int64_t era = floor_div(n, kDaysIn400Years);
    int64_t day_of_era = n - era * kDaysIn400Years; // 0 .. 146096
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / (kDaysIn400Years - 1)) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100); // from 1 March
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t mday = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    return {era * 400 + year_of_era + (month <= 2 ? 1 : 0), month, mday};
}

// 0 Monday .. 6 Sunday; 16 June 2008 was a Monday.
int64_t weekday(int64_t n)
{
    constexpr int64_t monday = day_number(2008, 6, 16);
    return floor_mod(n - monday, 7);
}

} // namespace

void qdb_date_to_week(int date, int *iso_year, int *iso_week, int *day_of_week)
{
    int64_t n = day_number(date / 10000, (date / 100) % 100, date % 100);
    int64_t wd = weekday(n);
    // The weekday alone (a collection asks for it every day) needs no year.
    if (!iso_year && !iso_week) {
        if (day_of_week)
            *day_of_week = static_cast<int>(wd);
        return;
    }
    // The ISO year is the year of the week's Thursday.
    int64_t thursday = n - wd + 3;
    int64_t year = from_day_number(thursday).year;
    if (iso_year)
        *iso_year = static_cast<int>(year);
    if (iso_week)
        *iso_week = static_cast<int>((thursday - day_number(year, 1, 1)) / 7 + 1);
    if (day_of_week)
        *day_of_week = static_cast<int>(wd);
}

int qdb_week_to_date(int iso_year, int iso_week, int day_of_week)
{
    // 4 January always lies in week 1.
    int64_t january4 = day_number(iso_year, 1, 4);
    int64_t n = january4 - weekday(january4) + 7 * (static_cast<int64_t>(iso_week) - 1) + day_of_week;
    calendar_date c = from_day_number(n);
    return static_cast<int>(c.year * 10000 + c.month * 100 + c.mday);
}
