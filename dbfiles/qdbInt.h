// Internals of the trip database, shared by its units: the records of a day
// and the lookups every accessor goes through. Not for callers: the contract
// is qdb.h. Later units (sorting and extrapolation, virtual routes, the object
// list) keep their state in struct day as well.
#pragma once

#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesSpare.h"
#include "dbfiles/qdb.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t QDB_MAGIC = 0xdfa23991;
constexpr uint32_t QDB_MAGIC_FREED = 0xffffffff;
// Positions are stored in 24 bits.
constexpr int QDB_MAX_POSITION = 0x800000;
constexpr int QDB_FILENAME_SIZE = 10000;
// Longest base directory that qdb_filename accepts: the name after it takes
// at most 32 characters of QDB_FILENAME_SIZE.
constexpr int QDB_MAX_BASEDIR_LENGTH = 9967;
// An undefined float of a module, bits 0xffc00000.
constexpr float QDB_NAN = std::bit_cast<float>(0xffc00000u);

// A module: one stop of the route.
struct qdb_module {
    int32_t stop_id = QDB_NO_VALUE;
    int32_t distance = QDB_NO_VALUE; // metres from the start of the route
    char name[QDB_MODULE_NAME_LENGTH + 1] = {};
    char short_name[QDB_MODULE_SHORT_NAME_LENGTH + 1] = {};
    int32_t EW = 0;        // longitude, degrees x 60000
    int32_t NS = 0;        // latitude, degrees x 60000
    float geo_x = QDB_NAN; // NaN until defined
    float geo_y = QDB_NAN;
    float geo_radius = QDB_NAN;
};

// A beacon: a detection point along the route.
struct qdb_beacon {
    int32_t code = QDB_NO_VALUE;
    int32_t distance = QDB_NO_VALUE; // metres from the start of the route
};

// A trip's records of one kind: a stretch of the block that holds both kinds
// of a trip of a day (qdb_new makes one block per trip, not one per kind), or
// a block of its own for a trip made on its own.
template <typename Record>
class qdb_records {
public:
    qdb_records() = default;
    // count records from records on, in a block that another owns.
    qdb_records(Record *records, size_t count) noexcept : records_(records), count_(static_cast<uint32_t>(count)) {}
    qdb_records(const qdb_records &) = delete;
    qdb_records &operator=(const qdb_records &) = delete;
    qdb_records(qdb_records &&other) noexcept { *this = std::move(other); }
    qdb_records &operator=(qdb_records &&other) noexcept
    {
        if (this != &other) {
            free_own();
            records_ = std::exchange(other.records_, nullptr);
            count_ = std::exchange(other.count_, 0);
            own_ = std::exchange(other.own_, false);
        }
        return *this;
    }
    ~qdb_records() { free_own(); }

    size_t size() const { return count_; }
    Record &operator[](size_t index) { return records_[index]; }
    const Record &operator[](size_t index) const { return records_[index]; }
    Record *begin() { return records_; }
    Record *end() { return records_ + count_; }
    const Record *begin() const { return records_; }
    const Record *end() const { return records_ + count_; }

    // New values: in place when the count stays, else in a block of its own.
    // Throws std::bad_alloc.
    qdb_records &operator=(std::initializer_list<Record> values)
    {
        if (values.size() != count_) {
            resize(values.size());
        }
        std::copy(values.begin(), values.end(), records_);
        return *this;
    }

    // A block of count default records of its own. Throws std::bad_alloc.
    void resize(size_t count)
    {
        if (count > UINT32_MAX)
            throw std::bad_alloc();
        Record *block = new Record[count]();
        free_own();
        records_ = block;
        count_ = static_cast<uint32_t>(count);
        own_ = true;
    }

private:
    void free_own() noexcept
    {
        if (own_)
            delete[] records_;
        own_ = false;
    }

    // Where the records are first: what a reader of a trip's records reads.
    // 16 bytes: a day holds two for each of its trips.
    Record *records_ = nullptr;
    uint32_t count_ = 0;
    bool own_ = false; // records_ is a block of its own (new[])
};

// The stop and beacon records of all trips of a day, in one block. A freed
// block is kept as a spare for the next day made on any thread (a few,
// bounded): a block of a day's size given back to the system would have its
// pages faulted in again for every day, which costs far more than the
// records' reading.
class qdb_day_records {
public:
    qdb_day_records() = default;
    qdb_day_records(const qdb_day_records &) = delete;
    qdb_day_records &operator=(const qdb_day_records &) = delete;
    ~qdb_day_records() { release(); }

    // At least bytes, aligned for any record, contents unspecified: the
    // spare freed last that is large enough, when there is one. Throws
    // std::bad_alloc.
    std::byte *allocate(size_t bytes);
    // The block back to the spares (or freed).
    void release();
    std::byte *data() const { return data_; }
    size_t capacity() const { return capacity_; }
    void swap(qdb_day_records &other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
    }

private:
    std::byte *data_ = nullptr;
    size_t capacity_ = 0;
};

// Where a trip's records lie in a block that another owns (a day's), and the
// trip's last module. values_follow: every value of the trip is set next by
// a reading that sets each one (see qdb_new_day), its texts too or left in
// the file until asked (qdb_read_deferred): the trip is then made with its
// records' places only.
struct qdb_trip_place {
    stopinfo *stops;
    size_t stop_count;
    beaconinfo *beacons;
    size_t beacon_count;
    int16_t last;
    bool values_follow;
};

struct qdb_trip {
    // Provided, so that making a trip sets each member once instead of
    // clearing the whole record first. A new trip's texts are empty: only
    // their first bytes are cleared, since nothing reads a text beyond its
    // NUL (a loaded day copies its texts in up to theirs); clearing all 153
    // bytes of them was a third of making a day's trips.
    qdb_trip() noexcept : qdb_trip(nullptr, 0, nullptr, 0, 0) {}
    // A trip whose records lie in a block that another owns (a day's, see
    // qdb_new): made with them, instead of made without and given them next.
    qdb_trip(stopinfo *stop_records, size_t stop_count, beaconinfo *beacon_records, size_t beacon_count,
             int16_t last) noexcept
        : stops(stop_records, stop_count), beacons(beacon_records, beacon_count)
    {
        set_values_missing(last);
        empty_texts();
    }
    explicit qdb_trip(const qdb_trip_place &place) noexcept
        : stops(place.stops, place.stop_count), beacons(place.beacons, place.beacon_count)
    {
        if (!place.values_follow) {
            set_values_missing(place.last);
            empty_texts();
        }
    }

    // Every value as a new trip's: missing, no flag set, over the modules
    // from 0 to last.
    void set_values_missing(int16_t last) noexcept
    {
        for (auto &flag : flags)
            flag = 0;
        first_stop = 0;
        last_stop = last;
        trip_id = shift = driver_id = vehicle_id = observed_shift = QDB_NO_VALUE;
        vehicle_seats = vehicle_stands = vehicle_max_load = -1;
        inherited = bequeathed = -1;
        begin_odometer_value = end_odometer_value = begin_time = end_time = QDB_NO_VALUE;
    }

    // What a walk over a day's trips reads of each first, together in one
    // cache line (mostly): the trips are read in sorted order, not in the
    // order they lie in, so that every other line read is one more wait.
    // The values, set by the constructor (see set_values_missing) unless a
    // reading that sets each follows.
    uint8_t flags[QDB_TRIP_FLAG_COUNT]; // 0 or 1, by Which_flag
    int16_t first_stop; // 0 <= first_stop <= last_stop < nmh
    int16_t last_stop;
    // nmh + 1 records: the last one holds the load after the last stop.
    // For a trip of a day made by qdb_new both lie in the day's dy_records.
    qdb_records<stopinfo> stops;
    int32_t trip_id;
    int32_t shift;
    int32_t driver_id;
    int32_t vehicle_id;
    int32_t observed_shift;
    int16_t vehicle_seats;
    int16_t vehicle_stands;
    int16_t vehicle_max_load;
    int16_t inherited;  // passengers on board before the first stop
    int16_t bequeathed; // passengers left on board after the last stop
    qdb_records<beaconinfo> beacons; // nbh records
    int32_t begin_odometer_value;
    int32_t end_odometer_value;
    int32_t begin_time;
    int32_t end_time;
    // The texts, seldom read, last.
    // NUL-terminated; the bytes after the NUL are never read.
    char trip_flag_comments[QDB_TRIP_FLAG_COUNT][QDB_FLAG_COMMENT_LENGTH + 1]; // emptied by the constructor
    char trip_source_filename[QDB_TRIP_SOURCE_FILENAME_LENGTH + 1];

    void empty_texts() noexcept
    {
        for (auto &comment : trip_flag_comments)
            comment[0] = '\0';
        trip_source_filename[0] = '\0';
    }
};

// One entry of the merged list of modules and beacons.
struct qdb_object {
    int32_t kind = 0; // module or beacon
    int32_t rank = 0; // index among the modules or among the beacons
};

// Extrapolated timetable times of one trip at one module.
struct qdb_times {
    int32_t MAT = QDB_NO_VALUE;
    int32_t MLT = QDB_NO_VALUE;
};

// A member route of a virtual route: a section nml..nmh of another line route,
// mapped onto the virtual route's modules from offset on (member module k is
// route module offset + k - nml).
struct qdb_member {
    std::string basedir; // as given: relative to the route's directory, or "" for it
    char line[QDB_ID_LENGTH + 1] = {};
    char route[QDB_ID_LENGTH + 1] = {};
    int16_t nml = 0; // first and last module of the section, member's numbering
    int16_t nmh = 0;
    int16_t offset = 0;
    int32_t from_date = QDB_NO_VALUE;  // yyyymmdd
    int32_t until_date = QDB_NO_VALUE; // yyyymmdd, -1 no end
    int32_t from_time = 0;             // departure window at module nml, seconds
    int32_t until_time = 0;
    uint8_t day_flags[7] = {};   // Monday first, 1 when the member applies
    // The member's day for the current date, or null; members of the same
    // line route share it (owned by the route's dy_member_days).
    Qdb_handle md_day = nullptr;
};

// A virtual route's trip: trip number trip of member route member's day.
struct qdb_member_trip {
    int32_t member = 0;
    int16_t trip = 0;
};

// Longest member directory of a virtual route: one that qdb_filename takes.
constexpr int QDB_MAX_MEMBER_BASEDIR_LENGTH = QDB_MAX_BASEDIR_LENGTH;

// Values of a loaded day's trips that loading leaves in the file's data block
// (dy_db's) until the first call that asks for one of them: then every trip's
// are read at once (qdb_read_deferred). Only values whose reading cannot fail
// are left: those of the kinds this program writes, at places checked to lie
// in the block.
struct qdb_deferred {
    bool texts = false;    // the trips' flag comments and source file names
    bool passings = false; // the trips' passing times at the beacons
    uint64_t trip_size = 0;
    uint64_t comment_at = 0, comment_step = 0; // the first comment of trip 0, the next one's distance
    uint64_t source_at = 0;
    int comment_width = 0, source_width = 0;
    uint64_t passing_at = 0, passing_step = 0; // MPMA at the first beacon of trip 0, the next one's distance
};

struct day {
    uint32_t magic = QDB_MAGIC; // first: qdb_verify_handle reads it
    uint8_t dy_kind = DY_NORMAL;
    std::string dy_basedir; // directory of the base file, "." when none
    char dy_line[QDB_ID_LENGTH + 1] = {};
    char dy_route[QDB_ID_LENGTH + 1] = {};
    int32_t dy_date = QDB_NO_VALUE;
    uint8_t dy_days[7] = {}; // timetable's default days, Monday first
    char dy_timetable_name[QDB_TIMETABLE_NAME_LENGTH + 1] = {};
    int32_t dy_valid_from = QDB_NO_VALUE;
    int32_t dy_valid_until = QDB_NO_VALUE;
    int dy_nth = 0; // trips; -1 in a day made without trips
    int dy_nmh = 0; // modules, at least 2
    std::vector<qdb_module> dy_modules;
    // Object-list cache and the Kinds mask it was built for (0: none).
    std::vector<qdb_object> dy_objects;
    int dy_object_kinds = 0;
    // Balancing cache: one trip's adjusted counts, and that trip (-1: none).
    std::vector<adjustedpassengerinfo> dy_adjusted;
    int dy_adjusted_trip = -1;
    // The loaded base file's tree, written into by qdb_save; owned.
    Db_handle dy_db = nullptr;
    // What of the trips is still to be read from dy_db's data block.
    qdb_deferred dy_deferred;
    // The day let go of its loaded file's tree (qdb_let_go_of_file): not saved.
    bool dy_file_let_go = false;
    // The file the day was loaded from; empty for a day made by qdb_new.
    std::string dy_loaded_from;
    char dy_company[QDB_COMPANY_LENGTH + 1] = {};
    // File trip number of each sorted trip number.
    std::vector<int32_t> dy_trip_sort;
    // Where the trips' stop and beacon records lie (before dy_trips: freed after them).
    qdb_day_records dy_records;
    int32_t dy_sort_module = -1;            // -1: file order
    double dy_default_speed = 1.0;          // m/s, for extrapolation
    std::vector<qdb_times> dy_extrapolated; // trips x modules, by sorted number
    // None of its own for a virtual route; a loaded day's list lies in a shared spare block.
    std::vector<qdb_trip, Db_spare_allocator<qdb_trip>> dy_trips;
    int dy_nbh = 0;
    std::vector<qdb_beacon> dy_beacons;
    // Virtual route: member routes and the trips gathered from them (pair i
    // is file trip i; dy_nth of them once the route has a date).
    int dy_nmembers = 0;
    std::vector<qdb_member> dy_mdays;
    // The member days loaded for the date, each base file once; owned.
    std::vector<Qdb_handle> dy_member_days;
    std::vector<qdb_member_trip> dy_mtrips;
    int dy_nmtrips = 0;
    // A trip flag or comment was set since the day was loaded or saved: a
    // member day of a virtual route is then written back with the route.
    bool dy_trips_changed = false;
};

// ---- Errors (qdb.cpp) ----
// Formats into qdb_error_message (cut to fit), sets qdb_error_number, returns number.
int qdb_fail(int number, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---- Lookups (qdb.cpp) ----
// Every accessor goes through the lookups below, an analysis reads a year's
// trips through them: the usual case is inline, whatever is unusual or wrong
// goes out of line to the full lookup, which gives the same answer and the
// message.
// "<caller>: invalid Qdb_handle: <pointer>", 6; false.
bool qdb_refuse_handle(const char *caller, Qdb_handle handle);
// True for a live day, without a message.
inline bool qdb_is_live(Qdb_handle handle)
{
    uint32_t first_word = 0;
    if (handle)
        std::memcpy(&first_word, static_cast<const void *>(handle), sizeof first_word);
    return first_word == QDB_MAGIC;
}
// True for a live day; else "<caller>: invalid Qdb_handle: <pointer>", 6.
inline bool qdb_verify_handle(const char *caller, Qdb_handle handle)
{
    return qdb_is_live(handle) || qdb_refuse_handle(caller, handle);
}
// Null when the module number is out of range (message under qdb_get_module).
qdb_module *qdb_get_module(Qdb_handle handle, int module);
qdb_beacon *qdb_get_beacon(Qdb_handle handle, int beacon);

// Where a sorted trip number leads: the trip record, the day that holds it and
// the module offset (its module = route module + offset; 0 for a normal day).
struct qdb_trip_ref {
    qdb_trip *trip = nullptr;
    day *owner = nullptr;
    const qdb_member *member = nullptr; // virtual route only
    int offset = 0;
};
// qdb_get_trip for any day and trip number, with the messages.
bool qdb_find_trip(Qdb_handle handle, int trip, qdb_trip_ref *ref);
// The record of a normal day's own trip (sorted number trip, through the
// sort table or in file order), without a message: null where qdb_get_trip
// has to look further or refuses.
inline qdb_trip *qdb_own_trip(Qdb_handle handle, int trip)
{
    day *d = handle;
    if (d->dy_kind != DY_NORMAL || trip < 0 || trip >= d->dy_nth)
        return nullptr;
    const size_t sorted = d->dy_trip_sort.size();
    const int32_t file_trip =
        sorted == 0 ? trip : (static_cast<size_t>(trip) < sorted ? d->dy_trip_sort[static_cast<size_t>(trip)] : -1);
    return file_trip >= 0 && static_cast<size_t>(file_trip) < d->dy_trips.size()
               ? &d->dy_trips[static_cast<size_t>(file_trip)]
               : nullptr;
}
// False when the trip number is out of range (message under qdb_get_trip).
inline bool qdb_get_trip(Qdb_handle handle, int trip, qdb_trip_ref *ref)
{
    if (qdb_trip *own = qdb_own_trip(handle, trip)) {
        ref->trip = own;
        ref->owner = handle;
        ref->member = nullptr;
        ref->offset = 0;
        return true;
    }
    return qdb_find_trip(handle, trip, ref);
}
// qdb_verify_handle under caller, then qdb_get_trip.
inline bool qdb_verify_trip(const char *caller, Qdb_handle handle, int trip, qdb_trip_ref *ref)
{
    return qdb_verify_handle(caller, handle) && qdb_get_trip(handle, trip, ref);
}
// The same for a call that hands a trip's records out into result, named
// what in the message when there is no result to fill.
inline bool qdb_verify_trip(const char *caller, Qdb_handle handle, int trip, const void *result, const char *what,
                            qdb_trip_ref *ref)
{
    if (!qdb_verify_handle(caller, handle))
        return false;
    if (!result) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: no place for the %s given", caller, what);
        return false;
    }
    return qdb_get_trip(handle, trip, ref);
}
// A module number limited to low .. high.
inline int qdb_clamp_module(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
// A member trip's module moved into the virtual route's numbering and limited
// to the member's section.
inline int qdb_member_to_route(const qdb_member &member, int value)
{
    return qdb_clamp_module(value + member.offset - member.nml, member.offset,
                            member.offset + member.nmh - member.nml);
}
// The trip's first and last module in the route's numbering. Inline: every
// accessor of a trip asks them.
inline int qdb_ref_first_module(const qdb_trip_ref &ref)
{
    if (ref.member)
        return qdb_member_to_route(*ref.member, ref.trip->first_stop);
    return qdb_clamp_module(ref.trip->first_stop, 0, ref.trip->last_stop);
}
inline int qdb_ref_last_module(const qdb_trip_ref &ref)
{
    if (ref.member)
        return qdb_member_to_route(*ref.member, ref.trip->last_stop);
    return qdb_clamp_module(ref.trip->last_stop, 0, ref.trip->last_stop);
}
// Null when the trip or the module is out of range; accessor names the caller
// in the message "qdb_get_stop_info (<accessor>): ...". Found through
// qdb_get_stop_range, as qdb_trip_stops hands the records out.
stopinfo *qdb_get_stop_info(const char *accessor, Qdb_handle handle, int trip, int module);
// Reads what loading left in the data block of d (dy_deferred): before
// anything reads or writes a trip's flag comments, source file name or
// passing times, and before the day's tree is written into or replaced.
void qdb_read_deferred_now(day *d);
inline void qdb_read_deferred(day *d)
{
    if (d && (d->dy_deferred.texts || d->dy_deferred.passings))
        qdb_read_deferred_now(d);
}
// How many of the trip's beacon records hold its passing times, by beacon
// number from 0: none for a member trip of a virtual route (its beacons are
// those of its own route). Every reading of a passing time asks this, so
// qdb_trip_beacons hands out what the accessors read; the passing times are
// read from the file then when loading left them.
inline int qdb_ref_beacon_count(const qdb_trip_ref &ref)
{
    if (ref.member)
        return 0;
    if (ref.owner && ref.owner->dy_deferred.passings)
        qdb_read_deferred_now(ref.owner);
    return static_cast<int>(ref.trip->beacons.size());
}

// A trip's stop records by the route's module numbers: the trip's first and
// last module, and low..high, the modules whose records lie in the trip's
// day (module m at base[m - low]); low..high is first..last unless the day
// was built wrong.
struct qdb_stop_range {
    int first = 0;
    int last = -1;
    int low = 0;
    int high = -1;
    stopinfo *base = nullptr; // module low; null when low > high
};
// The stop range of the trip ref leads to.
inline void qdb_stop_range_of(const qdb_trip_ref &ref, qdb_stop_range *range)
{
    range->first = qdb_ref_first_module(ref);
    range->last = qdb_ref_last_module(ref);
    // Record index = module + offset, within the trip's records.
    const long records = static_cast<long>(ref.trip->stops.size());
    range->low = static_cast<int>(std::max<long>(range->first, -static_cast<long>(ref.offset)));
    range->high = static_cast<int>(std::min<long>(range->last, records - 1 - ref.offset));
    range->base = range->low <= range->high ? &ref.trip->stops[static_cast<size_t>(range->low + ref.offset)] : nullptr;
}
// False when the trip number is out of range (message under qdb_get_trip).
inline bool qdb_get_stop_range(Qdb_handle handle, int trip, qdb_stop_range *range)
{
    qdb_trip_ref ref;
    if (!qdb_get_trip(handle, trip, &ref))
        return false;
    qdb_stop_range_of(ref, range);
    return true;
}

// ---- Day (qdb.cpp) ----
// qdb_new; with set_records false the trips' values and their stop and
// beacon records are left unset, for a loading that sets every one of them
// itself (or calls qdb_set_trip_values_missing and qdb_set_initial_records
// first), and line_id and route_id are taken as checked (check_code).
Qdb_handle qdb_new_day(const char *basedir, const char *company_name, const char *line_id, const char *route_id,
                       int date, int nth, int nmh, int nbh, bool set_records);
// Every trip's values and texts as qdb_new leaves them (missing, empty).
void qdb_set_trip_values_missing(day *d);
// Every trip's stop and beacon records as qdb_new leaves them: every value
// missing, the record after the last module all zero. Throws std::bad_alloc.
void qdb_set_initial_records(day *d);
// Trips in file order, as qdb_sort_trips(h, -1, speed) leaves them: sort
// module -1, the speed stored when above 0, the trip caches dropped. 0 or 8.
int qdb_set_file_order(day *d, double default_speed);
// The divisor of a trip's balancing: the largest d from largest down to 1
// whose shares, the sum of every term / d (truncated as C++ divides), reach
// rest; 0 when none does. Gives what trying every d in turn gives.
int64_t qdb_balancing_divisor(const int64_t *terms, size_t count, int64_t largest, int64_t rest);
// Quotients x / d truncated as C++ divides, for one divisor d >= 1. A count
// (|x| < 2^16) by d < 2^16 takes a multiplication instead of a division:
// with m = ceil(2^32 / d), m * d exceeds 2^32 by less than d, so |x| * m / 2^32
// exceeds |x| / d by less than |x| / 2^32 < 1 / d, too little to reach the
// next whole number (the fraction of |x| / d is at most 1 - 1 / d).
// Anything else is divided.
class qdb_quotients {
public:
    explicit qdb_quotients(int64_t d)
        : d_(d), m_(d >= 1 && d < 65536 ? UINT64_C(0xFFFFFFFF) / static_cast<uint64_t>(d) + 1 : 0)
    {
    }
    int64_t operator()(int64_t x) const
    {
        const uint64_t y = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        if (y >= 65536 || m_ == 0)
            return x / d_;
        const auto q = static_cast<int64_t>(of_count(y));
        return x < 0 ? -q : q;
    }
    // Whether of_count may be used: d below 2^16.
    bool multiplies() const { return m_ != 0; }
    // y / d for a count 0 <= y < 2^16.
    uint64_t of_count(uint64_t y) const { return (y * m_) >> 32; }
    // What of_count multiplies by: ceil(2^32 / d), 0 where d is divided.
    uint64_t multiplier() const { return m_; }

private:
    int64_t d_;
    uint64_t m_; // ceil(2^32 / d), 0 where d is divided
};
// Loads of a trip from its raw alighting and boarding counts (NPA of all
// nmh + 1 records).
void qdb_compute_loads(qdb_trip *trip, int nmh);
// qdb_compute_loads of a trip whose first and last module are in range, told
// whether a raw alighting or boarding count above 0 lies at a module from its
// first to the one before its last (its only scan of the counts).
void qdb_set_loads(qdb_trip *trip, bool counted);
// True when code may become part of a file name: not empty, no "/", "\",
// control character, not "." or "..".
bool qdb_code_is_safe(const char *code);
// A company name as qdb_new and qdb_new_virtual take it: 1 to 30 characters.
bool qdb_company_is_valid(const char *company_name);
// A line or route ID as qdb_new and the virtual routes take it: 1 to 8
// characters that, leading "_" dropped, can be part of a file name.
bool qdb_id_is_valid(const char *id);
// text, or "" for null (printf's %s must never see a null pointer).
const char *qdb_text_or_empty(const char *text);
// text for a message: control characters shown as \xNN, so that a hostile
// code cannot garble or hide what the user reads; null gives "".
std::string qdb_printable(const char *text);
// Copies at most size - 1 characters of text and terminates; null gives "".
void qdb_copy_text(char *target, size_t size, const char *text);
// True when a and b are equal but for the case of ASCII letters.
bool qdb_equals_ignoring_case(const char *a, const char *b);
// Leading "_" of a line or route ID dropped while another character follows.
const char *qdb_strip_id(const char *id);

// ---- Base files (qdbBasefile.cpp) ----
// Reads every value of the trips through db_get_data, one by one, instead of
// straight from the data block: the slow reading that the direct one must
// agree with, for the tests. False in the program.
extern thread_local bool qdb_import_item_by_item;
// Reads the trips straight from the data block without the instructions of
// newer processors, as on a processor that lacks them: for the tests. False
// in the program.
extern thread_local bool qdb_import_without_ssse3;
// Reads them with SSSE3 where the processor has it but not AVX2, as on a
// processor without AVX2: for the tests. False in the program.
extern thread_local bool qdb_import_without_avx2;

// ---- Virtual routes (qdbVirtual.cpp) ----
// Writes every member day whose trips were changed back to its base file
// (under caller's name in the message). 0 or the error number.
int qdb_save_virtual_members(day *d, const char *caller);
// Closes the member days of a virtual route (none on a normal day).
void qdb_close_member_days(day *d);
// Base files loaded as member days on this thread, counted for the tests.
extern thread_local long qdb_member_day_loads;

// ---- Extrapolation and sorting (qdbSort.cpp) ----
// The times of a timetable that a sort keeps with the order it gave (by trip:
// its first and last module, then the timetable arrival and departure of each
// module from the first to the last); never changed once kept.
using qdb_kept_times = std::shared_ptr<const std::vector<int32_t>>;
// The times of the timetable of nth trips over nmh modules that was sorted or
// found last, or null: what a day loaded to be sorted is compared with while
// its trips are read.
qdb_kept_times qdb_sorted_timetable(int nmh, int nth);
// What loading found of a day's trips as read: same when every trip's first
// and last module and timetable times are exactly times.
struct qdb_timetable_probe {
    const day *loaded = nullptr; // the day it is of
    qdb_kept_times times;
    bool same = false;
};
// qdb_sort_trips of a day whose trips have not changed since loading compared
// them (probe, null when nothing was compared): a kept order of those very
// times is then taken without comparing the trips again.
int qdb_sort_loaded_trips(Qdb_handle handle, int module, double default_speed, const qdb_timetable_probe *probe);
// qdb_load, comparing the day's trips as they are read with the timetable
// sorted last of the day's size (qdb_sorted_timetable) into *probe (nothing
// compared: probe->times null): only when they are read with AVX2.
Qdb_handle qdb_load_probed(const char *filename, qdb_timetable_probe *probe);
// One trip's run to, or dwell at, one module: the middle of it (-1: the trip
// has no such times) and its length, seconds.
struct qdb_duration {
    int32_t gr_when = QDB_NO_VALUE;
    int32_t gr_duration = 0;
};
// The typical duration at time in one block of entries sorted by gr_when (then
// gr_duration), looked up forward (direction +1: time is the departure that
// starts it) or backward (-1: time is the arrival that ends it): that of the
// trip running then, the mean of the two around it, or the nearest at either
// end. False when no entry has data.
bool qdb_lookup_duration(const qdb_duration *block, int count, int32_t time, int direction, int32_t *duration);
// A block of duration entries (the runs to, or the dwells at, one module)
// prepared for a binary search that gives exactly what qdb_lookup_duration
// gives on its entries.
struct qdb_duration_block {
    std::vector<qdb_duration> entries;
    int last_empty = -1;                 // highest entry without data, -1 none
    std::vector<int64_t> lowest_forward; // by entry above last_empty: the lowest key from it up
    std::vector<int64_t> lowest_backward;
    bool built = false;
};
// Sorts the entries as qdb_lookup_duration needs them and prepares the search.
// Throws std::bad_alloc.
void qdb_prepare_durations(qdb_duration_block *block);
// qdb_lookup_duration(entries, time, direction) of a prepared block, in
// logarithmic time.
bool qdb_find_duration(const qdb_duration_block &block, int32_t time, int direction, int32_t *duration);
// Fills dy_extrapolated (trips x modules, by sorted trip number) at the given
// speed in metres per second (above 0). 0 or 33 ("bad route"), 8.
int qdb_extrapolate_times(day *d, double default_speed);
// The extrapolated pair of a trip at a module (both in range), extrapolating
// with the stored speed first when there are none. Null on failure.
const qdb_times *qdb_get_extrapolated_times(day *d, int trip, int module);
// Drops the extrapolated times and the balanced counts. Called whenever the
// order or the set of trips changes (every sort, every reload of a virtual
// route) and on every flag change, so that no accessor answers with another
// trip's values.
void qdb_drop_trip_caches(day *d);

// ---- Passenger balancing (qdbPassengers.cpp) ----
// The balanced counts and load of a trip at a module of the route, from the
// one-trip cache; null on failure (see qdb_stop_npaa in qdb.h).
const adjustedpassengerinfo *qdb_get_adjusted_passengers_info(day *d, int trip, int module);

// ---- Objects (qdbObjects.cpp) ----
// Number of objects for a Kinds mask.
int qdb_count_objects(const day *d, int kinds);
// The object, building the list for kinds when the cache holds another one.
// Null on failure (bad object number 33, out of memory 8).
const qdb_object *qdb_get_object(day *d, int object, int kinds);
// Position of an object in metres.
int32_t qdb_object_position(const day *d, const qdb_object &object);
// The objects of both kinds around position (both the same object when one
// lies exactly there). 0 or 33 "Position (p m) before begin / beyond end of route".
int qdb_find_surrounding_objects(day *d, int position, int *before, int *after);
