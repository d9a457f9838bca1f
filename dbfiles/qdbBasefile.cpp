// Base files: loading a day from its db file and saving it back, keeping the
// items that only an older file has.
//
// The schema, in member order of the base item "QUELBAR Basefile" (kinds of
// dbfiles.h; n is the text's length):
//
//   magic                 Uint32      0xdfa23991
//   version               Structure   major Uint8 = 1, minor Uint8 = 0
//   company               String n    1 to 30 characters
//   line, route           String n    1 to 8 characters, leading "_" removed
//   date                  YYYYMMDD    normal day only
//   timetable             Structure   name String30; valid Structure: from, until
//                                     YYYYMMDD, default_days_of_week Bitvector
//                                     "Monday" .. "Sunday" (normal day only)
//   modules               Array[nmh] of module: stop_id Int32, distance Int24,
//                                     name String30, short_name String2,
//                                     geo_coords GEOCoords, geo_x, geo_y,
//                                     geo_radius Float IEEE 32bit ("nan" when undefined)
//   beacons               Array[nbh] of beacon: code Int32, distance Int24 (nbh > 0)
//   trips                 Array[nth] of trip (normal day only):
//       trip_id, shift, observed_shift, driver_id, vehicle_id   Int32
//       flags                Bitvector "trip_is_recognized", "vehicle_counted_passengers",
//                            "dont_use_times", "dont_use_passengers"
//       trip_flag_comments   Array[4] of trip_flag_comment String32
//       first_stop, last_stop                     Int8 (Int16 when nmh >= 128)
//       vehicle_seats, vehicle_stands, vehicle_max_load   Int16
//       trip_source_filename String20
//       begin_odometer_value, end_odometer_value  Int32
//       begin_time, end_time HHMMSS
//       inherited, bequeathed Int16
//       stop_events          Array[nmh] of stop_event: MAT, MLT, MAA, MLA HHMMSS;
//                            TSA, TDSA, TCSA, TDMA, TCMA, NPAA, NPBA Int16;
//                            flags Bitvector "no_control_time_allowed"
//       beacon_events        Array[nbh] of beacon_event: MPMA HHMMSS (nbh > 0)
//   virtual_routes        Array[members] of virtual_route (virtual route with members):
//       basedir              Array[L] of basedir_letter Char: the member's directory as
//                            given, NUL-padded to L, the longest member directory
//       line, route          String8
//       nml, nmh, offset     Int32
//       valid                Structure: fromdate, untildate YYYYMMDD; fromtime,
//                            untiltime HHMMSS; default_days_of_week Bitvector
//                            "Monday" .. "Sunday"
//
// Missing values are stored as held: -1 in integers and times, 0xFFFF in the
// 16-bit counts. A file without "trips" is a virtual route.
#include "dbfiles/dbfilesInt.h"
#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/qdbInt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Processors since about 2006 shuffle bytes in one instruction (SSSE3): the
// packed stop events are read with it where the processor has it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QDB_SSSE3_STOP_EVENTS 1
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace fs = std::filesystem;

thread_local bool qdb_import_item_by_item = false;
thread_local bool qdb_import_without_ssse3 = false;
thread_local bool qdb_import_without_avx2 = false;

namespace {

constexpr const char *kBaseItemName = "QUELBAR Basefile";
constexpr uint32_t kOtherMagic = 0xdfa23993; // named in the message, never accepted
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr const char *kDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char *kTripFlagNames[QDB_TRIP_FLAG_COUNT] = {"trip_is_recognized", "vehicle_counted_passengers",
                                                             "dont_use_times", "dont_use_passengers"};
constexpr const char *kIdNames[5] = {"trip_id", "shift", "observed_shift", "driver_id", "vehicle_id"};
constexpr int32_t qdb_trip::*kIdFields[5] = {&qdb_trip::trip_id, &qdb_trip::shift, &qdb_trip::observed_shift,
                                             &qdb_trip::driver_id, &qdb_trip::vehicle_id};
constexpr const char *kSourceNames[4] = {"begin_odometer_value", "end_odometer_value", "begin_time", "end_time"};
constexpr int32_t qdb_trip::*kSourceFields[4] = {&qdb_trip::begin_odometer_value, &qdb_trip::end_odometer_value,
                                                 &qdb_trip::begin_time, &qdb_trip::end_time};
constexpr int kSourceKinds[4] = {DB_INT32, DB_INT32, DB_HHMMSS, DB_HHMMSS};
constexpr const char *kVehicleNames[3] = {"vehicle_seats", "vehicle_stands", "vehicle_max_load"};
constexpr int16_t qdb_trip::*kVehicleFields[3] = {&qdb_trip::vehicle_seats, &qdb_trip::vehicle_stands,
                                                  &qdb_trip::vehicle_max_load};
constexpr const char *kStopTimeNames[4] = {"MAT", "MLT", "MAA", "MLA"};
constexpr int32_t stopinfo::*kStopTimeFields[4] = {&stopinfo::MAT, &stopinfo::MLT, &stopinfo::MAA, &stopinfo::MLA};
constexpr const char *kStopCountNames[7] = {"TSA", "TDSA", "TCSA", "TDMA", "TCMA", "NPAA", "NPBA"};
constexpr int16_t stopinfo::*kStopCountFields[7] = {&stopinfo::TSA,  &stopinfo::TDSA, &stopinfo::TCSA, &stopinfo::TDMA,
                                                    &stopinfo::TCMA, &stopinfo::NPAA, &stopinfo::NPBA};
constexpr const char *kGeoFloatNames[3] = {"geo_x", "geo_y", "geo_radius"};
constexpr float qdb_module::*kGeoFloatFields[3] = {&qdb_module::geo_x, &qdb_module::geo_y, &qdb_module::geo_radius};

// Texts kept by the library until the next call of their operation.
thread_local std::string temporary_filename;

// ---- Addressing items ------------------------------------------------------

// An index list from the base item; the schema is at most 6 levels deep.
struct Path {
    std::array<int32_t, 8> index{};
    int count = 0;
    Path operator/(int32_t i) const
    {
        Path p = *this;
        p.index[static_cast<size_t>(p.count++)] = i;
        return p;
    }
};

// A failure inside reading or writing the fields: its number and text.
struct FieldFailure {
    int number;
    std::string text;
};

[[noreturn]] void fail_with_db_message()
{
    throw FieldFailure{db_error_number ? db_error_number : QDB_ERROR_BAD_HANDLE, db_error_message};
}

[[noreturn]] __attribute__((format(printf, 2, 3))) void fail(int number, const char *format, ...)
{
    char text[QDB_ERROR_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw FieldFailure{number, text};
}

const char *kind_name(int kind)
{
    const char *name = db_type_name(kind);
    return name ? name : "unknown kind";
}

[[gnu::always_inline]] inline bool holds_integer(int kind)
{
    int cls = DB_KIND(kind);
    return cls == DB_INT || cls == DB_UINT || (cls == DB_TIME && kind != DB_GEOCOORDS) || cls == DB_BIT;
}

// A member found in a compound item: index -1 when it is absent.
struct Member {
    int index = -1;
    int kind = 0;
    bool present() const { return index >= 0; }
};

Member find_member(Db_handle db, const Path &parent, const char *name)
{
    Member m;
    m.index = db_find_index(db, parent.count, parent.index.data(), &m.kind, name);
    if (m.index < 0)
        m.index = -1;
    return m;
}

// A member that must be there, of the given class (-1: any class); file
// (or null) is named in the message.
Member require_member(Db_handle db, const Path &parent, const char *name, int cls, const char *file)
{
    Member m = find_member(db, parent, name);
    if (!m.present())
        fail_with_db_message();
    if (cls >= 0 && DB_KIND(m.kind) != cls)
        fail(QDB_ERROR_BAD_HANDLE, "item \"%s\"%s%s%s has kind %s, expected %s", name, file ? " of \"" : "",
             file ? file : "", file ? "\"" : "", kind_name(m.kind), kind_name(cls == DB_BIT ? DB_BIT_KIND(0) : cls));
    return m;
}

// The count of a compound item, or the value of a scalar.
Db_value read_value(Db_handle db, const Path &path)
{
    Db_value value;
    if (db_get_data(db, path.count, path.index.data(), &value, nullptr, nullptr) != 0)
        fail_with_db_message();
    return value;
}

// ---- Reading ---------------------------------------------------------------

bool int16_fits(int32_t value, int16_t *out)
{
    if (value == 0xFFFF) // a missing count read through an unsigned kind
        value = -1;
    if (value < -32768 || value > 32767)
        return false;
    *out = static_cast<int16_t>(value);
    return true;
}

// Reads the fields of one base file; every failure throws FieldFailure.
class Reader {
public:
    Reader(Db_handle db, const char *file) : db_(db), file_(file) {}

    Member member(const Path &parent, const char *name) const { return find_member(db_, parent, name); }
    Member required(const Path &parent, const char *name, int cls = -1) const
    {
        return require_member(db_, parent, name, cls, file_);
    }

    uint32_t count(const Path &path) const { return read_value(db_, path).dv_uint32; }

    int32_t integer(const Path &path, const Member &m, const char *name) const
    {
        if (!holds_integer(m.kind))
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" has kind %s, expected a number", name, file_,
                 kind_name(m.kind));
        return read_value(db_, path).dv_int32;
    }
    int16_t int16(const Path &path, const Member &m, const char *name) const
    {
        int32_t value = integer(path, m, name);
        int16_t out;
        if (!int16_fits(value, &out))
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" holds %d, beyond 16 bits", name, file_, value);
        return out;
    }
    // An optional 16-bit value: absent, of another kind or beyond 16 bits leaves out as it is.
    void optional_int16(const Path &path, const Member &m, int16_t *out) const
    {
        if (!m.present() || !holds_integer(m.kind))
            return;
        Db_value value;
        if (db_get_data(db_, path.count, path.index.data(), &value, nullptr, nullptr) == 0)
            int16_fits(value.dv_int32, out);
    }
    // Text of at most size - 1 characters.
    void text(const Path &path, const Member &m, const char *name, char *out, size_t size) const
    {
        if (DB_KIND(m.kind) != DB_ASCII)
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" has kind %s, expected text", name, file_,
                 kind_name(m.kind));
        text_of_checked_kind(path, out, size);
    }
    void text_of_checked_kind(const Path &path, char *out, size_t size) const
    {
        Db_value value = read_value(db_, path);
        value.dv_text[DB_VALUE_SIZE - 1] = '\0';
        qdb_copy_text(out, size, value.dv_text);
    }
    bool bit(const Path &path) const { return read_value(db_, path).dv_int32 != 0; }

    Db_handle db() const { return db_; }
    const char *file() const { return file_; }

private:
    Db_handle db_;
    const char *file_;
};

// What the header of a base file says about the day.
struct BasicInfo {
    int nmh = 0;
    int nbh = 0;
    int nth = -1;
    char company[QDB_COMPANY_LENGTH + 1] = {};
    char line[QDB_ID_LENGTH + 1] = {};
    char route[QDB_ID_LENGTH + 1] = {};
    int32_t date = QDB_NO_VALUE;
};

int checked_count(const Reader &r, const Path &path, const char *name)
{
    uint32_t count = r.count(path);
    if (count > static_cast<uint32_t>(QDB_MAX_COUNT))
        fail(QDB_ERROR_BAD_HANDLE, "\"%s\" of \"%s\" holds %u elements, more than %d", name, r.file(), count,
             QDB_MAX_COUNT);
    return static_cast<int>(count);
}

// A line or route code: it becomes part of file names, so a code that could
// name another directory is refused, and so are bytes after a NUL. what names
// the code in messages ("line", "route of member route 2").
enum class CodeFault { none, nul, length, unsafe };

// The code in the width bytes of text into out (QDB_ID_LENGTH + 1 bytes),
// or what is wrong with it (*length: its characters). Nothing beyond the
// width is read.
CodeFault check_code(const char *text, size_t width, char *out, size_t *length)
{
    *length = strnlen(text, width);
    for (size_t i = *length; i < width; ++i)
        if (text[i] != '\0')
            return CodeFault::nul;
    if (*length == 0 || *length > QDB_ID_LENGTH)
        return CodeFault::length;
    std::memcpy(out, text, *length);
    out[*length] = '\0';
    return qdb_code_is_safe(qdb_strip_id(out)) ? CodeFault::none : CodeFault::unsafe;
}

void read_code(const Reader &r, const Path &parent, const char *name, const char *what, char *out)
{
    Member m = r.required(parent, name, DB_ASCII);
    Db_value value = read_value(r.db(), parent / m.index);
    size_t width = static_cast<size_t>(DB_WIDTH(m.kind)) + 1;
    size_t length = 0;
    switch (check_code(value.dv_text, width, out, &length)) {
    case CodeFault::none:
        break;
    case CodeFault::nul:
        fail(QDB_ERROR_BAD_HANDLE, "%s code of \"%s\" holds a NUL character", what, r.file());
    case CodeFault::length:
        fail(QDB_ERROR_BAD_HANDLE, "%s code of \"%s\" has %zu characters, allowed are 1 to %d", what, r.file(), length,
             QDB_ID_LENGTH);
    case CodeFault::unsafe:
        fail(QDB_ERROR_BAD_HANDLE, "%s code \"%s\" of \"%s\" cannot be part of a file name", what,
             qdb_printable(out).c_str(), r.file());
    }
}

void read_code(const Reader &r, const char *name, char *out)
{
    read_code(r, Path(), name, name, out);
}

// The counts, names and date that the day is made from (qdb_import_basic_info).
// Also checks that every trip holds a stop event per module and a beacon
// event per beacon before the day's records are allocated, so that a small
// damaged file cannot make the day ask for a large amount of memory.
BasicInfo qdb_import_basic_info(Db_handle db, const char *file)
{
    Reader r(db, file);
    const Path root;
    BasicInfo info;

    Member modules = r.required(root, "modules", DB_ARRAY);
    info.nmh = checked_count(r, root / modules.index, "modules");
    Member beacons = r.member(root, "beacons");
    if (beacons.present()) {
        if (DB_KIND(beacons.kind) != DB_ARRAY)
            fail(QDB_ERROR_BAD_HANDLE, "item \"beacons\" of \"%s\" has kind %s, expected Array", file,
                 kind_name(beacons.kind));
        info.nbh = checked_count(r, root / beacons.index, "beacons");
    }
    Member trips = r.member(root, "trips");
    if (trips.present()) {
        if (DB_KIND(trips.kind) != DB_ARRAY)
            fail(QDB_ERROR_BAD_HANDLE, "item \"trips\" of \"%s\" has kind %s, expected Array", file,
                 kind_name(trips.kind));
        info.nth = checked_count(r, root / trips.index, "trips");
    }

    Member company = r.required(root, "company", DB_ASCII);
    char company_text[DB_VALUE_SIZE];
    r.text(root / company.index, company, "company", company_text, sizeof company_text);
    if (std::strlen(company_text) > QDB_COMPANY_LENGTH)
        fail(QDB_ERROR_BAD_HANDLE, "company name of \"%s\" is longer than %d characters", file, QDB_COMPANY_LENGTH);
    qdb_copy_text(info.company, sizeof info.company, company_text);
    read_code(r, "line", info.line);
    read_code(r, "route", info.route);
    if (info.nth >= 0) {
        Member date = r.required(root, "date");
        info.date = r.integer(root / date.index, date, "date");
    }

    if (info.nth > 0) {
        Path trip = root / trips.index / 0;
        Member stop_events = r.required(trip, "stop_events", DB_ARRAY);
        uint32_t stops = r.count(trip / stop_events.index);
        if (stops < static_cast<uint32_t>(info.nmh))
            fail(QDB_ERROR_BAD_HANDLE, "trips of \"%s\" hold %u stop events for %d modules", file, stops, info.nmh);
        r.required(trip / stop_events.index / 0, "MAT");
        if (info.nbh > 0) {
            Member beacon_events = r.required(trip, "beacon_events", DB_ARRAY);
            uint32_t passings = r.count(trip / beacon_events.index);
            if (passings < static_cast<uint32_t>(info.nbh))
                fail(QDB_ERROR_BAD_HANDLE, "trips of \"%s\" hold %u beacon events for %d beacons", file, passings,
                     info.nbh);
        }
    }
    return info;
}

// The seven Bits of the Bitvector at path, each 1 or 0, from the one byte
// that holds them, as reading each through db_get_data gives them (bit i of
// the byte is Bit i); false when they must be read one by one (no data block,
// a member that is no Bit, a byte outside the block), nothing written then.
bool read_day_bits_directly(Db_state *db, const Path &path, uint8_t out[7])
{
    Db_address at;
    if (!db->data || db_lookup_indexlist("qdb_import_data", db, path.count, path.index.data(), &at) != 0 ||
        DB_KIND(at.item->kind) != DB_BITVECTOR || at.item->count < 7 || at.item->subitems.size() < 7 ||
        at.offset >= db->data_size)
        return false;
    for (size_t i = 0; i < 7; ++i)
        if (DB_KIND(at.item->subitems[i].kind) != DB_BIT)
            return false;
    const unsigned byte = db->data[at.offset];
    for (unsigned i = 0; i < 7; ++i)
        out[i] = static_cast<uint8_t>((byte >> i) & 1u);
    return true;
}

void import_timetable(const Reader &r, day *d)
{
    const Path root;
    d->dy_valid_from = QDB_NO_VALUE;
    d->dy_valid_until = QDB_NO_VALUE;
    Member timetable = r.member(root, "timetable");
    if (!timetable.present() || DB_KIND(timetable.kind) != DB_STRUCTURE)
        return;
    Path tt = root / timetable.index;
    Member name = r.member(tt, "name");
    if (name.present() && DB_KIND(name.kind) == DB_ASCII)
        r.text(tt / name.index, name, "name", d->dy_timetable_name, sizeof d->dy_timetable_name);
    Member valid = r.member(tt, "valid");
    if (!valid.present() || DB_KIND(valid.kind) != DB_STRUCTURE)
        return;
    Path v = tt / valid.index;
    Member from = r.member(v, "from");
    if (from.present() && from.kind == DB_YYYYMMDD)
        d->dy_valid_from = r.integer(v / from.index, from, "from");
    Member until = r.member(v, "until");
    if (until.present() && until.kind == DB_YYYYMMDD)
        d->dy_valid_until = r.integer(v / until.index, until, "until");
    Member days = r.member(v, "default_days_of_week");
    if (!days.present())
        return;
    if (DB_KIND(days.kind) != DB_BITVECTOR || r.count(v / days.index) != 7)
        fail(QDB_ERROR_BAD_HANDLE, "default_days_of_week of \"%s\" is not a Bitvector of 7 bits", r.file());
    if (qdb_import_item_by_item || !read_day_bits_directly(r.db(), v / days.index, d->dy_days))
        for (int i = 0; i < 7; ++i)
            d->dy_days[i] = r.bit(v / days.index / i) ? 1 : 0;
}

// A float of a module: decimal text, or "nan" in any case. An optional item,
// so a value that cannot be read at all (a reserved nibble) is passed over
// and *out stays as it was; text that reads but is no number is refused.
void parse_geo_float(const char *text, const char *name, float *out)
{
    const char *end = text + std::strlen(text);
    float result = 0;
    auto [rest, error] = std::from_chars(text, end, result, std::chars_format::general);
    if (error == std::errc() && rest != text) {
        *out = result;
        return;
    }
    if (qdb_equals_ignoring_case(text, "nan")) {
        *out = QDB_NAN;
        return;
    }
    fail(QDB_ERROR_BAD_HANDLE, "%s: cannot extract %s field", "qdb_import_data", name);
}

void geo_float(const Reader &r, const Path &path, const char *name, float *out)
{
    Db_value value;
    if (db_get_data(r.db(), path.count, path.index.data(), &value, nullptr, nullptr) != 0)
        return;
    value.dv_text[DB_VALUE_SIZE - 1] = '\0';
    parse_geo_float(value.dv_text, name, out);
}

// Where the modules and the members of a module are, for reading and writing.
struct ModuleMembers {
    Path modules;
    Member stop_id, distance, name, short_name;
    Member geo_coords; // optional
    Member geo[3];     // optional, by kGeoFloatNames
};

ModuleMembers find_module_members(Db_handle db, const char *file)
{
    const Path root;
    ModuleMembers mm;
    mm.modules = root / require_member(db, root, "modules", DB_ARRAY, file).index;
    Path element = mm.modules / 0;
    mm.stop_id = require_member(db, element, "stop_id", -1, file);
    mm.distance = require_member(db, element, "distance", -1, file);
    mm.name = require_member(db, element, "name", -1, file);
    mm.short_name = require_member(db, element, "short_name", -1, file);
    mm.geo_coords = find_member(db, element, "geo_coords");
    for (int i = 0; i < 3; ++i)
        mm.geo[i] = find_member(db, element, kGeoFloatNames[i]);
    return mm;
}

void import_modules(const Reader &r, day *d)
{
    const ModuleMembers mm = find_module_members(r.db(), r.file());
    for (int m = 0; m < d->dy_nmh; ++m) {
        qdb_module &module = d->dy_modules[static_cast<size_t>(m)];
        Path at = mm.modules / m;
        module.stop_id = r.integer(at / mm.stop_id.index, mm.stop_id, "stop_id");
        module.distance = r.integer(at / mm.distance.index, mm.distance, "distance");
        r.text(at / mm.name.index, mm.name, "name", module.name, sizeof module.name);
        r.text(at / mm.short_name.index, mm.short_name, "short_name", module.short_name, sizeof module.short_name);
        if (mm.geo_coords.present() && mm.geo_coords.kind == DB_GEOCOORDS) {
            Db_value value = read_value(r.db(), at / mm.geo_coords.index);
            module.NS = value.dv_geo[0];
            module.EW = value.dv_geo[1];
        }
        for (int i = 0; i < 3; ++i)
            if (mm.geo[i].present() && mm.geo[i].kind == DB_FLOAT32)
                geo_float(r, at / mm.geo[i].index, kGeoFloatNames[i], &(module.*kGeoFloatFields[i]));
    }
}

void import_beacons(const Reader &r, day *d)
{
    if (d->dy_nbh <= 0)
        return;
    const Path root;
    Path beacons = root / r.required(root, "beacons", DB_ARRAY).index;
    Member code = r.required(beacons / 0, "code");
    Member distance = r.required(beacons / 0, "distance");
    for (int b = 0; b < d->dy_nbh; ++b) {
        qdb_beacon &beacon = d->dy_beacons[static_cast<size_t>(b)];
        beacon.code = r.integer(beacons / b / code.index, code, "code");
        beacon.distance = r.integer(beacons / b / distance.index, distance, "distance");
    }
}

// Where the members of one trip are, found once for all trips.
struct TripMembers {
    Member ids[5];
    Member flags;
    Member flag_bits[QDB_TRIP_FLAG_COUNT];
    Member comments;
    int comment_kind = 0; // of the comments' element type
    Member first_stop, last_stop;
    Member vehicle[3];
    Member source_filename;
    Member source[4];
    Member inherited, bequeathed;
    Member stop_events;
    Member times[4];
    Member counts[7];
    Member stop_flags;
    Member no_control_time_allowed;
    Member beacon_events;
    Member mpma;
};

// Finds the members of one trip once for all trips. Reading passes over most
// absent members; writing needs every member of the schema but the optional
// ones, which it writes only when the tree has them.
TripMembers find_trip_members(Db_handle db, const Path &trip, int nbh, bool writing, const char *file)
{
    const char *operation = writing ? "qdb_export_data" : "qdb_import_data";
    auto wanted = [&](const Path &parent, const char *name, int cls = -1) {
        return writing ? require_member(db, parent, name, cls, file) : find_member(db, parent, name);
    };
    auto required = [&](const Path &parent, const char *name, int cls = -1) {
        return require_member(db, parent, name, cls, file);
    };
    TripMembers t;
    for (int i = 0; i < 5; ++i)
        t.ids[i] = wanted(trip, kIdNames[i]);
    t.flags = wanted(trip, "flags", DB_BITVECTOR);
    if (t.flags.present() && DB_KIND(t.flags.kind) == DB_BITVECTOR)
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            t.flag_bits[i] = wanted(trip / t.flags.index, kTripFlagNames[i]);
    t.comments = wanted(trip, "trip_flag_comments", DB_ARRAY);
    if (t.comments.present() && DB_KIND(t.comments.kind) == DB_ARRAY) {
        uint32_t count = read_value(db, trip / t.comments.index).dv_uint32;
        if (count < QDB_TRIP_FLAG_COUNT)
            fail(QDB_ERROR_BAD_HANDLE, "%s: too few elements in trip_flag_comments array (minimum is %d, got %d)",
                 operation, QDB_TRIP_FLAG_COUNT, static_cast<int>(count));
        Db_value ignored;
        Path element = trip / t.comments.index / 0;
        if (db_get_data(db, element.count, element.index.data(), &ignored, &t.comment_kind, nullptr) != 0)
            fail_with_db_message();
        if (DB_KIND(t.comment_kind) != DB_ASCII)
            fail(QDB_ERROR_BAD_HANDLE, "%s: trip_flag_comments should be array of DB_ASCII (%02x) got %02x", operation,
                 DB_ASCII, DB_KIND(t.comment_kind));
    } else {
        t.comments = Member{};
    }
    t.first_stop = required(trip, "first_stop");
    t.last_stop = required(trip, "last_stop");
    for (int i = 0; i < 3; ++i)
        t.vehicle[i] = wanted(trip, kVehicleNames[i]);
    t.source_filename = find_member(db, trip, "trip_source_filename");
    for (int i = 0; i < 4; ++i)
        t.source[i] = find_member(db, trip, kSourceNames[i]);
    t.inherited = find_member(db, trip, "inherited");
    t.bequeathed = find_member(db, trip, "bequeathed");
    t.stop_events = required(trip, "stop_events", DB_ARRAY);
    Path stop = trip / t.stop_events.index / 0;
    for (int i = 0; i < 4; ++i)
        t.times[i] = required(stop, kStopTimeNames[i]);
    for (int i = 0; i < 7; ++i)
        t.counts[i] = required(stop, kStopCountNames[i]);
    t.stop_flags = required(stop, "flags", DB_BITVECTOR);
    t.no_control_time_allowed = wanted(stop / t.stop_flags.index, "no_control_time_allowed");
    if (nbh > 0) {
        t.beacon_events = required(trip, "beacon_events", DB_ARRAY);
        t.mpma = required(trip / t.beacon_events.index / 0, "MPMA");
    }
    return t;
}

void import_trip(const Reader &r, const TripMembers &m, const Path &at, int number, day *d, qdb_trip &trip)
{
    // Optional integers: absent or of another kind leaves them missing.
    auto optional_int = [&](const Member &member, const char *name, int32_t *out) {
        if (member.present() && holds_integer(member.kind))
            *out = r.integer(at / member.index, member, name);
    };
    for (int i = 0; i < 5; ++i)
        optional_int(m.ids[i], kIdNames[i], &(trip.*kIdFields[i]));
    for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
        if (m.flag_bits[i].present())
            trip.flags[i] = r.bit(at / m.flags.index / m.flag_bits[i].index) ? 1 : 0;
    if (m.comments.present())
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            r.text_of_checked_kind(at / m.comments.index / i, trip.trip_flag_comments[i],
                                   sizeof trip.trip_flag_comments[i]);

    int first = r.integer(at / m.first_stop.index, m.first_stop, "first_stop");
    int last = r.integer(at / m.last_stop.index, m.last_stop, "last_stop");
    // The last module indexes the trip's stop records: it must be one of the
    // route's. The first is only where the trip starts, limited to 0 .. last.
    if (last < 0 || last >= d->dy_nmh)
        fail(QDB_ERROR_BAD_HANDLE,
             "trip %d of \"%s\" runs from module %d to module %d, outside the route's modules 0..%d", number, r.file(),
             first, last, d->dy_nmh - 1);
    first = std::clamp(first, 0, last);
    trip.first_stop = static_cast<int16_t>(first);
    trip.last_stop = static_cast<int16_t>(last);

    for (int i = 0; i < 3; ++i)
        r.optional_int16(at / m.vehicle[i].index, m.vehicle[i], &(trip.*kVehicleFields[i]));
    if (m.source_filename.present())
        r.text(at / m.source_filename.index, m.source_filename, "trip_source_filename", trip.trip_source_filename,
               sizeof trip.trip_source_filename);
    for (int i = 0; i < 4; ++i)
        if (m.source[i].present())
            trip.*kSourceFields[i] = r.integer(at / m.source[i].index, m.source[i], kSourceNames[i]);
    r.optional_int16(at / m.inherited.index, m.inherited, &trip.inherited);
    r.optional_int16(at / m.bequeathed.index, m.bequeathed, &trip.bequeathed);

    Path stops = at / m.stop_events.index;
    for (int s = 0; s < d->dy_nmh; ++s) {
        stopinfo &stop = trip.stops[static_cast<size_t>(s)];
        Path event = stops / s;
        for (int i = 0; i < 4; ++i)
            stop.*kStopTimeFields[i] = r.integer(event / m.times[i].index, m.times[i], kStopTimeNames[i]);
        for (int i = 0; i < 7; ++i)
            stop.*kStopCountFields[i] = r.int16(event / m.counts[i].index, m.counts[i], kStopCountNames[i]);
    }
    qdb_compute_loads(&trip, d->dy_nmh);
    if (m.no_control_time_allowed.present())
        for (int s = 0; s < d->dy_nmh; ++s)
            trip.stops[static_cast<size_t>(s)].no_control_time_allowed =
                r.bit(stops / s / m.stop_flags.index / m.no_control_time_allowed.index) ? 1 : 0;

    if (d->dy_nbh > 0) {
        Path passings = at / m.beacon_events.index;
        for (int b = 0; b < d->dy_nbh; ++b)
            trip.beacons[static_cast<size_t>(b)].MPMA = r.integer(passings / b / m.mpma.index, m.mpma, "MPMA");
    }
}

// ---- Reading the trips straight from the data block ------------------------
//
// Every trip is an element of the one "trips" Array, so every trip has the
// layout of the first: a value of trip t lies at its place in trip 0 plus t
// trip sizes, a stop event's value of stop s at its place in stop event 0 plus
// s stop-event sizes (the same for beacon events and flag comments). Each
// place is found once by its index list; before anything is read, the last
// place every value reaches is checked to lie in the data block, so no read
// can leave it. A layout that does not pass (a compound item where a value
// belongs, a block too short) is read item by item, which says what is wrong.

// One value's place in trip 0 (and stop event, beacon event or comment 0).
struct Place {
    const Db_item *item = nullptr; // null: the member is absent
    uint64_t offset = 0;           // in the data block
    int32_t bit = -1;              // for a Bit: its position in its Bitvector
    int kind = 0;
    int size = 0;                  // bytes of a scalar
    bool is_signed = false;        // Int and time classes
    bool integer = false;          // present and of a kind that holds an integer
    bool present() const { return item != nullptr; }
};

// The value of an integer, time or Bit at bytes, decoded as db_get_data does:
// big-endian, sign-extended for the signed classes.
[[gnu::always_inline]] inline int32_t decode_integer(const unsigned char *bytes, const Place &p)
{
    uint32_t value;
    switch (p.size) {
    case 1:
        return p.is_signed ? static_cast<int8_t>(bytes[0]) : bytes[0];
    case 2:
        value = (uint32_t{bytes[0]} << 8) | bytes[1];
        return p.is_signed ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
    case 3:
        value = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
        if (p.is_signed && (value & 0x800000u) != 0)
            value |= 0xff000000u;
        return static_cast<int32_t>(value);
    case 4:
        value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
        return static_cast<int32_t>(value);
    default:
        if (DB_KIND(p.kind) == DB_BIT)
            return (bytes[p.bit >> 3] >> (p.bit & 7)) & 1;
        value = p.is_signed && (bytes[0] & 0x80) != 0 ? 0xffffffffu : 0;
        for (int i = 0; i < p.size; ++i)
            value = (value << 8) | bytes[i];
        return static_cast<int32_t>(value);
    }
}

// The size of one element of the Array at path.
bool array_element_size(Db_state *db, const Path &path, uint64_t *size)
{
    Db_address array;
    if (db_lookup_indexlist("qdb_import_data", db, path.count, path.index.data(), &array) != 0 ||
        DB_KIND(array.item->kind) != DB_ARRAY || array.item->subitems.empty())
        return false;
    *size = array.item->subitems[0].datasize;
    return true;
}

// The place of the value at address at, of a member in element 0 of an Array
// of elements elements element_size bytes apart, repeated count times step
// bytes apart within each element: false for a compound item or one whose
// last repetition would leave the block.
bool place_at(Db_state *db, const Db_address &at, uint64_t elements, uint64_t element_size, uint64_t step,
              uint64_t count, Place *out)
{
    if (db_is_compound(at.item->kind))
        return false;
    uint64_t need = DB_KIND(at.item->kind) == DB_BIT ? static_cast<uint64_t>(at.bit >> 3) + 1
                                                     : static_cast<uint64_t>(db_scalar_size(at.item->kind));
    uint64_t elements_part = 0, inner_part = 0, end = 0;
    if (count == 0 || elements == 0 || __builtin_mul_overflow(elements - 1, element_size, &elements_part) ||
        __builtin_mul_overflow(count - 1, step, &inner_part) || __builtin_add_overflow(at.offset, elements_part, &end) ||
        __builtin_add_overflow(end, inner_part, &end) || __builtin_add_overflow(end, need, &end) ||
        end > db->data_size)
        return false;
    // A Bit is read by the general decoding (size 0).
    bool bit = DB_KIND(at.item->kind) == DB_BIT;
    *out = Place{at.item,
                 at.offset,
                 at.bit,
                 at.item->kind,
                 bit ? 0 : db_scalar_size(at.item->kind),
                 DB_KIND(at.item->kind) != DB_UINT,
                 holds_integer(at.item->kind)};
    return true;
}

// The place of member m of parent in element 0 of an Array of elements
// elements element_size bytes apart, repeated count times step bytes apart
// within each element. An absent member is fine (never read); a compound one
// or one whose last repetition would leave the block is not.
bool find_place(Db_state *db, const Path &parent, const Member &m, uint64_t elements, uint64_t element_size,
                uint64_t step, uint64_t count, Place *out)
{
    if (!m.present())
        return true;
    Path path = parent / m.index;
    Db_address at;
    if (db_lookup_indexlist("qdb_import_data", db, path.count, path.index.data(), &at) != 0)
        return false;
    return place_at(db, at, elements, element_size, step, count, out);
}

// The address of member index of the Structure at parent, as looking up the
// parent's index list and index gives it; false where the parent is no
// Structure or has no such member (the lookup then says what is wrong).
bool member_address(const Db_address &parent, int index, Db_address *out)
{
    Db_item *item = parent.item;
    if (item == nullptr || DB_KIND(item->kind) != DB_STRUCTURE || index < 0 ||
        static_cast<uint32_t>(index) >= item->count || static_cast<size_t>(index) >= item->subitems.size())
        return false;
    out->item = &item->subitems[static_cast<size_t>(index)];
    out->offset = parent.offset + out->item->offset;
    out->depth = parent.depth + 1;
    out->bit = -1;
    return true;
}

// find_place for a member of the element whose address (when not null) was
// looked up once for all its members: the member's address from it, without
// a lookup of the whole list for each member.
bool find_member_place(Db_state *db, const Db_address *element, const Path &parent, const Member &m,
                       uint64_t elements, uint64_t element_size, Place *out)
{
    if (!m.present())
        return true;
    Db_address at;
    if (element && member_address(*element, m.index, &at))
        return place_at(db, at, elements, element_size, 0, 1, out);
    return find_place(db, parent, m, elements, element_size, 0, 1, out);
}

// The address of element 0 of the Array at array, or null.
const Db_address *element_address(Db_state *db, const Path &array, Db_address *out)
{
    const Path element = array / 0;
    return db_lookup_indexlist("qdb_import_data", db, element.count, element.index.data(), out) == 0 ? out : nullptr;
}

// Text of at most size - 1 characters from the bytes of a DB_ASCII item of
// width bytes, as db_get_data reads it (up to a NUL, at most all of them).
// Inline: most such texts are short or empty.
[[gnu::always_inline]] inline void copy_ascii(const unsigned char *bytes, int width, char *out, size_t size)
{
    const size_t limit = std::min(static_cast<size_t>(width), size - 1);
    if (limit == 0 || bytes[0] == 0) { // most comments are empty
        out[0] = '\0';
        return;
    }
    size_t length = 0;
    // Eight bytes at a time (all of them within the width) until a word
    // holds a NUL; that word then byte by byte, so that out is written only
    // up to the terminator.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (length + sizeof(uint64_t) <= limit) {
        uint64_t word;
        std::memcpy(&word, bytes + length, sizeof word);
        if (((word - ones) & ~word & highs) != 0)
            break;
        std::memcpy(out + length, &word, sizeof word);
        length += sizeof word;
    }
    for (; length < limit && bytes[length] != 0; ++length)
        out[length] = static_cast<char>(bytes[length]);
    out[length] = '\0';
}

// A kept timetable (qdb_kept_times) compared with the trips of a day while
// they are read, trip after trip in file order.
struct TimetableCheck {
    const int32_t *at = nullptr, *end = nullptr; // the next trip's first module, and the end
    bool same = true;                            // so far
    // The kept arrival and departure pairs of a trip from first to last when
    // the trips so far were the same and the kept trip has that stretch;
    // else null, and the check has failed. (A failed check has nothing left
    // to compare: at == end.)
    const int32_t *next(int first, int last)
    {
        const std::ptrdiff_t values = 2 * std::ptrdiff_t{last - first} + 4;
        if (values > end - at || at[0] != first || at[1] != last) {
            differs();
            return nullptr;
        }
        const int32_t *pairs = at + 2;
        at += values;
        return pairs;
    }
    // A trip was found to differ: the trips after it are not compared.
    void differs()
    {
        same = false;
        at = end;
    }
    bool all_same() const { return same && at == end; }
};

// Where this program writes a trip's values before its stop events, from its
// first (trip_id) on, when its stop numbers take one byte each (routes of
// fewer than 128 modules).
struct WrittenTrip {
    static constexpr uint64_t ids = 0;   // five Int32
    static constexpr uint64_t flags = 20; // Bitvector of the four, one byte
    static constexpr uint64_t first_stop = 149, last_stop = 150;
    static constexpr uint64_t vehicle = 151;   // three Int16
    static constexpr uint64_t odometers = 177; // two Int32
    static constexpr uint64_t times = 185;     // two HHMMSS
    static constexpr uint64_t inherited = 191, bequeathed = 193;
    // A stop event's size, and its no-control bit's byte from its first time.
    static constexpr uint64_t stop_step = 27, no_control = 26;
};

class DirectTrips {
public:
    DirectTrips(Db_handle db, const char *file) : db_(db), file_(file) {}
    // The places found for another db of the same item tree hold for this
    // one: its data block and file name instead.
    void rebind(Db_handle db, const char *file)
    {
        db_ = db;
        file_ = file;
    }

    // Finds every place and checks the whole stretch; false when the trips
    // must be read item by item.
    bool prepare(const Path &trips, const TripMembers &m, const day *d)
    {
        if (!db_->data || d->dy_nth <= 0)
            return false;
        nth_ = static_cast<uint64_t>(d->dy_nth);
        Path trip = trips / 0;
        bool ok = element_size(trips, &trip_size_);
        for (int i = 0; i < 5; ++i)
            ok = ok && place(trip, m.ids[i], &ids_[i], 0, 1);
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            ok = ok && (!m.flag_bits[i].present() || place(trip / m.flags.index, m.flag_bits[i], &flag_bits_[i], 0, 1));
        if (ok && m.comments.present()) {
            Path comments = trip / m.comments.index;
            Member first{0, m.comment_kind};
            ok = element_size(comments, &comment_size_) &&
                 place(comments, first, &comment_, comment_size_, QDB_TRIP_FLAG_COUNT);
        }
        ok = ok && place(trip, m.first_stop, &first_stop_, 0, 1) && place(trip, m.last_stop, &last_stop_, 0, 1);
        for (int i = 0; i < 3; ++i)
            ok = ok && place(trip, m.vehicle[i], &vehicle_[i], 0, 1);
        ok = ok && place(trip, m.source_filename, &source_filename_, 0, 1);
        for (int i = 0; i < 4; ++i)
            ok = ok && place(trip, m.source[i], &source_[i], 0, 1);
        ok = ok && place(trip, m.inherited, &inherited_, 0, 1) && place(trip, m.bequeathed, &bequeathed_, 0, 1);

        Path stops = trip / m.stop_events.index;
        uint64_t nmh = static_cast<uint64_t>(d->dy_nmh);
        ok = ok && element_size(stops, &stop_size_);
        for (int i = 0; i < 4; ++i)
            ok = ok && place(stops / 0, m.times[i], &times_[i], stop_size_, nmh);
        for (int i = 0; i < 7; ++i)
            ok = ok && place(stops / 0, m.counts[i], &counts_[i], stop_size_, nmh);
        usual_trip_values_ = ok && usual_kinds();
        // The trip's begin and end times each read as four bytes when a byte
        // of the block follows each of the last trip's.
        trip_times_in_four_ = usual_trip_values_;
        for (int i = 2; i < 4; ++i)
            trip_times_in_four_ =
                trip_times_in_four_ && source_[i].offset + (nth_ - 1) * trip_size_ + 4 <= db_->data_size;
        // The four trip flags in one byte, as this program writes them: that
        // byte's value gives all four through a table.
        flags_in_one_byte_ = usual_trip_values_;
        const auto flag_byte = [](const Place &p) { return p.offset + static_cast<uint64_t>(p.bit >> 3); };
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            flags_in_one_byte_ = flags_in_one_byte_ && flag_byte(flag_bits_[i]) == flag_byte(flag_bits_[0]);
        if (flags_in_one_byte_) {
            flag_byte_ = flag_byte(flag_bits_[0]);
            for (unsigned value = 0; value < flag_spread_.size(); ++value)
                for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
                    flag_spread_[value][static_cast<size_t>(i)] =
                        static_cast<uint8_t>((value >> (flag_bits_[i].bit & 7)) & 1);
        }
        // Every value before the stop events where this program writes it,
        // with stop numbers of one byte: read from fixed places.
        written_trip_ = flags_in_one_byte_ && trip_times_in_four_ && first_stop_.size == 1 && last_stop_.size == 1;
        if (written_trip_) {
            const uint64_t base = ids_[0].offset;
            const auto at = [base](const Place &p, uint64_t place) { return p.offset == base + place; };
            for (int i = 0; i < 5; ++i)
                written_trip_ = written_trip_ && at(ids_[i], WrittenTrip::ids + 4 * uint64_t(i));
            written_trip_ = written_trip_ && flag_byte_ == base + WrittenTrip::flags &&
                            at(first_stop_, WrittenTrip::first_stop) && at(last_stop_, WrittenTrip::last_stop);
            for (int i = 0; i < 3; ++i)
                written_trip_ = written_trip_ && at(vehicle_[i], WrittenTrip::vehicle + 2 * uint64_t(i));
            written_trip_ = written_trip_ && at(source_[0], WrittenTrip::odometers) &&
                            at(source_[1], WrittenTrip::odometers + 4) && at(source_[2], WrittenTrip::times) &&
                            at(source_[3], WrittenTrip::times + 3) && at(inherited_, WrittenTrip::inherited) &&
                            at(bequeathed_, WrittenTrip::bequeathed) &&
                            // the ids read as 32 bytes
                            base + (nth_ - 1) * trip_size_ + 32 <= db_->data_size;
        }
        usual_stop_events_ = ok;
        for (int i = 0; i < 4; ++i)
            usual_stop_events_ = usual_stop_events_ && times_[i].kind == DB_HHMMSS;
        for (int i = 0; i < 7; ++i)
            usual_stop_events_ = usual_stop_events_ && counts_[i].kind == DB_INT16;
        // As this program writes them: the four times, then the seven counts,
        // with nothing between. Each time can then be read as four bytes, the
        // fourth being the next value's, always inside the block.
        packed_stop_events_ = usual_stop_events_;
        for (int i = 0; i < 4; ++i)
            packed_stop_events_ = packed_stop_events_ && times_[i].offset == times_[0].offset + 3 * uint64_t(i);
        for (int i = 0; i < 7; ++i)
            packed_stop_events_ = packed_stop_events_ && counts_[i].offset == times_[0].offset + 12 + 2 * uint64_t(i);
        // The seven counts can then be read as 16 bytes, when the last stop
        // event of the last trip has two more bytes of the block after them
        // (the counts' end was checked to lie inside, so this cannot overflow).
        wide_counts_ = ok && packed_stop_events_ &&
                       counts_[6].offset + (nth_ - 1) * trip_size_ + (nmh - 1) * stop_size_ + 2 + 2 <= db_->data_size;
#if QDB_SSSE3_STOP_EVENTS
        // The times as the 16 bytes from the first one too: inside what the counts need.
        static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
        ssse3_ = wide_counts_ && has_ssse3 && !qdb_import_without_ssse3;
        // A stop event's 32 bytes of records in one register (AVX2), from
        // one load of the 32 bytes that end where the counts' 16 do (four
        // before the first time: the stop events lie that far into the
        // block), one shuffle, one shift.
        static const bool has_avx2 = __builtin_cpu_supports("avx2");
        avx2_ = ssse3_ && has_avx2 && !qdb_import_without_avx2 && times_[0].offset >= 4;
#endif
        ok = ok && (!m.no_control_time_allowed.present() ||
                    place(stops / 0 / m.stop_flags.index, m.no_control_time_allowed, &no_control_, stop_size_, nmh));
#if QDB_SSSE3_STOP_EVENTS
        if (ok && avx2_) {
            // A stop's load and no-control byte, as read_stops_avx2 writes
            // them, by the byte that holds the no-control bit.
            const unsigned mask = 1u << (no_control_.bit & 7);
            for (unsigned value = 0; value < stop_tail_.size(); ++value)
                stop_tail_[value] = stop_tail((value & mask) != 0 ? 1 : 0);
            written_stops_ = no_control_.present() && stop_size_ == WrittenTrip::stop_step &&
                             no_control_.offset + static_cast<uint64_t>(no_control_.bit >> 3) ==
                                 times_[0].offset + WrittenTrip::no_control;
        }
#endif
        if (ok && d->dy_nbh > 0) {
            Path passings = trip / m.beacon_events.index;
            ok = element_size(passings, &beacon_size_) &&
                 place(passings / 0, m.mpma, &mpma_, beacon_size_, static_cast<uint64_t>(d->dy_nbh));
        }
        return ok;
    }

    // As import_trip, reading the values of trip number straight from the block.
    // The trip's values before its stop events, of any kinds.
    void import_trip_values(int number, uint64_t at, day *d, qdb_trip &trip) const
    {
        for (int i = 0; i < 5; ++i)
            if (ids_[i].integer)
                trip.*kIdFields[i] = integer(ids_[i], at, kIdNames[i]);
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            if (flag_bits_[i].present())
                trip.flags[i] = integer(flag_bits_[i], at, kTripFlagNames[i]) != 0 ? 1 : 0;
        if (comment_.present())
            for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
                text(comment_, at + static_cast<uint64_t>(i) * comment_size_, trip.trip_flag_comments[i],
                     sizeof trip.trip_flag_comments[i]);

        int first = integer(first_stop_, at, "first_stop");
        int last = integer(last_stop_, at, "last_stop");
        set_stretch(number, first, last, d->dy_nmh, trip);

        for (int i = 0; i < 3; ++i)
            optional_int16(vehicle_[i], at, &(trip.*kVehicleFields[i]));
        if (source_filename_.present()) {
            if (DB_KIND(source_filename_.kind) != DB_ASCII)
                fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" has kind %s, expected text", "trip_source_filename",
                     file_, kind_name(source_filename_.kind));
            text(source_filename_, at, trip.trip_source_filename, sizeof trip.trip_source_filename);
        }
        for (int i = 0; i < 4; ++i)
            if (source_[i].present())
                trip.*kSourceFields[i] = integer(source_[i], at, kSourceNames[i]);
        optional_int16(inherited_, at, &trip.inherited);
        optional_int16(bequeathed_, at, &trip.bequeathed);
    }

    // import_trip_values of the kinds this program writes (usual_trip_values_):
    // nothing to check but the trip's stretch of modules.
    void import_usual_trip_values(int number, uint64_t at, day *d, qdb_trip &trip) const
    {
        const unsigned char *values = db_->data.get() + at;
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i)
            trip.*kIdFields[i] = int32_at(values + ids_[i].offset);
        if (flags_in_one_byte_) {
            static_assert(sizeof trip.flags == sizeof flag_spread_[0]);
            std::memcpy(trip.flags, flag_spread_[values[flag_byte_]].data(), sizeof trip.flags);
        } else {
            for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i) {
                const int32_t bit = flag_bits_[i].bit;
                trip.flags[i] = static_cast<uint8_t>(
                    (values[flag_bits_[i].offset + static_cast<uint64_t>(bit >> 3)] >> (bit & 7)) & 1);
            }
        }
        const bool texts = !d->dy_deferred.texts;
        if (texts) {
#pragma GCC unroll 4
            for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
                copy_ascii(values + comment_.offset + static_cast<uint64_t>(i) * comment_size_, comment_.size,
                           trip.trip_flag_comments[i], sizeof trip.trip_flag_comments[i]);
        }
        auto stop_number = [values](const Place &p) {
            return p.size == 1 ? static_cast<int>(static_cast<int8_t>(values[p.offset]))
                               : static_cast<int>(int16_at(values + p.offset));
        };
        set_stretch(number, stop_number(first_stop_), stop_number(last_stop_), d->dy_nmh, trip);
        for (int i = 0; i < 3; ++i)
            trip.*kVehicleFields[i] = int16_at(values + vehicle_[i].offset);
        if (texts)
            copy_ascii(values + source_filename_.offset, source_filename_.size, trip.trip_source_filename,
                       sizeof trip.trip_source_filename);
        trip.begin_odometer_value = int32_at(values + source_[0].offset);
        trip.end_odometer_value = int32_at(values + source_[1].offset);
        if (trip_times_in_four_) {
            trip.begin_time = hhmmss_in_four(values + source_[2].offset);
            trip.end_time = hhmmss_in_four(values + source_[3].offset);
        } else {
            trip.begin_time = hhmmss(values + source_[2].offset);
            trip.end_time = hhmmss(values + source_[3].offset);
        }
        trip.inherited = int16_at(values + inherited_.offset);
        trip.bequeathed = int16_at(values + bequeathed_.offset);
    }

    // The trip's first and last module as read; refused when the last is not
    // one of the route's.
    void set_stretch(int number, int first, int last, int nmh, qdb_trip &trip) const
    {
        if (static_cast<unsigned>(last) >= static_cast<unsigned>(nmh)) // or below 0
            fail(QDB_ERROR_BAD_HANDLE,
                 "trip %d of \"%s\" runs from module %d to module %d, outside the route's modules 0..%d", number,
                 file_, first, last, nmh - 1);
        first = std::clamp(first, 0, last);
        trip.first_stop = static_cast<int16_t>(first);
        trip.last_stop = static_cast<int16_t>(last);
    }

    // Every trip of d, in file order. check, when not null, compares each
    // trip's stretch and timetable times with a kept timetable's next trip (on
    // the AVX2 path only: see compares_timetables).
    // The day was made with its trips' values and texts unset (qdb_new_day):
    // only the reading of trips written as WrittenTrip says sets every value,
    // their texts left in the block until asked.
    void import_all(day *d, TimetableCheck *check) const
    {
#if QDB_SSSE3_STOP_EVENTS
        if (packed_stop_events_ && avx2_) {
            import_all_avx2(d, check);
            return;
        }
#endif
        qdb_set_trip_values_missing(d);
        for (int t = 0; t < d->dy_nth; ++t)
            import_trip(t, d, d->dy_trips[static_cast<size_t>(t)]);
    }

private:
#if QDB_SSSE3_STOP_EVENTS
    // import_all's trips in one function built for AVX2: each trip's reading
    // and its stop events' inline, what stays the same from trip to trip
    // (shuffles, places) held across them.
    __attribute__((target("avx2"))) void import_all_avx2(day *d, TimetableCheck *check) const
    {
        // The texts are left in the block (see deferral) whenever the values are of the usual kinds.
        if (written_trip_ && written_stops_ && d->dy_deferred.texts) {
            trips_avx2<true, true>(d, check);
            return;
        }
        qdb_set_trip_values_missing(d);
        if (no_control_.present())
            trips_avx2<false, true>(d, check);
        else
            trips_avx2<false, false>(d, check);
    }
    // Written: every value before the stop events from its place in
    // WrittenTrip, the texts left in the block; the stop events' steps and
    // no-control bytes where WrittenTrip has them. WithFlags: the stop events
    // have a no-control bit. What a trip's reading needs of the day is taken
    // once, before its first trip.
    template <bool Written, bool WithFlags>
    [[gnu::always_inline]] __attribute__((target("avx2"))) inline void trips_avx2(day *d, TimetableCheck *check) const
    {
        static_assert(WithFlags || !Written);
        const unsigned char *data = db_->data.get();
        const int nth = d->dy_nth, nmh = d->dy_nmh;
        const uint64_t events = times_[0].offset;
        // The byte holding a stop's no-control bit, from its first time.
        std::ptrdiff_t to_flags = 0;
        if constexpr (Written)
            to_flags = WrittenTrip::no_control;
        else if constexpr (WithFlags)
            to_flags = static_cast<std::ptrdiff_t>(no_control_.offset + static_cast<uint64_t>(no_control_.bit >> 3)) -
                       static_cast<std::ptrdiff_t>(events);
        // The passing times as after_stops reads them: as HHMMSS unless left
        // in the block, else item by item (where a kind can be refused).
        enum { kLeft, kHhmmss, kByItem } passings = kLeft;
        if (d->dy_nbh > 0 && mpma_.kind == DB_HHMMSS)
            passings = d->dy_deferred.passings ? kLeft : kHhmmss;
        else if (d->dy_nbh > 0)
            passings = kByItem;
        const uint64_t none = stop_tail(0);
        // The check's place in the kept timetable held here, trip to trip.
        TimetableCheck kept_trips = check ? *check : TimetableCheck{};
        // The differences of the times compared so far: the trips after one
        // that differs are still compared (a day seldom differs), the check
        // fails once, after the last trip.
        __m256i differs = _mm256_setzero_si256();
        qdb_trip *trip = d->dy_trips.data();
        uint64_t at = 0;
        for (int t = 0; t < nth; ++t, ++trip, at += trip_size_) {
            if constexpr (Written)
                written_trip_values(t, at, data, nmh, *trip);
            else
                trip_values(t, d, *trip);
            const int first = trip->first_stop, last = trip->last_stop;
            stopinfo *stops = trip->stops.begin();
            const int32_t *kept = check ? kept_trips.next(first, last) : nullptr;
            const unsigned char *event = data + at + events;
            const bool counted =
                kept ? read_stops_avx2<WithFlags, Written, true>(event, to_flags, nmh, first, last, stops, kept,
                                                                 &differs)
                     : read_stops_avx2<WithFlags, Written, false>(event, to_flags, nmh, first, last, stops, nullptr,
                                                                  nullptr);
            // The record after the last module as qdb_new leaves it: no
            // load, as every stop's so far; a trip that counted nothing
            // keeps them so.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(stops + nmh), _mm256_setzero_si256());
            std::memcpy(reinterpret_cast<unsigned char *>(stops + nmh) + 32, &none, sizeof none);
            if (counted)
                set_counted_loads_avx2(*trip);
            if (passings != kLeft) [[unlikely]] {
                if (passings == kHhmmss)
                    read_passings(data + mpma_.offset + at, beacon_size_, d->dy_nbh, *trip);
                else
                    for (int b = 0; b < d->dy_nbh; ++b)
                        trip->beacons[static_cast<size_t>(b)].MPMA =
                            integer(mpma_, at + static_cast<uint64_t>(b) * beacon_size_, "MPMA");
            }
        }
        if (!_mm256_testz_si256(differs, differs))
            kept_trips.differs();
        if (check)
            *check = kept_trips;
    }

    // import_usual_trip_values of a trip written as WrittenTrip says (at:
    // where it lies), its texts left in the block: the five ids in one register, put in the
    // record's order, each turned to the processor's byte order.
    [[gnu::always_inline]] __attribute__((target("avx2"))) inline uint64_t
    written_trip_values(int number, uint64_t at, const unsigned char *data, int nmh, qdb_trip &trip) const
    {
        static_assert(offsetof(qdb_trip, shift) == offsetof(qdb_trip, trip_id) + 4 &&
                      offsetof(qdb_trip, driver_id) == offsetof(qdb_trip, trip_id) + 8 &&
                      offsetof(qdb_trip, vehicle_id) == offsetof(qdb_trip, trip_id) + 12);
        const unsigned char *values = data + at + ids_[0].offset;
        // In the file trip_id, shift, observed_shift, driver_id, vehicle_id.
        const __m256i order = _mm256_setr_epi32(0, 1, 3, 4, 2, 2, 2, 2);
        const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, //
                                              3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        const __m256i ids = _mm256_shuffle_epi8(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values)), order), swap);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&trip.trip_id), _mm256_castsi256_si128(ids));
        // The 16 bytes after them in the record: observed_shift, the three
        // vehicle counts, inherited and bequeathed (and two of padding),
        // gathered from three places into one register.
        static_assert(offsetof(qdb_trip, observed_shift) == offsetof(qdb_trip, trip_id) + 16 &&
                      offsetof(qdb_trip, vehicle_seats) == offsetof(qdb_trip, trip_id) + 20 &&
                      offsetof(qdb_trip, vehicle_stands) == offsetof(qdb_trip, trip_id) + 22 &&
                      offsetof(qdb_trip, vehicle_max_load) == offsetof(qdb_trip, trip_id) + 24 &&
                      offsetof(qdb_trip, inherited) == offsetof(qdb_trip, trip_id) + 26 &&
                      offsetof(qdb_trip, bequeathed) == offsetof(qdb_trip, trip_id) + 28 &&
                      offsetof(qdb_trip, beacons) >= offsetof(qdb_trip, trip_id) + 32);
        // As read, bytes 0-5: the vehicle counts (6-7: the two bytes after
        // them, unused); 8-11: inherited and bequeathed; 12-15: observed_shift.
        static_assert(WrittenTrip::vehicle + 8 <= WrittenTrip::odometers &&
                      WrittenTrip::bequeathed == WrittenTrip::inherited + 2);
        auto four = [](const unsigned char *bytes) {
            int32_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        };
        __m128i rest = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(values + WrittenTrip::vehicle));
        rest = _mm_insert_epi32(rest, four(values + WrittenTrip::inherited), 2);
        rest = _mm_insert_epi32(rest, four(values + 8), 3);
        const __m128i rest_order = _mm_setr_epi8(15, 14, 13, 12, 1, 0, 3, 2, 5, 4, 9, 8, 11, 10, -1, -1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&trip.observed_shift), _mm_shuffle_epi8(rest, rest_order));
        static_assert(sizeof trip.flags == sizeof flag_spread_[0]);
        std::memcpy(trip.flags, flag_spread_[values[WrittenTrip::flags]].data(), sizeof trip.flags);
        set_stretch(number, static_cast<int8_t>(values[WrittenTrip::first_stop]),
                    static_cast<int8_t>(values[WrittenTrip::last_stop]), nmh, trip);
        // The two odometer values and the begin and end times, side by side
        // in the record as in the file, from one 16-byte read (inside the
        // trip: inherited and bequeathed follow); each time's three bytes to
        // the top of its lane, then shifted down with their sign.
        static_assert(offsetof(qdb_trip, end_odometer_value) == offsetof(qdb_trip, begin_odometer_value) + 4 &&
                      offsetof(qdb_trip, begin_time) == offsetof(qdb_trip, begin_odometer_value) + 8 &&
                      offsetof(qdb_trip, end_time) == offsetof(qdb_trip, begin_odometer_value) + 12);
        static_assert(WrittenTrip::times == WrittenTrip::odometers + 8 &&
                      WrittenTrip::odometers + 16 <= WrittenTrip::bequeathed + 2);
        const __m128i run_order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, -1, 10, 9, 8, -1, 13, 12, 11);
        const __m128i run = _mm_srav_epi32(
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(values + WrittenTrip::odometers)),
                             run_order),
            _mm_setr_epi32(0, 0, 8, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&trip.begin_odometer_value), run);
        return at;
    }
#endif

    // The values of trip number before its stop events; returns where the
    // trip lies in the block.
    [[gnu::always_inline]] inline uint64_t trip_values(int number, day *d, qdb_trip &trip) const
    {
        const uint64_t at = static_cast<uint64_t>(number) * trip_size_;
        if (usual_trip_values_)
            import_usual_trip_values(number, at, d, trip);
        else
            import_trip_values(number, at, d, trip);
        return at;
    }

    // One trip, its stop events read as the block's layout and the processor
    // allow, but not with AVX2 (import_all_avx2 does that).
    void import_trip(int number, day *d, qdb_trip &trip) const
    {
        const uint64_t at = trip_values(number, d, trip);
        const int first = trip.first_stop;
        const int last = trip.last_stop;

        bool flags_read = false;
        bool counted = false; // read with SSSE3: whether a count above 0 lies in first .. last - 1
        if (packed_stop_events_) {
            const unsigned char *event = db_->data.get() + at + times_[0].offset;
            const unsigned char *flags = no_control_.present() ? db_->data.get() + at + no_control_.offset : nullptr;
            if (ssse3_)
                counted = read_stops_ssse3(event, flags, d->dy_nmh, first, last, trip);
            else if (flags && wide_counts_)
                read_packed_stops<true, true>(event, flags, d->dy_nmh, trip);
            else if (flags)
                read_packed_stops<true, false>(event, flags, d->dy_nmh, trip);
            else if (wide_counts_)
                read_packed_stops<false, true>(event, nullptr, d->dy_nmh, trip);
            else
                read_packed_stops<false, false>(event, nullptr, d->dy_nmh, trip);
            flags_read = flags != nullptr;
        } else if (usual_stop_events_) {
            // Nothing to check: every time fits, every Int16 is a count.
            const unsigned char *event = db_->data.get() + at;
            for (int s = 0; s < d->dy_nmh; ++s, event += stop_size_) {
                stopinfo &stop = trip.stops[static_cast<size_t>(s)];
                stop.MAT = hhmmss(event + times_[0].offset);
                stop.MLT = hhmmss(event + times_[1].offset);
                stop.MAA = hhmmss(event + times_[2].offset);
                stop.MLA = hhmmss(event + times_[3].offset);
                stop.TSA = int16_at(event + counts_[0].offset);
                stop.TDSA = int16_at(event + counts_[1].offset);
                stop.TCSA = int16_at(event + counts_[2].offset);
                stop.TDMA = int16_at(event + counts_[3].offset);
                stop.TCMA = int16_at(event + counts_[4].offset);
                stop.NPAA = int16_at(event + counts_[5].offset);
                stop.NPBA = int16_at(event + counts_[6].offset);
            }
        } else {
            for (int s = 0; s < d->dy_nmh; ++s) {
                stopinfo &stop = trip.stops[static_cast<size_t>(s)];
                uint64_t event = at + static_cast<uint64_t>(s) * stop_size_;
                for (int i = 0; i < 4; ++i)
                    stop.*kStopTimeFields[i] = integer(times_[i], event, kStopTimeNames[i]);
                for (int i = 0; i < 7; ++i)
                    stop.*kStopCountFields[i] = int16(counts_[i], event, kStopCountNames[i]);
            }
        }
        after_stops(at, d, trip, counted, flags_read);
    }

    // What a trip's reading sets after its stop events (at: where the trip
    // lies; counted and flags_read as the stop events' reading tells); the
    // same as trips_avx2 sets.
    [[gnu::always_inline]] inline void after_stops(uint64_t at, day *d, qdb_trip &trip, bool counted,
                                                   bool flags_read) const
    {
        // The day was made with its records unset (qdb_new_day): the record
        // after the last module as qdb_new leaves it, its load computed next.
        stopinfo &after = trip.stops[static_cast<size_t>(d->dy_nmh)];
        if (packed_stop_events_ && ssse3_) {
            // No load, as every stop's so far: a trip that counted nothing
            // keeps them so. Copied from a constant: built on the stack, its
            // last eight bytes were read back before its stores had landed.
            static constexpr stopinfo without_load{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, QDB_NO_VALUE, 0};
            after = without_load;
            if (counted)
                set_counted_loads(trip);
        } else {
            after = stopinfo{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            qdb_compute_loads(&trip, d->dy_nmh);
        }
        if (no_control_.present() && !flags_read) {
            // A member of a Bitvector is a Bit: always a number.
            const unsigned char *flags = db_->data.get() + no_control_.offset + at;
            const int32_t bit = no_control_.bit;
            for (int s = 0; s < d->dy_nmh; ++s, flags += stop_size_)
                trip.stops[static_cast<size_t>(s)].no_control_time_allowed =
                    static_cast<uint8_t>((flags[bit >> 3] >> (bit & 7)) & 1);
        } else if (!no_control_.present()) {
            for (int s = 0; s < d->dy_nmh; ++s)
                trip.stops[static_cast<size_t>(s)].no_control_time_allowed = 0;
        }
        if (d->dy_nbh > 0 && mpma_.kind == DB_HHMMSS) {
            if (!d->dy_deferred.passings)
                read_passings(db_->data.get() + mpma_.offset + at, beacon_size_, d->dy_nbh, trip);
        } else {
            for (int b = 0; b < d->dy_nbh; ++b)
                trip.beacons[static_cast<size_t>(b)].MPMA =
                    integer(mpma_, at + static_cast<uint64_t>(b) * beacon_size_, "MPMA");
        }
    }

public:
    // Whether import_all compares the trips with a kept timetable it is given.
    bool compares_timetables() const
    {
#if QDB_SSSE3_STOP_EVENTS
        return packed_stop_events_ && avx2_;
#else
        return false;
#endif
    }

    // What of the trips import_trip may leave in the block for later
    // (qdb_deferred): the texts when every trip value is of the usual kinds,
    // the passing times when they are HHMMSS (nothing can fail then).
    qdb_deferred deferral(const day *d) const
    {
        qdb_deferred later;
        later.trip_size = trip_size_;
        if (usual_trip_values_) {
            later.texts = true;
            later.comment_at = comment_.offset;
            later.comment_step = comment_size_;
            later.comment_width = comment_.size;
            later.source_at = source_filename_.offset;
            later.source_width = source_filename_.size;
        }
        if (d->dy_nbh > 0 && mpma_.kind == DB_HHMMSS) {
            later.passings = true;
            later.passing_at = mpma_.offset;
            later.passing_step = beacon_size_;
        }
        return later;
    }

    // The passing times of a trip, HHMMSS each, the first at passing, the next
    // step bytes on: the next passing's bytes follow each but the last one's,
    // so each is read as four bytes.
    static void read_passings(const unsigned char *passing, uint64_t step, int nbh, qdb_trip &trip)
    {
        beaconinfo *beacon = trip.beacons.begin();
        for (int b = 0; b + 1 < nbh; ++b, ++beacon, passing += step)
            beacon->MPMA = hhmmss_in_four(passing);
        beacon->MPMA = hhmmss(passing);
    }

    // The texts and passing times left in the block (see deferral) of every
    // trip of d, read from data as import_trip would have read them.
    static void read_deferred(const unsigned char *data, day *d)
    {
        const qdb_deferred &later = d->dy_deferred;
        for (size_t t = 0; t < d->dy_trips.size(); ++t) {
            qdb_trip &trip = d->dy_trips[t];
            const unsigned char *values = data + static_cast<uint64_t>(t) * later.trip_size;
            if (later.texts) {
                for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
                    copy_ascii(values + later.comment_at + static_cast<uint64_t>(i) * later.comment_step,
                               later.comment_width, trip.trip_flag_comments[i], sizeof trip.trip_flag_comments[i]);
                copy_ascii(values + later.source_at, later.source_width, trip.trip_source_filename,
                           sizeof trip.trip_source_filename);
            }
            if (later.passings)
                read_passings(values + later.passing_at, later.passing_step, d->dy_nbh, trip);
        }
    }

private:
    // The stop events of the layout this program writes, each from its first
    // time (event) and, when WithFlags, the byte holding its no-control bit
    // (flags): one pass over the stops. WideCounts: the seven counts read as
    // the 16 bytes from the first one (see wide_counts_).
    template <bool WithFlags, bool WideCounts>
    void read_packed_stops(const unsigned char *event, const unsigned char *flags, int nmh, qdb_trip &trip) const
    {
        const int32_t bit = no_control_.bit;
        const unsigned mask = 1u << (bit & 7);
        if constexpr (WithFlags)
            flags += bit >> 3;
        stopinfo *stop = trip.stops.begin();
        for (int s = 0; s < nmh; ++s, ++stop, event += stop_size_) {
            stop->MAT = hhmmss_in_four(event);
            stop->MLT = hhmmss_in_four(event + 3);
            stop->MAA = hhmmss_in_four(event + 6);
            stop->MLA = hhmmss_in_four(event + 9);
            if constexpr (WideCounts) {
                read_counts_wide(event + 12, stop);
            } else {
                stop->TSA = int16_at(event + 12);
                stop->TDSA = int16_at(event + 14);
                stop->TCSA = int16_at(event + 16);
                stop->TDMA = int16_at(event + 18);
                stop->TCMA = int16_at(event + 20);
                stop->NPAA = int16_at(event + 22);
                stop->NPBA = int16_at(event + 24);
            }
            if constexpr (WithFlags) {
                stop->no_control_time_allowed = (*flags & mask) != 0 ? 1 : 0;
                flags += stop_size_;
            }
        }
    }

    // qdb_set_loads(&trip, true) of a trip whose records all hold no load yet
    // (read_stops_ssse3 and read_stops_avx2 leave them so, after_stops and
    // trips_avx2 the record after the route's last module): the loads from its first module
    // to the one after its last, four stops at a time where SSE2 is there;
    // the others stay without.
    [[gnu::always_inline]] static inline void set_counted_loads(qdb_trip &trip)
    {
        stopinfo *stops = trip.stops.begin();
        const int first = trip.first_stop;
        const int32_t load = first_load(trip);
        stops[first].NPA = load;
        loads_from(stops, first, trip.last_stop, load);
    }
#if QDB_SSSE3_STOP_EVENTS
    // set_counted_loads eight stops at a time (AVX2), the rest as it does.
    [[gnu::always_inline]] __attribute__((target("avx2"))) static inline void set_counted_loads_avx2(qdb_trip &trip)
    {
        stopinfo *stops = trip.stops.begin();
        const int first = trip.first_stop;
        const int last = trip.last_stop;
        int32_t load = first_load(trip);
        stops[first].NPA = load;
        int s = first;
        // As loads_from, with eight lanes: the running sums within each half,
        // then the low half's last one added to the high half.
        const __m256i difference = _mm256_set1_epi32(0x0001ffff);
        const __m256i missing = _mm256_set1_epi16(-1);
        const __m256i highest = _mm256_set1_epi32(7);
        __m256i carried = _mm256_set1_epi32(load);
        for (; last - s >= 7; s += 8) {
            const __m128i low = _mm_setr_epi32(counts_at(stops, s), counts_at(stops, s + 1), counts_at(stops, s + 2),
                                               counts_at(stops, s + 3));
            const __m128i high = _mm_setr_epi32(counts_at(stops, s + 4), counts_at(stops, s + 5),
                                                counts_at(stops, s + 6), counts_at(stops, s + 7));
            __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            pairs = _mm256_andnot_si256(_mm256_cmpeq_epi16(pairs, missing), pairs); // a missing count adds nothing
            __m256i loads = _mm256_madd_epi16(pairs, difference);
            loads = _mm256_add_epi32(loads, _mm256_slli_si256(loads, 4));
            loads = _mm256_add_epi32(loads, _mm256_slli_si256(loads, 8));
            // The low half's sum into every lane of the high half (the low half gets zeros).
            loads = _mm256_add_epi32(loads, _mm256_permute2x128_si256(_mm256_shuffle_epi32(loads, 0xff),
                                                                      _mm256_shuffle_epi32(loads, 0xff), 0x08));
            loads = _mm256_add_epi32(loads, carried);
            const __m128i first_four = _mm256_castsi256_si128(loads);
            const __m128i last_four = _mm256_extracti128_si256(loads, 1);
            stops[s + 1].NPA = _mm_cvtsi128_si32(first_four);
            stops[s + 2].NPA = _mm_extract_epi32(first_four, 1);
            stops[s + 3].NPA = _mm_extract_epi32(first_four, 2);
            stops[s + 4].NPA = _mm_extract_epi32(first_four, 3);
            stops[s + 5].NPA = _mm_cvtsi128_si32(last_four);
            stops[s + 6].NPA = _mm_extract_epi32(last_four, 1);
            stops[s + 7].NPA = _mm_extract_epi32(last_four, 2);
            stops[s + 8].NPA = _mm_extract_epi32(last_four, 3);
            carried = _mm256_permutevar8x32_epi32(loads, highest);
        }
        load = _mm256_cvtsi256_si32(carried);
        loads_from(stops, s, last, load);
    }
#endif
    // The load before the first module: those on board before it, less those
    // alighting there.
    static int32_t first_load(const qdb_trip &trip)
    {
        return known(trip.inherited) + known(trip.stops.begin()[trip.first_stop].NPAA);
    }
    static int32_t known(int16_t value) { return value == -1 ? 0 : static_cast<int32_t>(value); }
    // A stop's alighting count in the low half of a 32-bit value, its
    // boarding count in the high half.
    static int32_t counts_at(const stopinfo *stops, int stop)
    {
        static_assert(offsetof(stopinfo, NPBA) == offsetof(stopinfo, NPAA) + 2);
        int32_t pair;
        std::memcpy(&pair, &stops[stop].NPAA, sizeof pair);
        return pair;
    }
    // The loads after the stops from s to last (s's own load is load), four
    // stops at a time where SSE2 is there.
    [[gnu::always_inline]] static inline void loads_from(stopinfo *stops, int s, int last, int32_t load)
    {
#if defined(__SSE2__)
        // One multiply-add of a stop's two counts gives boarding less
        // alighting, exact for any two 16-bit values.
        const __m128i difference = _mm_set1_epi32(0x0001ffff);
        const __m128i missing = _mm_set1_epi16(-1);
        // The four pairs are put together and the loads taken apart in
        // registers: built on the stack (as _mm_setr_epi32 of four loads
        // compiles), the 16-byte read of two 8-byte writes just made waits
        // for them to reach the cache, four stops at a time.
        __m128i carried = _mm_set1_epi32(load);
        for (; last - s >= 3; s += 4) {
            const __m128i low = _mm_unpacklo_epi32(_mm_cvtsi32_si128(counts_at(stops, s)),
                                                   _mm_cvtsi32_si128(counts_at(stops, s + 1)));
            const __m128i high = _mm_unpacklo_epi32(_mm_cvtsi32_si128(counts_at(stops, s + 2)),
                                                    _mm_cvtsi32_si128(counts_at(stops, s + 3)));
            __m128i pairs = _mm_unpacklo_epi64(low, high);
            pairs = _mm_andnot_si128(_mm_cmpeq_epi16(pairs, missing), pairs); // a missing count adds nothing
            __m128i loads = _mm_madd_epi16(pairs, difference);
            // Running sums across the four lanes, from the load before them.
            loads = _mm_add_epi32(loads, _mm_slli_si128(loads, 4));
            loads = _mm_add_epi32(loads, _mm_slli_si128(loads, 8));
            loads = _mm_add_epi32(loads, carried);
            stops[s + 1].NPA = _mm_cvtsi128_si32(loads);
            stops[s + 2].NPA = _mm_cvtsi128_si32(_mm_shuffle_epi32(loads, 0x55));
            stops[s + 3].NPA = _mm_cvtsi128_si32(_mm_shuffle_epi32(loads, 0xaa));
            carried = _mm_shuffle_epi32(loads, 0xff);
            stops[s + 4].NPA = _mm_cvtsi128_si32(carried);
        }
        load = _mm_cvtsi128_si32(carried);
#endif
        for (; s <= last; ++s) {
            load += known(stops[s].NPBA) - known(stops[s].NPAA);
            stops[s + 1].NPA = load;
        }
    }

#if QDB_SSSE3_STOP_EVENTS
    // read_packed_stops<..., true> with two byte shuffles a stop event: the
    // four times from the 16 bytes at event, the counts from the 16 at event + 12.
    // Also tells whether an alighting or boarding count above 0 lies at a
    // stop from first (0 <= first <= last < nmh) to the one before last.
    bool read_stops_ssse3(const unsigned char *event, const unsigned char *flags, int nmh, int first, int last,
                          qdb_trip &trip) const
    {
        if (flags)
            return read_stops_ssse3<true>(event, flags, nmh, first, last, trip.stops.begin());
        return read_stops_ssse3<false>(event, flags, nmh, first, last, trip.stops.begin());
    }
    template <bool WithFlags>
    __attribute__((target("ssse3"))) bool read_stops_ssse3(const unsigned char *event, const unsigned char *flags,
                                                           int nmh, int first, int last, stopinfo *stop) const
    {
        static_assert(offsetof(stopinfo, MAT) == 0 && offsetof(stopinfo, MLT) == 4 && offsetof(stopinfo, MAA) == 8 &&
                      offsetof(stopinfo, MLA) == 12 && offsetof(stopinfo, TSA) == 16 &&
                      offsetof(stopinfo, NPAA) == 26 && offsetof(stopinfo, NPBA) == 28 &&
                      offsetof(stopinfo, NPA) >= 32);
        const int32_t bit = no_control_.bit;
        // The byte holding a stop's no-control bit lies this far from its first time.
        std::ptrdiff_t to_flags = 0;
        if constexpr (WithFlags)
            to_flags = (flags + (bit >> 3)) - event;
        __m128i positive = _mm_setzero_si128(); // 16-bit lanes of counts above 0 seen in first .. last - 1
        stops_ssse3<WithFlags, false>(event, to_flags, 0, first, stop, &positive);
        stops_ssse3<WithFlags, true>(event, to_flags, first, last, stop, &positive);
        stops_ssse3<WithFlags, false>(event, to_flags, last, nmh, stop, &positive);
        // NPAA and NPBA are the sixth and seventh lanes: bytes 10 to 13.
        return (_mm_movemask_epi8(positive) & 0x3c00) != 0;
    }
    // Stops from .. to - 1, event and stop at stop from and moved on, the
    // byte of each stop's no-control bit at event + to_flags; with Accumulate
    // the lanes of counts above 0 or'ed into positive.
    template <bool WithFlags, bool Accumulate>
    [[gnu::always_inline]] __attribute__((target("ssse3"))) inline void
    stops_ssse3(const unsigned char *&event, std::ptrdiff_t to_flags, int from, int to, stopinfo *&stop,
                __m128i *positive) const
    {
        // Each time's three bytes to the top of its 32-bit lane, highest
        // first, then shifted down with its sign (-1 marks a skipped byte).
        const __m128i times = _mm_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9);
        // Each count's two bytes swapped; the eighth lands in the padding after NPBA.
        const __m128i counts = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        const unsigned mask = 1u << (no_control_.bit & 7);
        const uint64_t step = stop_size_;
        __m128i seen = *positive;
#pragma GCC unroll 2
        for (int s = from; s < to; ++s, ++stop, event += step) {
            __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(event));
            t = _mm_srai_epi32(_mm_shuffle_epi8(t, times), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(stop), t);
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(event + 12));
            c = _mm_shuffle_epi8(c, counts);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(reinterpret_cast<unsigned char *>(stop) + 16), c);
            // No load, as for a trip that counted nothing (qdb_set_loads sets them for one that did).
            stop->NPA = QDB_NO_VALUE;
            if constexpr (Accumulate)
                seen = _mm_or_si128(seen, _mm_cmpgt_epi16(c, _mm_setzero_si128()));
            if constexpr (WithFlags)
                stop->no_control_time_allowed = (event[to_flags] & mask) != 0 ? 1 : 0;
        }
        *positive = seen;
    }

    // The last eight bytes of a stopinfo as read_stops_avx2 writes them: no
    // load, the no-control flag, zeros in the padding.
    static uint64_t stop_tail(uint8_t no_control)
    {
        static_assert(offsetof(stopinfo, NPA) == 32 && offsetof(stopinfo, no_control_time_allowed) == 36 &&
                      sizeof(stopinfo) == 40);
        unsigned char bytes[8] = {};
        const int32_t none = QDB_NO_VALUE;
        std::memcpy(bytes, &none, sizeof none);
        bytes[4] = no_control;
        uint64_t tail;
        std::memcpy(&tail, bytes, sizeof tail);
        return tail;
    }
    // read_stops_ssse3 with a whole stop event a step in one AVX2 register:
    // the 32 bytes from four before its first time (event: stop 0's), the
    // times in its low half, the counts from event + 12 in its high half (the
    // 16 bytes read_stops_ssse3 reads there, the last ones read), the first
    // 32 bytes of the stopinfo in one store; its load (none) and no-control
    // byte in one more, from stop_tail_ by the byte to_flags from the first
    // time that holds the no-control bit. Tells whether a count above 0 lies
    // at a stop from first (0 <= first <= last < nmh) to the one before last.
    // Compare: the arrival and departure of each stop from first to last
    // compared, while in the register, with the pairs at kept (the kept
    // timetable's trip), their differences or'ed into *differs.
    // Four stops a turn, each at a fixed multiple of the step from the
    // first; every record is the same whichever turn writes it, so the
    // stops outside the stretch are written in turns that may reach into it,
    // and the stretch's last turn ends at its last stop, overlapping the
    // turn before (the highest counts and the differences are the same for a
    // stop seen twice).
    // Written: the step is WrittenTrip's (a constant, as to_flags then).
    template <bool WithFlags, bool Written, bool Compare>
    [[gnu::always_inline]] __attribute__((target("avx2"))) inline bool
    read_stops_avx2(const unsigned char *event, std::ptrdiff_t to_flags, int nmh, int first, int last,
                    stopinfo *stops, const int32_t *kept, __m256i *differs) const
    {
        static_assert(offsetof(stopinfo, MAT) == 0 && offsetof(stopinfo, MLT) == 4 && offsetof(stopinfo, MAA) == 8 &&
                      offsetof(stopinfo, MLA) == 12 && offsetof(stopinfo, TSA) == 16 &&
                      offsetof(stopinfo, NPAA) == 26 && offsetof(stopinfo, NPBA) == 28);
        // Of the 32 bytes from four before the first time: the low half as
        // the times of stops_ssse3 (four bytes on), then shifted down 8 with
        // their sign; the high half (from the first count) as its counts,
        // not shifted.
        const __m256i shuffle = _mm256_setr_epi8(-1, 6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, //
                                                 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        const __m256i shifts = _mm256_setr_epi32(8, 8, 8, 8, 0, 0, 0, 0);
        const __m256i zero = _mm256_setzero_si256();
        const uint64_t none = stop_tail(0);
        const std::ptrdiff_t step =
            Written ? std::ptrdiff_t{WrittenTrip::stop_step} : static_cast<std::ptrdiff_t>(stop_size_);
        // A stop's record from its event, as written.
        auto record = [&](const unsigned char *at, stopinfo *out) __attribute__((always_inline, target("avx2"))) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at - 4));
            v = _mm256_srav_epi32(_mm256_shuffle_epi8(v, shuffle), shifts);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), v);
            const uint64_t tail = WithFlags ? stop_tail_[at[to_flags]] : none;
            std::memcpy(reinterpret_cast<unsigned char *>(out) + 32, &tail, sizeof tail);
            return v;
        };
        // NPAA and NPBA: the 14th and 15th 16-bit lanes of the register, as of the stopinfo.
        auto counted = [&](__m256i seen) __attribute__((always_inline, target("avx2"))) {
            const __m256i counts = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0);
            return !_mm256_testz_si256(_mm256_cmpgt_epi16(seen, zero), counts);
        };
        if (last - first < 3) {
            // Too few stops in the stretch for a turn: one at a time (as on
            // every route of fewer than four modules).
            __m256i seen = zero;
            for (int s = 0; s < nmh; ++s) {
                const __m256i v = record(event + s * step, stops + s);
                if (s >= first && s < last)
                    seen = _mm256_max_epi16(seen, v);
                if (Compare && s >= first && s <= last) {
                    const __m128i held = _mm_move_epi64(_mm256_castsi256_si128(v));
                    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kept + 2 * (s - first)));
                    *differs = _mm256_or_si256(*differs, _mm256_castsi128_si256(_mm_xor_si128(held, pair)));
                }
            }
            return counted(seen);
        }
        __m256i v0, v1, v2, v3;
        // The four stops from the one whose event is at and record out.
        auto turn = [&](const unsigned char *at, stopinfo *out) __attribute__((always_inline, target("avx2"))) {
            v0 = record(at, out);
            v1 = record(at + step, out + 1);
            v2 = record(at + 2 * step, out + 2);
            v3 = record(at + 3 * step, out + 3);
        };
        const std::ptrdiff_t step4 = 4 * step;
        // Stops from .. to - 1 (to <= nmh), when there are any.
        auto outside = [&](int from, int to) __attribute__((always_inline, target("avx2"))) {
            if (from >= to)
                return;
            const unsigned char *at = event + from * step;
            stopinfo *out = stops + from;
            const int end = std::max(to - 4, 0); // the last turn's first stop
            for (const unsigned char *last_at = event + end * step; at < last_at; at += step4, out += 4)
                turn(at, out);
            turn(event + end * step, stops + end);
        };
        // A turn's four pairs side by side, compared with the 32 bytes of
        // the kept trip at pairs.
        auto compare = [&](const int32_t *pairs) __attribute__((always_inline, target("avx2"))) {
            const __m128i low = _mm_unpacklo_epi64(_mm256_castsi256_si128(v0), _mm256_castsi256_si128(v1));
            const __m128i high = _mm_unpacklo_epi64(_mm256_castsi256_si128(v2), _mm256_castsi256_si128(v3));
            const __m256i held = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            *differs = _mm256_or_si256(*differs, _mm256_xor_si256(held, _mm256_loadu_si256(
                                                                            reinterpret_cast<const __m256i *>(pairs))));
        };
        outside(0, first);
        // The stretch: the highest counts of first .. last - 1, the pairs
        // of first .. last; its last turn from last - 3 on.
        __m256i seen = zero;
        const unsigned char *at = event + first * step;
        stopinfo *out = stops + first;
        const int32_t *pairs = kept;
        const unsigned char *const last_at = event + (last - 3) * step;
        for (; at < last_at; at += step4, out += 4) {
            turn(at, out);
            seen = _mm256_max_epi16(seen, _mm256_max_epi16(_mm256_max_epi16(v0, v1), _mm256_max_epi16(v2, v3)));
            if constexpr (Compare) {
                compare(pairs);
                pairs += 8;
            }
        }
        turn(last_at, stops + (last - 3));
        seen = _mm256_max_epi16(seen, _mm256_max_epi16(_mm256_max_epi16(v0, v1), v2));
        if constexpr (Compare)
            compare(kept + 2 * (last - 3 - first));
        outside(last + 1, nmh);
        return counted(seen);
    }
#endif

    // The seven big-endian Int16 counts from bytes (16 bytes readable) into
    // TSA .. NPBA, which lie one after the other in a stopinfo.
    static void read_counts_wide(const unsigned char *bytes, stopinfo *stop)
    {
        static_assert(offsetof(stopinfo, NPBA) == offsetof(stopinfo, TSA) + 12 &&
                      offsetof(stopinfo, TDSA) == offsetof(stopinfo, TSA) + 2 &&
                      offsetof(stopinfo, TCSA) == offsetof(stopinfo, TSA) + 4 &&
                      offsetof(stopinfo, TDMA) == offsetof(stopinfo, TSA) + 6 &&
                      offsetof(stopinfo, TCMA) == offsetof(stopinfo, TSA) + 8 &&
                      offsetof(stopinfo, NPAA) == offsetof(stopinfo, TSA) + 10);
        unsigned char *counts = reinterpret_cast<unsigned char *>(stop) + offsetof(stopinfo, TSA);
#if defined(__SSE2__)
        // All eight 16-bit lanes swapped at once; the eighth lands in the
        // padding after NPBA.
        static_assert(offsetof(stopinfo, NPA) >= offsetof(stopinfo, TSA) + 16);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(counts), v);
#else
        for (int i = 0; i < 7; ++i) {
            int16_t value = int16_at(bytes + 2 * i);
            std::memcpy(counts + 2 * i, &value, sizeof value);
        }
#endif
    }

    // Every value of a trip before its stop events is there, of the kind
    // this program writes it with: then nothing can fail but the stretch.
    bool usual_kinds() const
    {
        bool usual = comment_.present() && DB_KIND(comment_.kind) == DB_ASCII && source_filename_.present() &&
                     DB_KIND(source_filename_.kind) == DB_ASCII;
        for (const Place *p : {&first_stop_, &last_stop_})
            usual = usual && p->present() && (p->kind == DB_INT8 || p->kind == DB_INT16);
        for (const Place &p : ids_)
            usual = usual && p.present() && p.kind == DB_INT32;
        for (const Place &p : flag_bits_)
            usual = usual && p.present() && DB_KIND(p.kind) == DB_BIT;
        for (const Place *p : {&vehicle_[0], &vehicle_[1], &vehicle_[2], &inherited_, &bequeathed_})
            usual = usual && p->present() && p->kind == DB_INT16;
        return usual && source_[0].present() && source_[0].kind == DB_INT32 && source_[1].present() &&
               source_[1].kind == DB_INT32 && source_[2].present() && source_[2].kind == DB_HHMMSS &&
               source_[3].present() && source_[3].kind == DB_HHMMSS;
    }

    // The size of one element of the Array at path.
    bool element_size(const Path &path, uint64_t *size) const { return array_element_size(db_, path, size); }
    bool place(const Path &parent, const Member &m, Place *out, uint64_t step, uint64_t count) const
    {
        return find_place(db_, parent, m, nth_, trip_size_, step, count, out);
    }

    [[gnu::always_inline]] int32_t integer(const Place &p, uint64_t displacement, const char *name) const
    {
        if (!p.integer)
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" has kind %s, expected a number", name, file_,
                 kind_name(p.kind));
        return decode_integer(db_->data.get() + p.offset + displacement, p);
    }
    int16_t int16(const Place &p, uint64_t displacement, const char *name) const
    {
        int32_t value = integer(p, displacement, name);
        int16_t out;
        if (!int16_fits(value, &out))
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" of \"%s\" holds %d, beyond 16 bits", name, file_, value);
        return out;
    }
    [[gnu::always_inline]] void optional_int16(const Place &p, uint64_t displacement, int16_t *out) const
    {
        if (p.integer)
            int16_fits(decode_integer(db_->data.get() + p.offset + displacement, p), out);
    }
    // Text of at most size - 1 characters, from an item of class DB_ASCII.
    void text(const Place &p, uint64_t displacement, char *out, size_t size) const
    {
        if (DB_KIND(p.kind) == DB_ASCII) {
            copy_ascii(db_->data.get() + p.offset + displacement, p.size, out, size);
            return;
        }
        Db_value value{};
        if (db_decode_value("db_get_data", p.item, db_->data.get() + p.offset + displacement, p.bit,
                            reinterpret_cast<unsigned char *>(&value)) != 0)
            fail_with_db_message();
        value.dv_text[DB_VALUE_SIZE - 1] = '\0';
        qdb_copy_text(out, size, value.dv_text);
    }

    // The stop events' values of the kinds this program writes: decoded
    // without the checks that other kinds need.
    static int32_t hhmmss(const unsigned char *bytes)
    {
        uint32_t value = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
        return static_cast<int32_t>((bytes[0] & 0x80) != 0 ? value | 0xff000000u : value);
    }
    static int32_t int32_at(const unsigned char *bytes)
    {
        uint32_t value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (std::endian::native == std::endian::little)
            value = __builtin_bswap32(value);
        return static_cast<int32_t>(value);
    }
    static int16_t int16_at(const unsigned char *bytes)
    {
        uint16_t value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (std::endian::native == std::endian::little)
            value = __builtin_bswap16(value);
        return static_cast<int16_t>(value);
    }
    // An HHMMSS time whose three bytes are followed by at least one more byte
    // of the block: one load instead of three.
    static int32_t hhmmss_in_four(const unsigned char *bytes)
    {
        uint32_t value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (std::endian::native == std::endian::little)
            value = __builtin_bswap32(value);
        // The top three bytes, sign-extended.
        return static_cast<int32_t>(value) >> 8;
    }

    Db_state *db_;
    const char *file_;
    bool usual_stop_events_ = false;
    bool usual_trip_values_ = false; // see usual_kinds
    bool trip_times_in_four_ = false;
    bool written_trip_ = false; // see WrittenTrip
    bool written_stops_ = false; // avx2_, the step and no-control byte as WrittenTrip has them
    bool packed_stop_events_ = false;
    bool wide_counts_ = false;
    bool flags_in_one_byte_ = false; // then the trip flags from flag_spread_ of the byte at flag_byte_
    uint64_t flag_byte_ = 0;
    std::array<std::array<uint8_t, QDB_TRIP_FLAG_COUNT>, 256> flag_spread_{};
    bool ssse3_ = false; // wide_counts_ and the processor has SSSE3
    bool avx2_ = false;  // ssse3_ and the processor has AVX2
    std::array<uint64_t, 256> stop_tail_{}; // see read_stops_avx2
    uint64_t nth_ = 0;
    uint64_t trip_size_ = 0, stop_size_ = 0, beacon_size_ = 0, comment_size_ = 0;
    Place ids_[5];
    Place flag_bits_[QDB_TRIP_FLAG_COUNT];
    Place comment_;
    Place first_stop_, last_stop_;
    Place vehicle_[3];
    Place source_filename_;
    Place source_[4];
    Place inherited_, bequeathed_;
    Place times_[4];
    Place counts_[7];
    Place no_control_;
    Place mpma_;
};

// ---- Reading the modules and beacons straight from the data block ---------
//
// As the trips: every module is an element of the one "modules" Array, so its
// values lie at their places in module 0 plus m module sizes. Only the usual
// kinds are read this way (integers, texts, the coordinates and the floats
// that are read at all); anything else is read item by item, which gives the
// same values and says what is wrong.

// Floats of the modules lately read on this thread, by their seven bytes: a
// route's modules are the same day after day, and parsing their text is dear.
struct Float32Memo {
    uint64_t key = 0;
    float value = 0;
    bool valid = false;
    bool passed_over = false; // db_get_data refuses the bytes: the float stays
};
// Room for a few routes' three floats per module with few collisions (a
// busy route has 90 of them: in 256 places they pushed each other out).
constexpr int kFloat32MemoBits = 11;
thread_local std::array<Float32Memo, size_t{1} << kFloat32MemoBits> float32_memo;
// The same floats by their place in the last modules read on this thread
// (module x 3 + which float): the next day of that route finds each where it
// was, one after the other, instead of at scattered places of the memo above,
// which the day's records in between have pushed out of the caches.
thread_local std::vector<Float32Memo> float32_by_place;

// The module float of kind Float IEEE 32bit (item) at bytes (7 of them) into
// *out, as geo_float reads it item by item; here, when not null, is its
// place's memo.
// The float of bytes (key: its seven bytes) that its place's memo does not
// hold: from the memo by its bytes, or decoded.
void read_float32_unmemoized(const Db_item *item, const unsigned char *bytes, uint64_t key, const char *name,
                             float *out, Float32Memo *here);

// Inline: nearly every float is the one its place held the day before.
[[gnu::always_inline]] inline void read_float32(const Db_item *item, const unsigned char *bytes, const char *name,
                                                float *out, Float32Memo *here)
{
    constexpr int kSize = 7;
    uint64_t key = 0;
    std::memcpy(&key, bytes, kSize);
    if (here && here->valid && here->key == key) {
        if (!here->passed_over)
            *out = here->value;
        return;
    }
    read_float32_unmemoized(item, bytes, key, name, out, here);
}

void read_float32_unmemoized(const Db_item *item, const unsigned char *bytes, uint64_t key, const char *name,
                             float *out, Float32Memo *here)
{
    Float32Memo &memo = float32_memo[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kFloat32MemoBits))];
    if (memo.valid && memo.key == key) {
        if (!memo.passed_over)
            *out = memo.value;
        if (here)
            *here = memo;
        return;
    }
    // A reserved nibble makes the bytes unreadable: the float stays as it was.
    Db_value text{};
    bool readable = db_decode_value("db_get_data", item, bytes, -1, reinterpret_cast<unsigned char *>(&text)) == 0;
    text.dv_text[DB_VALUE_SIZE - 1] = '\0';
    float value = 0;
    if (readable)
        parse_geo_float(text.dv_text, name, &value); // text that is no number throws: not kept
    memo = Float32Memo{key, value, true, !readable};
    if (here)
        *here = memo;
    if (readable)
        *out = value;
}

class DirectModules {
public:
    explicit DirectModules(Db_handle db) : db_(db) {}
    // The places found for another db of the same item tree hold for this one.
    void rebind(Db_handle db) { db_ = db; }

    // Finds every place and checks the whole stretch; false when the modules
    // must be read item by item.
    bool prepare(const ModuleMembers &mm, int nmh)
    {
        if (!db_->data || nmh <= 0 || !holds_integer(mm.stop_id.kind) || !holds_integer(mm.distance.kind) ||
            DB_KIND(mm.name.kind) != DB_ASCII || DB_KIND(mm.short_name.kind) != DB_ASCII ||
            !array_element_size(db_, mm.modules, &module_size_))
            return false;
        nmh_ = static_cast<uint64_t>(nmh);
        Path module = mm.modules / 0;
        element_ = element_address(db_, mm.modules, &element_at_);
        bool ok = place(module, mm.stop_id, &stop_id_) && place(module, mm.distance, &distance_) &&
                  place(module, mm.name, &name_) && place(module, mm.short_name, &short_name_);
        // Read only when of these kinds, as item by item.
        if (mm.geo_coords.present() && mm.geo_coords.kind == DB_GEOCOORDS)
            ok = ok && place(module, mm.geo_coords, &geo_coords_);
        for (int i = 0; i < 3; ++i)
            if (mm.geo[i].present() && mm.geo[i].kind == DB_FLOAT32)
                ok = ok && place(module, mm.geo[i], &geo_[i]) && geo_[i].size == 7;
        return ok;
    }

    void import(day *d) const
    {
        const unsigned char *data = db_->data.get();
        const size_t places = static_cast<size_t>(d->dy_nmh) * 3;
        if (float32_by_place.size() < places) {
            try {
                float32_by_place.resize(places);
            } catch (const std::bad_alloc &) {
                // Read through the memo alone.
            }
        }
        Float32Memo *by_place = float32_by_place.size() >= places ? float32_by_place.data() : nullptr;
        for (int m = 0; m < d->dy_nmh; ++m) {
            qdb_module &module = d->dy_modules[static_cast<size_t>(m)];
            uint64_t at = static_cast<uint64_t>(m) * module_size_;
            module.stop_id = decode_integer(data + stop_id_.offset + at, stop_id_);
            module.distance = decode_integer(data + distance_.offset + at, distance_);
            copy_ascii(data + name_.offset + at, name_.size, module.name, sizeof module.name);
            copy_ascii(data + short_name_.offset + at, short_name_.size, module.short_name, sizeof module.short_name);
            if (geo_coords_.present()) {
                // East-west first in the file.
                const unsigned char *bytes = data + geo_coords_.offset + at;
                module.EW = static_cast<int32_t>(be32(bytes));
                module.NS = static_cast<int32_t>(be32(bytes + 4));
            }
            for (int i = 0; i < 3; ++i)
                if (geo_[i].present())
                    read_float32(geo_[i].item, data + geo_[i].offset + at, kGeoFloatNames[i],
                                 &(module.*kGeoFloatFields[i]), by_place ? by_place + 3 * m + i : nullptr);
        }
    }

private:
    bool place(const Path &parent, const Member &m, Place *out) const
    {
        return find_member_place(db_, element_, parent, m, nmh_, module_size_, out);
    }
    static uint32_t be32(const unsigned char *bytes)
    {
        return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    }

    Db_state *db_;
    // Module 0, looked up once for its members' places (null: each looked up).
    Db_address element_at_;
    const Db_address *element_ = nullptr;
    uint64_t nmh_ = 0, module_size_ = 0;
    Place stop_id_, distance_, name_, short_name_;
    Place geo_coords_;
    Place geo_[3];
};

// The modules straight from the data block; false when they must be read
// item by item (nothing is read then).
bool import_modules_directly(const Reader &r, day *d)
{
    DirectModules direct(r.db());
    if (!direct.prepare(find_module_members(r.db(), r.file()), d->dy_nmh))
        return false;
    direct.import(d);
    return true;
}

// Where the beacons' values are, found once for all beacons.
struct DirectBeacons {
    uint64_t beacon_size = 0;
    Place code_at, distance_at;

    // False when the beacons must be read item by item; the lookups that
    // must succeed throw as item by item.
    bool prepare(const Reader &r, int nbh)
    {
        Db_state *db = r.db();
        const Path root;
        Path beacons = root / r.required(root, "beacons", DB_ARRAY).index;
        Member code = r.required(beacons / 0, "code");
        Member distance = r.required(beacons / 0, "distance");
        // Beacon 0, looked up once for its members' places (null: each looked up).
        Db_address element_at;
        const Db_address *element = element_address(db, beacons, &element_at);
        const uint64_t count = static_cast<uint64_t>(nbh);
        return db->data && holds_integer(code.kind) && holds_integer(distance.kind) &&
               array_element_size(db, beacons, &beacon_size) &&
               find_member_place(db, element, beacons / 0, code, count, beacon_size, &code_at) &&
               find_member_place(db, element, beacons / 0, distance, count, beacon_size, &distance_at);
    }
    void import(const unsigned char *data, day *d) const
    {
        for (int b = 0; b < d->dy_nbh; ++b) {
            qdb_beacon &beacon = d->dy_beacons[static_cast<size_t>(b)];
            uint64_t at = static_cast<uint64_t>(b) * beacon_size;
            beacon.code = decode_integer(data + code_at.offset + at, code_at);
            beacon.distance = decode_integer(data + distance_at.offset + at, distance_at);
        }
    }
};

// The beacons straight from the data block; false when they must be read
// item by item (nothing is read then).
bool import_beacons_directly(const Reader &r, day *d)
{
    if (d->dy_nbh <= 0)
        return true;
    DirectBeacons direct;
    if (!direct.prepare(r, d->dy_nbh))
        return false;
    direct.import(r.db()->data.get(), d);
    return true;
}

// ---- What a day's reading finds in its item tree alone --------------------
//
// Files whose item records are the same bytes share one item tree (db_load
// compares them), and then everything the reading of a day outside its trips
// looks up or checks in the tree is the same: members, kinds, counts and the
// places of the values in the data block. Found once for a tree, after a day
// of it was read the long way without a failure, and kept with the tree for
// its next days on this thread: each of them reads only its values, from its
// own data block. A day whose values fail a check (its magic, codes or
// company) is read the long way, which gives the message.
struct DayLayout {
    // Held: alive and unchanged (a shared tree is copied before any change).
    std::shared_ptr<Db_item> tree;
    size_t data_size = 0;
    bool usable = false; // false: the tree's days are read the long way
    int nmh = 0, nbh = 0, nth = 0;
    Place magic, company, line, route, date;
    // The timetable, as import_timetable reads it: an absent place is not read.
    bool timetable = false; // a Structure "timetable"
    bool valid = false;     // and in it a Structure "valid"
    Place timetable_name, valid_from, valid_until;
    bool days = false;     // default_days_of_week, its seven Bits in one byte
    uint64_t days_at = 0;  // that byte's place
    std::optional<DirectModules> modules; // none: item by item
    std::optional<DirectBeacons> beacons; // none: item by item (or no beacons)
    // The modules' bytes in the block (all of them: every value read of them
    // lies there), when known; and the bytes and records of the last day
    // read: a route's modules are the same day after day, and a day whose
    // bytes are those takes those records instead of decoding them again.
    bool modules_span_known = false;
    uint64_t modules_at = 0, modules_bytes = 0;
    std::vector<unsigned char> last_module_bytes;
    std::vector<qdb_module> last_modules;

    // The day's basic information from its data block; false (info as it
    // was) when a value fails a check of qdb_import_basic_info or load_day.
    bool read_basic_info(const unsigned char *data, BasicInfo *info) const
    {
        if (static_cast<uint32_t>(decode_integer(data + magic.offset, magic)) != QDB_MAGIC)
            return false;
        const char *text = reinterpret_cast<const char *>(data + company.offset);
        const size_t length = strnlen(text, static_cast<size_t>(company.size));
        if (length > QDB_COMPANY_LENGTH)
            return false;
        BasicInfo read;
        std::memcpy(read.company, text, length);
        read.company[length] = '\0';
        size_t code_length = 0;
        if (check_code(reinterpret_cast<const char *>(data + line.offset), static_cast<size_t>(line.size), read.line,
                       &code_length) != CodeFault::none ||
            check_code(reinterpret_cast<const char *>(data + route.offset), static_cast<size_t>(route.size),
                       read.route, &code_length) != CodeFault::none)
            return false;
        read.nmh = nmh;
        read.nbh = nbh;
        read.nth = nth;
        read.date = decode_integer(data + date.offset, date);
        *info = read;
        return true;
    }

    // The modules of d (made by qdb_new_day: every record as new) from db's
    // block, through the prepared places.
    void read_modules(Db_state *db, day *d)
    {
        const unsigned char *bytes = db->data.get() + modules_at;
        const size_t span = static_cast<size_t>(modules_bytes);
        if (modules_span_known && last_module_bytes.size() == span && last_modules.size() == d->dy_modules.size() &&
            std::memcmp(bytes, last_module_bytes.data(), span) == 0) {
            std::copy(last_modules.begin(), last_modules.end(), d->dy_modules.begin());
            return;
        }
        modules->rebind(db);
        modules->import(d);
        if (!modules_span_known)
            return;
        try {
            last_module_bytes.assign(bytes, bytes + span);
            last_modules.assign(d->dy_modules.begin(), d->dy_modules.end());
        } catch (const std::bad_alloc &) {
            last_module_bytes.clear();
            last_modules.clear();
        }
    }

    // import_timetable from the data block.
    void read_timetable(const unsigned char *data, day *d) const
    {
        d->dy_valid_from = QDB_NO_VALUE;
        d->dy_valid_until = QDB_NO_VALUE;
        if (!timetable)
            return;
        if (timetable_name.present())
            copy_ascii(data + timetable_name.offset, timetable_name.size, d->dy_timetable_name,
                       sizeof d->dy_timetable_name);
        if (!valid)
            return;
        if (valid_from.present())
            d->dy_valid_from = decode_integer(data + valid_from.offset, valid_from);
        if (valid_until.present())
            d->dy_valid_until = decode_integer(data + valid_until.offset, valid_until);
        if (days) {
            const unsigned byte = data[days_at];
            for (unsigned i = 0; i < 7; ++i)
                d->dy_days[i] = static_cast<uint8_t>((byte >> i) & 1u);
        }
    }
};
struct DayLayouts {
    std::array<DayLayout, 4> kept;
    size_t next = 0; // the one to replace next
};
thread_local DayLayouts day_layouts;

// The layout kept for db's tree, usable or not; null when none is.
DayLayout *kept_day_layout(const Db_state *db)
{
    if (!db->base || !db->data)
        return nullptr;
    for (DayLayout &kept : day_layouts.kept)
        if (kept.tree == db->base && kept.data_size == db->data_size)
            return &kept;
    return nullptr;
}

// The place of the scalar member m of parent (absent: none, true); false
// where it cannot be read from the block.
bool scalar_place(Db_state *db, const Path &parent, const Member &m, Place *out)
{
    return find_place(db, parent, m, 1, 0, 0, 1, out);
}

// Finds the places of the layout of d's db, whose day d was just read the
// long way without a failure.
void find_day_layout(Db_state *db, const char *file, const day *d, DayLayout *layout)
{
    const Path root;
    Reader r(db, file);
    layout->nmh = d->dy_nmh;
    layout->nbh = d->dy_nbh;
    layout->nth = d->dy_nth;
    const Member magic = r.member(root, "magic");
    const Member company = r.member(root, "company");
    const Member line = r.member(root, "line");
    const Member route = r.member(root, "route");
    const Member date = r.member(root, "date");
    if (!magic.present() || !company.present() || !line.present() || !route.present() || !date.present() ||
        !scalar_place(db, root, magic, &layout->magic) || !scalar_place(db, root, company, &layout->company) ||
        !scalar_place(db, root, line, &layout->line) || !scalar_place(db, root, route, &layout->route) ||
        !scalar_place(db, root, date, &layout->date) || DB_KIND(layout->company.kind) != DB_ASCII ||
        DB_KIND(layout->line.kind) != DB_ASCII || DB_KIND(layout->route.kind) != DB_ASCII ||
        !layout->magic.integer || !layout->date.integer)
        return;

    const Member timetable = r.member(root, "timetable");
    layout->timetable = timetable.present() && DB_KIND(timetable.kind) == DB_STRUCTURE;
    if (layout->timetable) {
        const Path tt = root / timetable.index;
        const Member name = r.member(tt, "name");
        if (name.present() && DB_KIND(name.kind) == DB_ASCII && !scalar_place(db, tt, name, &layout->timetable_name))
            return;
        const Member valid = r.member(tt, "valid");
        layout->valid = valid.present() && DB_KIND(valid.kind) == DB_STRUCTURE;
        if (layout->valid) {
            const Path v = tt / valid.index;
            const Member from = r.member(v, "from");
            const Member until = r.member(v, "until");
            if ((from.present() && from.kind == DB_YYYYMMDD && !scalar_place(db, v, from, &layout->valid_from)) ||
                (until.present() && until.kind == DB_YYYYMMDD && !scalar_place(db, v, until, &layout->valid_until)))
                return;
            const Member days = r.member(v, "default_days_of_week");
            if (days.present()) {
                // Only as read_day_bits_directly reads them.
                const Path at = v / days.index;
                Db_address bits;
                uint8_t ignored[7];
                if (!read_day_bits_directly(db, at, ignored) ||
                    db_lookup_indexlist("qdb_import_data", db, at.count, at.index.data(), &bits) != 0)
                    return;
                layout->days = true;
                layout->days_at = bits.offset;
            }
        }
    }

    const ModuleMembers mm = find_module_members(db, file);
    DirectModules &modules = layout->modules.emplace(db);
    if (!modules.prepare(mm, d->dy_nmh)) {
        layout->modules.reset();
    } else {
        Db_address first;
        uint64_t module_size = 0, end = 0;
        layout->modules_span_known =
            element_address(db, mm.modules, &first) && array_element_size(db, mm.modules, &module_size) &&
            !__builtin_mul_overflow(module_size, static_cast<uint64_t>(d->dy_nmh), &layout->modules_bytes) &&
            !__builtin_add_overflow(first.offset, layout->modules_bytes, &end) && end <= db->data_size;
        layout->modules_at = first.offset;
    }
    if (d->dy_nbh > 0) {
        DirectBeacons &beacons = layout->beacons.emplace();
        if (!beacons.prepare(r, d->dy_nbh))
            layout->beacons.reset();
    }
    layout->usable = true;
}

// Keeps the layout of d's db, whose day d was just read the long way without
// a failure, for the next days of its tree: usable where its places are all
// found (else those days are read the long way too, without looking again).
void keep_day_layout(Db_state *db, const char *file, const day *d)
{
    if (qdb_import_item_by_item || d->dy_kind != DY_NORMAL || kept_day_layout(db))
        return;
    DayLayouts &layouts = day_layouts;
    DayLayout &layout = layouts.kept[layouts.next];
    layouts.next = (layouts.next + 1) % layouts.kept.size();
    layout = DayLayout{};
    try {
        find_day_layout(db, file, d, &layout);
    } catch (const FieldFailure &) {
        layout.usable = false;
    } catch (const std::bad_alloc &) {
        layout.usable = false;
    }
    if (!layout.usable) {
        layout.modules.reset();
        layout.beacons.reset();
    }
    layout.tree = db->base;
    layout.data_size = db->data_size;
}

// Where the trips' values are in the last days loaded on this thread (a few
// item trees: the days of a week have a few different numbers of trips): a
// day whose db shares such a tree (files of the same layout and counts share
// one) has them at the same places. Holding the tree keeps it alive and
// unchanged (a shared tree is copied before any change).
struct TripLayout {
    std::shared_ptr<Db_item> tree;
    size_t data_size = 0; // the tree's, checked all the same
    bool without_ssse3 = false;
    bool without_avx2 = false;
    Path trips;
    TripMembers members;
    std::optional<DirectTrips> direct; // none: read item by item
};
struct TripLayouts {
    std::array<TripLayout, 4> kept;
    size_t next = 0; // the one to replace next
};
thread_local TripLayouts trip_layouts;

// Where qdb_load_sorted wants what loading finds of the next day's timetable
// loaded on this thread (taken by that day's trips, so a day loaded while
// loading it, should there be one, does not take it); null: nothing wanted.
thread_local qdb_timetable_probe *wanted_probe = nullptr;

void import_trips(const Reader &r, day *d)
{
    Db_state *db = r.db();
    TripLayouts &layouts = trip_layouts;
    TripLayout *found = nullptr;
    if (!qdb_import_item_by_item && db->base && db->data)
        for (TripLayout &kept : layouts.kept)
            if (kept.tree == db->base && kept.data_size == db->data_size &&
                kept.without_ssse3 == qdb_import_without_ssse3 && kept.without_avx2 == qdb_import_without_avx2)
                found = &kept;
    TripLayout &layout = found ? *found : layouts.kept[layouts.next];
    if (!found) {
        layouts.next = (layouts.next + 1) % layouts.kept.size();
        layout = TripLayout{};
        const Path root;
        Path trips = root / r.required(root, "trips", DB_ARRAY).index;
        TripMembers members = find_trip_members(db, trips / 0, d->dy_nbh, false, r.file());
        std::optional<DirectTrips> direct;
        if (!qdb_import_item_by_item) {
            direct.emplace(db, r.file());
            if (!direct->prepare(trips, members, d))
                direct.reset();
        }
        layout = TripLayout{qdb_import_item_by_item ? nullptr : db->base, db->data_size, qdb_import_without_ssse3,
                            qdb_import_without_avx2,
                            trips, members, std::move(direct)};
    } else if (layout.direct) {
        layout.direct->rebind(db, r.file());
    }
    if (layout.direct && !qdb_import_item_by_item) {
        // Sets every value of every record, but for those left in the block
        // until asked (most readers never ask for them).
        d->dy_deferred = layout.direct->deferral(d);
        // To be sorted next: compared with the timetable sorted last of its
        // size as it is read (not to be compared: all the same).
        qdb_timetable_probe *probe = std::exchange(wanted_probe, nullptr);
        TimetableCheck check;
        if (probe && d->dy_kind == DY_NORMAL && layout.direct->compares_timetables()) {
            probe->loaded = d;
            probe->times = qdb_sorted_timetable(d->dy_nmh, d->dy_nth);
            if (probe->times) {
                check.at = probe->times->data();
                check.end = check.at + probe->times->size();
            }
        }
        TimetableCheck *compare = probe && probe->times ? &check : nullptr;
        layout.direct->import_all(d, compare);
        if (compare)
            probe->same = check.all_same();
        return;
    }
    // Item by item, a value of a record is set only where the file has it.
    qdb_set_trip_values_missing(d);
    qdb_set_initial_records(d);
    for (int t = 0; t < d->dy_nth; ++t)
        import_trip(r, layout.members, layout.trips / t, t, d, d->dy_trips[static_cast<size_t>(t)]);
}

// Where the members of one member route are, found once for all members.
struct MemberRouteMembers {
    Member basedir, nml, nmh, offset;
    Member valid; // and in it:
    Member fromdate, untildate, fromtime, untiltime, days;
};

MemberRouteMembers find_member_route_members(Db_handle db, const Path &member, const char *file)
{
    MemberRouteMembers m;
    m.basedir = require_member(db, member, "basedir", DB_ARRAY, file);
    m.nml = require_member(db, member, "nml", -1, file);
    m.nmh = require_member(db, member, "nmh", -1, file);
    m.offset = require_member(db, member, "offset", -1, file);
    m.valid = require_member(db, member, "valid", DB_STRUCTURE, file);
    Path valid = member / m.valid.index;
    m.fromdate = require_member(db, valid, "fromdate", -1, file);
    m.untildate = require_member(db, valid, "untildate", -1, file);
    m.fromtime = require_member(db, valid, "fromtime", -1, file);
    m.untiltime = require_member(db, valid, "untiltime", -1, file);
    m.days = require_member(db, valid, "default_days_of_week", DB_BITVECTOR, file);
    return m;
}

// The member routes of a virtual route, appended in file order with the
// checks of qdb_update_virtual_member. A route saved without members has no
// "virtual_routes".
void import_members(const Reader &r, day *d)
{
    const Path root;
    Member routes = r.member(root, "virtual_routes");
    if (!routes.present())
        return;
    if (DB_KIND(routes.kind) != DB_ARRAY)
        fail(QDB_ERROR_BAD_HANDLE, "item \"virtual_routes\" of \"%s\" has kind %s, expected Array", r.file(),
             kind_name(routes.kind));
    Path list = root / routes.index;
    int count = checked_count(r, list, "virtual_routes");
    if (count == 0)
        return;
    const MemberRouteMembers mm = find_member_route_members(r.db(), list / 0, r.file());
    uint32_t letters = r.count(list / 0 / mm.basedir.index);
    if (letters > static_cast<uint32_t>(QDB_MAX_MEMBER_BASEDIR_LENGTH))
        fail(QDB_ERROR_BAD_HANDLE, "member directories of \"%s\" hold %u characters, more than %d", r.file(), letters,
             QDB_MAX_MEMBER_BASEDIR_LENGTH);
    if (letters > 0) {
        Path letter = list / 0 / mm.basedir.index / 0;
        int letter_kind = 0;
        Db_value ignored;
        if (db_get_data(r.db(), letter.count, letter.index.data(), &ignored, &letter_kind, nullptr) != 0)
            fail_with_db_message();
        if (DB_KIND(letter_kind) != DB_ASCII)
            fail(QDB_ERROR_BAD_HANDLE, "member directories of \"%s\" are of kind %s, expected Char", r.file(),
                 kind_name(letter_kind));
    }
    if (r.count(list / 0 / mm.valid.index / mm.days.index) != 7)
        fail(QDB_ERROR_BAD_HANDLE, "default_days_of_week of the member routes of \"%s\" is not a Bitvector of 7 bits",
             r.file());

    std::string basedir;
    basedir.reserve(letters);
    for (int i = 0; i < count; ++i) {
        Path at = list / i;
        // The directory is its letters up to the first NUL.
        basedir.clear();
        for (uint32_t k = 0; k < letters; ++k) {
            Db_value letter = read_value(r.db(), at / mm.basedir.index / static_cast<int32_t>(k));
            if (letter.dv_text[0] == '\0')
                break;
            basedir += letter.dv_text[0];
        }
        char what[64];
        char line[QDB_ID_LENGTH + 1];
        char route[QDB_ID_LENGTH + 1];
        std::snprintf(what, sizeof what, "line of member route %d", i);
        read_code(r, at, "line", what, line);
        std::snprintf(what, sizeof what, "route of member route %d", i);
        read_code(r, at, "route", what, route);
        Path valid = at / mm.valid.index;
        int flags[7];
        for (int b = 0; b < 7; ++b)
            flags[b] = r.bit(valid / mm.days.index / b) ? 1 : 0;
        int result = qdb_update_virtual_member(
            d, i, basedir.c_str(), line, route, r.integer(at / mm.nml.index, mm.nml, "nml"),
            r.integer(at / mm.nmh.index, mm.nmh, "nmh"), r.integer(at / mm.offset.index, mm.offset, "offset"),
            r.integer(valid / mm.fromdate.index, mm.fromdate, "fromdate"),
            r.integer(valid / mm.untildate.index, mm.untildate, "untildate"),
            r.integer(valid / mm.fromtime.index, mm.fromtime, "fromtime"),
            r.integer(valid / mm.untiltime.index, mm.untiltime, "untiltime"), flags);
        if (result != 0)
            fail(-result, "member route %d of \"%s\" is refused: %s", i, r.file(), qdb_error_message);
    }
}

} // namespace

void qdb_read_deferred_now(day *d)
{
    if (d->dy_db && d->dy_db->data) {
        DirectTrips::read_deferred(d->dy_db->data.get(), d);
    } else {
        // Unreachable: whatever replaces the tree reads them first. As qdb_new leaves them.
        for (qdb_trip &trip : d->dy_trips) {
            if (d->dy_deferred.texts) {
                for (auto &comment : trip.trip_flag_comments)
                    comment[0] = '\0';
                trip.trip_source_filename[0] = '\0';
            }
            if (d->dy_deferred.passings)
                std::fill(trip.beacons.begin(), trip.beacons.end(), beaconinfo{});
        }
    }
    d->dy_deferred = qdb_deferred{};
}

int qdb_let_go_of_file(Qdb_handle handle)
{
    if (!qdb_verify_handle("qdb_let_go_of_file", handle))
        return qdb_error_number;
    day *d = handle;
    if (d->dy_kind != DY_NORMAL || !d->dy_db)
        return 0;
    qdb_read_deferred(d);
    db_close(d->dy_db);
    d->dy_db = nullptr;
    d->dy_file_let_go = true;
    return 0;
}

namespace {

// Fills a day made from the file's basic information (qdb_import_data);
// layout, when not null, is the usable one kept for the db's tree.
void qdb_import_data(day *d, Db_handle db, const char *file, DayLayout *layout)
{
    Reader r(db, file);
    if (layout) {
        const unsigned char *data = db->data.get();
        layout->read_timetable(data, d);
        if (layout->modules) {
            layout->read_modules(db, d);
        } else {
            import_modules(r, d);
        }
        if (layout->beacons)
            layout->beacons->import(data, d);
        else
            import_beacons(r, d);
    } else {
        import_timetable(r, d);
        if (qdb_import_item_by_item || !import_modules_directly(r, d))
            import_modules(r, d);
        if (qdb_import_item_by_item || !import_beacons_directly(r, d))
            import_beacons(r, d);
    }
    if (d->dy_kind == DY_VIRTUAL) {
        import_members(r, d);
        return;
    }
    import_trips(r, d);
}

// ---- Writing ---------------------------------------------------------------

// Writes values into a tree, each with the kind that the tree has for it;
// every failure throws FieldFailure.
class Writer {
public:
    explicit Writer(Db_handle db) : db_(db) {}

    Member required(const Path &parent, const char *name, int cls = -1) const
    {
        return require_member(db_, parent, name, cls, nullptr);
    }

    void integer(const Path &path, const Member &m, const char *name, int32_t value) const
    {
        if (!holds_integer(m.kind))
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" has kind %s, expected a number", name, kind_name(m.kind));
        Db_value v{};
        v.dv_int32 = value;
        put(path, v, m.kind);
    }
    void text(const Path &path, const Member &m, const char *name, const char *value) const
    {
        if (DB_KIND(m.kind) != DB_ASCII)
            fail(QDB_ERROR_BAD_HANDLE, "item \"%s\" has kind %s, expected text", name, kind_name(m.kind));
        Db_value v{};
        qdb_copy_text(v.dv_text, sizeof v.dv_text, value);
        put(path, v, m.kind);
    }
    // A float as "%f" would write it in the C locale, as the files of the
    // original system hold them; a NaN as "nan". When that text, as stored,
    // would not read back as the same float (more digits than "%f" keeps, or
    // than the field has room for), the shortest text that does is stored
    // instead: a save never changes a value.
    void real(const Path &path, const Member &m, float value) const
    {
        Db_value v{};
        if (std::isnan(value)) {
            std::strcpy(v.dv_text, "nan");
            put(path, v, m.kind);
            return;
        }
        char *const end = v.dv_text + sizeof v.dv_text - 1;
        *std::to_chars(v.dv_text, end, value, std::chars_format::fixed, 6).ptr = '\0';
        if (db_set_data(db_, path.count, path.index.data(), &v, m.kind) == 0 && reads_back(path, value))
            return;
        v = Db_value{};
        char *last = std::to_chars(v.dv_text, end, value).ptr;  // the shortest text that reads back
        // The stored coding carries a number's sign in its point: give it one.
        if (std::memchr(v.dv_text, '.', static_cast<size_t>(last - v.dv_text)) == nullptr) {
            char *exponent = std::find(v.dv_text, last, 'e');
            std::memmove(exponent + 2, exponent, static_cast<size_t>(last - exponent));
            exponent[0] = '.';
            exponent[1] = '0';
            last += 2;
        }
        *last = '\0';
        put(path, v, m.kind);
    }
    void geo(const Path &path, const Member &m, int32_t ns, int32_t ew) const
    {
        Db_value v{};
        v.dv_geo[0] = ns;
        v.dv_geo[1] = ew;
        put(path, v, m.kind);
    }

    Db_handle db() const { return db_; }

private:
    // Whether the float stored at path reads as value.
    bool reads_back(const Path &path, float value) const
    {
        Db_value stored{};
        if (db_get_data(db_, path.count, path.index.data(), &stored, nullptr, nullptr) != 0)
            return false;
        float back = 0;
        const char *text_end = stored.dv_text + std::strlen(stored.dv_text);
        auto [rest, error] = std::from_chars(stored.dv_text, text_end, back, std::chars_format::general);
        return error == std::errc() && std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(value);
    }
    void put(const Path &path, const Db_value &value, int kind) const
    {
        if (db_set_data(db_, path.count, path.index.data(), &value, kind) != 0)
            fail_with_db_message();
    }
    Db_handle db_;
};

// A required member written as a number.
void put_integer(const Writer &w, const Path &parent, const char *name, int32_t value)
{
    Member m = w.required(parent, name);
    w.integer(parent / m.index, m, name, value);
}

// A required member written as text.
void put_text(const Writer &w, const Path &parent, const char *name, const char *value)
{
    Member m = w.required(parent, name);
    w.text(parent / m.index, m, name, value);
}

void export_timetable(const Writer &w, const day *d)
{
    const Path root;
    Path tt = root / w.required(root, "timetable", DB_STRUCTURE).index;
    put_text(w, tt, "name", d->dy_timetable_name);
    Path valid = tt / w.required(tt, "valid", DB_STRUCTURE).index;
    put_integer(w, valid, "from", d->dy_valid_from);
    put_integer(w, valid, "until", d->dy_valid_until);
    if (d->dy_kind == DY_VIRTUAL)
        return;
    Path days = valid / w.required(valid, "default_days_of_week", DB_BITVECTOR).index;
    Db_value count{};
    if (db_get_data(w.db(), days.count, days.index.data(), &count, nullptr, nullptr) != 0)
        fail_with_db_message();
    // Loading takes the 7 bits by their order, whatever their names: they are
    // written back so. (Writing by name would add bits to a file whose bits
    // are named otherwise, and it would no longer load.)
    const bool by_order = count.dv_uint32 == 7;
    for (int i = 0; i < 7; ++i) {
        Member bit = by_order ? Member{i, DB_BIT_KIND(i)} : w.required(days, kDayNames[i]);
        w.integer(days / bit.index, bit, kDayNames[i], d->dy_days[i]);
    }
}

void export_modules(const Writer &w, const day *d)
{
    const ModuleMembers mm = find_module_members(w.db(), nullptr);
    for (int m = 0; m < d->dy_nmh; ++m) {
        const qdb_module &module = d->dy_modules[static_cast<size_t>(m)];
        Path at = mm.modules / m;
        w.integer(at / mm.stop_id.index, mm.stop_id, "stop_id", module.stop_id);
        w.integer(at / mm.distance.index, mm.distance, "distance", module.distance);
        w.text(at / mm.name.index, mm.name, "name", module.name);
        w.text(at / mm.short_name.index, mm.short_name, "short_name", module.short_name);
        if (mm.geo_coords.present() && mm.geo_coords.kind == DB_GEOCOORDS)
            w.geo(at / mm.geo_coords.index, mm.geo_coords, module.NS, module.EW);
        for (int i = 0; i < 3; ++i)
            if (mm.geo[i].present() && mm.geo[i].kind == DB_FLOAT32)
                w.real(at / mm.geo[i].index, mm.geo[i], module.*kGeoFloatFields[i]);
    }
}

void export_beacons(const Writer &w, const day *d)
{
    if (d->dy_nbh < 1)
        return;
    const Path root;
    Path beacons = root / w.required(root, "beacons", DB_ARRAY).index;
    Member code = w.required(beacons / 0, "code");
    Member distance = w.required(beacons / 0, "distance");
    for (int b = 0; b < d->dy_nbh; ++b) {
        const qdb_beacon &beacon = d->dy_beacons[static_cast<size_t>(b)];
        w.integer(beacons / b / code.index, code, "code", beacon.code);
        w.integer(beacons / b / distance.index, distance, "distance", beacon.distance);
    }
}

void export_trips(const Writer &w, const day *d)
{
    const Path root;
    Path trips = root / w.required(root, "trips", DB_ARRAY).index;
    TripMembers m = find_trip_members(w.db(), trips / 0, d->dy_nbh, true, nullptr);
    Member comment{0, m.comment_kind};

    // Optional members are written only when the tree has them.
    auto optional_integer = [&](const Path &at, const Member &member, const char *name, int32_t value) {
        if (member.present() && holds_integer(member.kind))
            w.integer(at / member.index, member, name, value);
    };
    for (int t = 0; t < d->dy_nth; ++t) {
        const qdb_trip &trip = d->dy_trips[static_cast<size_t>(t)];
        Path at = trips / t;
        for (int i = 0; i < 5; ++i)
            w.integer(at / m.ids[i].index, m.ids[i], kIdNames[i], trip.*kIdFields[i]);
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            w.integer(at / m.flags.index / m.flag_bits[i].index, m.flag_bits[i], kTripFlagNames[i], trip.flags[i]);
        for (int i = 0; i < QDB_TRIP_FLAG_COUNT; ++i)
            w.text(at / m.comments.index / i, comment, "trip_flag_comment", trip.trip_flag_comments[i]);
        w.integer(at / m.first_stop.index, m.first_stop, "first_stop", trip.first_stop);
        w.integer(at / m.last_stop.index, m.last_stop, "last_stop", trip.last_stop);
        for (int i = 0; i < 3; ++i)
            w.integer(at / m.vehicle[i].index, m.vehicle[i], kVehicleNames[i], trip.*kVehicleFields[i]);
        if (m.source_filename.present() && DB_KIND(m.source_filename.kind) == DB_ASCII)
            w.text(at / m.source_filename.index, m.source_filename, "trip_source_filename", trip.trip_source_filename);
        for (int i = 0; i < 4; ++i)
            optional_integer(at, m.source[i], kSourceNames[i], trip.*kSourceFields[i]);
        optional_integer(at, m.inherited, "inherited", trip.inherited);
        optional_integer(at, m.bequeathed, "bequeathed", trip.bequeathed);
        Path stops = at / m.stop_events.index;
        for (int s = 0; s < d->dy_nmh; ++s) {
            const stopinfo &info = trip.stops[static_cast<size_t>(s)];
            Path event = stops / s;
            for (int i = 0; i < 4; ++i)
                w.integer(event / m.times[i].index, m.times[i], kStopTimeNames[i], info.*kStopTimeFields[i]);
            for (int i = 0; i < 7; ++i)
                w.integer(event / m.counts[i].index, m.counts[i], kStopCountNames[i], info.*kStopCountFields[i]);
            w.integer(event / m.stop_flags.index / m.no_control_time_allowed.index, m.no_control_time_allowed,
                      "no_control_time_allowed", info.no_control_time_allowed);
        }
        if (d->dy_nbh >= 1) {
            Path passings = at / m.beacon_events.index;
            for (int b = 0; b < d->dy_nbh; ++b)
                w.integer(passings / b / m.mpma.index, m.mpma, "MPMA", trip.beacons[static_cast<size_t>(b)].MPMA);
        }
    }
}

// The member routes of a virtual route; a route without members has no
// "virtual_routes".
void export_members(const Writer &w, const day *d)
{
    if (d->dy_nmembers <= 0)
        return;
    const Path root;
    Path list = root / w.required(root, "virtual_routes", DB_ARRAY).index;
    const MemberRouteMembers mm = find_member_route_members(w.db(), list / 0, nullptr);
    Member line = w.required(list / 0, "line");
    Member route = w.required(list / 0, "route");
    uint32_t letters = read_value(w.db(), list / 0 / mm.basedir.index).dv_uint32;
    Member letter{0, DB_CHAR};
    if (letters > 0) {
        Path first = list / 0 / mm.basedir.index / 0;
        Db_value ignored;
        if (db_get_data(w.db(), first.count, first.index.data(), &ignored, &letter.kind, nullptr) != 0)
            fail_with_db_message();
    }
    for (int i = 0; i < d->dy_nmembers; ++i) {
        const qdb_member &member = d->dy_mdays[static_cast<size_t>(i)];
        Path at = list / i;
        if (member.basedir.size() > letters)
            fail(QDB_ERROR_BAD_HANDLE, "member directory \"%s\" is longer than the %u characters of the file",
                 member.basedir.c_str(), letters);
        // Letters beyond the member's directory are NUL.
        for (uint32_t k = 0; k < letters; ++k) {
            char text[2] = {k < member.basedir.size() ? member.basedir[k] : '\0', '\0'};
            w.text(at / mm.basedir.index / static_cast<int32_t>(k), letter, "basedir_letter", text);
        }
        w.text(at / line.index, line, "line", member.line);
        w.text(at / route.index, route, "route", member.route);
        w.integer(at / mm.nml.index, mm.nml, "nml", member.nml);
        w.integer(at / mm.nmh.index, mm.nmh, "nmh", member.nmh);
        w.integer(at / mm.offset.index, mm.offset, "offset", member.offset);
        Path valid = at / mm.valid.index;
        w.integer(valid / mm.fromdate.index, mm.fromdate, "fromdate", member.from_date);
        w.integer(valid / mm.untildate.index, mm.untildate, "untildate", member.until_date);
        w.integer(valid / mm.fromtime.index, mm.fromtime, "fromtime", member.from_time);
        w.integer(valid / mm.untiltime.index, mm.untiltime, "untiltime", member.until_time);
        Path days = valid / mm.days.index;
        for (int b = 0; b < 7; ++b) {
            Member bit = w.required(days, kDayNames[b]);
            w.integer(days / bit.index, bit, kDayNames[b], member.day_flags[b]);
        }
    }
}

// Writes the day into its tree (qdb_export_data). The header items (magic,
// version, company, line, route, date) are written when the tree is built.
void qdb_export_data(const day *d, Db_handle db)
{
    Writer w(db);
    export_timetable(w, d);
    export_modules(w, d);
    export_beacons(w, d);
    if (d->dy_kind == DY_VIRTUAL) {
        export_members(w, d);
        return;
    }
    export_trips(w, d);
}

// ---- Building a new tree ---------------------------------------------------

// Adds items to a new tree; every failure throws FieldFailure.
class Builder {
public:
    explicit Builder(Db_handle db) : db_(db) {}
    // Adds a member under parent and returns the path of the new item.
    Path add(const Path &parent, int kind, const char *name, int arrayrange = 0) const
    {
        int index = db_add_field(db_, parent.count, parent.index.data(), kind, name, arrayrange);
        if (index < 0)
            fail_with_db_message();
        return parent / index;
    }
    // Adds an Array of count elements and its element type; returns the path
    // of element 0, through which the element type's members are added.
    Path add_array(const Path &parent, const char *name, int count, int element_kind, const char *element_name) const
    {
        Path array = add(parent, DB_ARRAY, name, count);
        add(array, element_kind, element_name);
        return array / 0;
    }
    void add_bits(const Path &bitvector, const char *const *names, int count) const
    {
        for (int i = 0; i < count; ++i)
            add(bitvector, DB_BIT_KIND(i), names[i]);
    }

private:
    Db_handle db_;
};

// The kind of a text field that holds text exactly.
int text_kind(const char *text)
{
    size_t length = std::strlen(text);
    return DB_STRING(static_cast<int>(length < 1 ? 1 : length));
}

// The whole schema for the day, and the header values.
void build_schema(Db_handle db, const day *d)
{
    Builder b(db);
    if (db_add_field(db, -1, nullptr, DB_STRUCTURE, kBaseItemName, 0) < 0)
        fail_with_db_message();
    const Path root;
    b.add(root, DB_UINT32, "magic");
    Path version = b.add(root, DB_STRUCTURE, "version");
    b.add(version, DB_UINT8, "major");
    b.add(version, DB_UINT8, "minor");
    b.add(root, text_kind(d->dy_company), "company");
    b.add(root, text_kind(d->dy_line), "line");
    b.add(root, text_kind(d->dy_route), "route");
    bool normal = d->dy_kind != DY_VIRTUAL;
    if (normal)
        b.add(root, DB_YYYYMMDD, "date");

    Path timetable = b.add(root, DB_STRUCTURE, "timetable");
    b.add(timetable, DB_STRING(QDB_TIMETABLE_NAME_LENGTH), "name");
    Path valid = b.add(timetable, DB_STRUCTURE, "valid");
    b.add(valid, DB_YYYYMMDD, "from");
    b.add(valid, DB_YYYYMMDD, "until");
    if (normal)
        b.add_bits(b.add(valid, DB_BITVECTOR, "default_days_of_week"), kDayNames, 7);

    Path module = b.add_array(root, "modules", d->dy_nmh, DB_STRUCTURE, "module");
    b.add(module, DB_INT32, "stop_id");
    b.add(module, DB_INT24, "distance");
    b.add(module, DB_STRING(QDB_MODULE_NAME_LENGTH), "name");
    b.add(module, DB_STRING(QDB_MODULE_SHORT_NAME_LENGTH), "short_name");
    b.add(module, DB_GEOCOORDS, "geo_coords");
    for (const char *name : kGeoFloatNames)
        b.add(module, DB_FLOAT32, name);

    if (d->dy_nbh > 0) {
        Path beacon = b.add_array(root, "beacons", d->dy_nbh, DB_STRUCTURE, "beacon");
        b.add(beacon, DB_INT32, "code");
        b.add(beacon, DB_INT24, "distance");
    }

    if (normal) {
        Path trip = b.add_array(root, "trips", d->dy_nth, DB_STRUCTURE, "trip");
        for (const char *name : kIdNames)
            b.add(trip, DB_INT32, name);
        b.add_bits(b.add(trip, DB_BITVECTOR, "flags"), kTripFlagNames, QDB_TRIP_FLAG_COUNT);
        b.add_array(trip, "trip_flag_comments", QDB_TRIP_FLAG_COUNT, DB_STRING(QDB_FLAG_COMMENT_LENGTH),
                    "trip_flag_comment");
        int stop_kind = d->dy_nmh >= 128 ? DB_INT16 : DB_INT8;
        b.add(trip, stop_kind, "first_stop");
        b.add(trip, stop_kind, "last_stop");
        for (const char *name : kVehicleNames)
            b.add(trip, DB_INT16, name);
        b.add(trip, DB_STRING(QDB_TRIP_SOURCE_FILENAME_LENGTH), "trip_source_filename");
        for (int i = 0; i < 4; ++i)
            b.add(trip, kSourceKinds[i], kSourceNames[i]);
        b.add(trip, DB_INT16, "inherited");
        b.add(trip, DB_INT16, "bequeathed");
        Path stop = b.add_array(trip, "stop_events", d->dy_nmh, DB_STRUCTURE, "stop_event");
        for (const char *name : kStopTimeNames)
            b.add(stop, DB_HHMMSS, name);
        for (const char *name : kStopCountNames)
            b.add(stop, DB_INT16, name);
        const char *stop_flag_names[1] = {"no_control_time_allowed"};
        b.add_bits(b.add(stop, DB_BITVECTOR, "flags"), stop_flag_names, 1);
        if (d->dy_nbh > 0) {
            Path passing = b.add_array(trip, "beacon_events", d->dy_nbh, DB_STRUCTURE, "beacon_event");
            b.add(passing, DB_HHMMSS, "MPMA");
        }
    }
    if (!normal && d->dy_nmembers > 0) {
        size_t letters = 0;
        for (const qdb_member &m : d->dy_mdays)
            letters = std::max(letters, m.basedir.size());
        Path member = b.add_array(root, "virtual_routes", d->dy_nmembers, DB_STRUCTURE, "virtual_route");
        b.add_array(member, "basedir", static_cast<int>(letters), DB_CHAR, "basedir_letter");
        b.add(member, DB_STRING(QDB_ID_LENGTH), "line");
        b.add(member, DB_STRING(QDB_ID_LENGTH), "route");
        b.add(member, DB_INT32, "nml");
        b.add(member, DB_INT32, "nmh");
        b.add(member, DB_INT32, "offset");
        Path member_valid = b.add(member, DB_STRUCTURE, "valid");
        b.add(member_valid, DB_YYYYMMDD, "fromdate");
        b.add(member_valid, DB_YYYYMMDD, "untildate");
        b.add(member_valid, DB_HHMMSS, "fromtime");
        b.add(member_valid, DB_HHMMSS, "untiltime");
        b.add_bits(b.add(member_valid, DB_BITVECTOR, "default_days_of_week"), kDayNames, 7);
    }

    Writer w(db);
    Member magic = w.required(root, "magic");
    Db_value value{};
    value.dv_uint32 = QDB_MAGIC;
    if (db_set_data(db, 1, (root / magic.index).index.data(), &value, magic.kind) != 0)
        fail_with_db_message();
    put_integer(w, version, "major", kVersionMajor);
    put_integer(w, version, "minor", kVersionMinor);
    put_text(w, root, "company", d->dy_company);
    put_text(w, root, "line", d->dy_line);
    put_text(w, root, "route", d->dy_route);
    if (normal)
        put_integer(w, root, "date", d->dy_date);
}

// A new tree for the day with the target name, or null with the message set.
Db_handle new_tree(const day *d, const char *target, const char *caller)
{
    Db_handle db = db_new();
    if (!db) {
        qdb_fail(db_error_number, "%s: error in qdb_build_db_structure: %s", caller, db_error_message);
        return nullptr;
    }
    try {
        build_schema(db, d);
        if (db_rename(db, target) != 0)
            fail_with_db_message();
    } catch (const FieldFailure &failure) {
        db_close(db);
        qdb_fail(failure.number, "%s: error in qdb_build_db_structure: %s", caller, failure.text.c_str());
        return nullptr;
    } catch (const std::bad_alloc &) {
        db_close(db);
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: error in qdb_build_db_structure: out of memory", caller);
        return nullptr;
    }
    return db;
}

// Exports the day into db; on failure the text and number of the failure.
bool export_into(const day *d, Db_handle db, FieldFailure *failure)
{
    try {
        qdb_export_data(d, db);
        return true;
    } catch (const FieldFailure &f) {
        *failure = f;
    } catch (const std::bad_alloc &) {
        *failure = FieldFailure{QDB_ERROR_NO_MEMORY, "out of memory"};
    }
    return false;
}

// Gives the day a tree to write into, named target (qdb_build_db_structure).
// A loaded normal day keeps the tree of its file; a virtual route is written
// from a new tree every time. 0 or the error number.
int qdb_build_db_structure(day *d, const char *target, const char *caller)
{
    if (d->dy_kind == DY_VIRTUAL && d->dy_db) {
        db_close(d->dy_db);
        d->dy_db = nullptr;
    }
    if (d->dy_db) {
        if (db_rename(d->dy_db, target) != 0)
            return qdb_fail(db_error_number, "%s: error in qdb_build_db_structure: %s", caller, db_error_message);
        return 0;
    }
    d->dy_db = new_tree(d, target, caller);
    return d->dy_db ? 0 : qdb_error_number;
}

// Writes the merged tree to a temporary file and loads that as a day; the
// tree is named target again afterwards. 0 or the error number; the file is
// removed in any case.
int check_merged_tree(Db_handle merged, const char *target, const char *caller)
{
    // A new file of its own, removed however the check ends.
    Db_temporary_file check_file;
    if (int error = check_file.create(temporary_filename.c_str(), target); error != 0 || (error = check_file.close()))
        return qdb_fail(error, "%s: error writing db-file: could not open file \"%s\" for writing: %s", caller,
                        check_file.name().c_str(), std::strerror(error));
    if (db_rename(merged, check_file.name().c_str()) != 0 || db_save(merged, nullptr) != 0)
        return qdb_fail(db_error_number, "%s: error writing db-file: %s", caller, db_error_message);
    Qdb_handle loaded = qdb_load(check_file.name().c_str());
    if (!loaded)
        return qdb_fail(QDB_ERROR_BAD_HANDLE,
                        "%s: the file updated to the current schema would not load again; not saved: %s", caller,
                        qdb_error_message);
    qdb_close(loaded);
    if (db_rename(merged, target) != 0)
        return qdb_fail(db_error_number, "%s: %s", caller, db_error_message);
    return 0;
}

// The kept tree lacks items that the day writes (a file of an older schema):
// merges a complete new tree with it so that items only the old file had keep
// their values, and makes the result the kept tree. 0 or the error number.
int upgrade_kept_tree(day *d, const char *target, const char *caller)
{
    Db_handle old_tree = d->dy_db;
    d->dy_db = nullptr;
    Db_handle fresh = new_tree(d, target, caller);
    if (!fresh) {
        d->dy_db = old_tree;
        return qdb_error_number;
    }
    FieldFailure failure;
    if (!export_into(d, fresh, &failure)) {
        db_close(fresh);
        d->dy_db = old_tree;
        return qdb_fail(failure.number, "%s: error while updating db-file: %s", caller, failure.text.c_str());
    }
    Db_handle merged = db_new();
    // The new tree's structure first, so that its layout leads; its values last, so that they win.
    if (!merged || db_copy_structure(fresh, merged, 0) != 0 || db_copy_structure(old_tree, merged, 1) != 0 ||
        db_copy_data(old_tree, merged, 1) != 0 || db_copy_data(fresh, merged, 1) != 0 ||
        db_rename(merged, target) != 0) {
        int number =
            qdb_fail(db_error_number, "%s: error while updating db-file structure: %s", caller, db_error_message);
        if (merged)
            db_close(merged);
        db_close(fresh);
        d->dy_db = old_tree;
        return number;
    }
    // The merged tree is of a shape no file had: it replaces the old one only
    // once it loads as a day (a renamed item of the old file can merge into a
    // shape that loading refuses, and a save must never leave such a file).
    if (int number = check_merged_tree(merged, target, caller); number != 0) {
        db_close(merged);
        db_close(fresh);
        d->dy_db = old_tree;
        return number;
    }
    d->dy_db = merged;
    if (db_close(fresh) != 0 || db_close(old_tree) != 0)
        return qdb_fail(db_error_number, "%s: error closing temporary in-memory db file handles: %s", caller,
                        db_error_message);
    return 0;
}

// True when two paths name the same file, the extension compared in any case
// (qdb_filename_to_date accepts it so).
bool same_base_file(const std::string &a, const std::string &b)
{
    std::error_code error;
    fs::path pa = fs::absolute(a, error).lexically_normal();
    if (error)
        return false;
    fs::path pb = fs::absolute(b, error).lexically_normal();
    if (error)
        return false;
    return pa.parent_path() == pb.parent_path() && pa.stem() == pb.stem() &&
           qdb_equals_ignoring_case(pa.extension().c_str(), pb.extension().c_str());
}

// Makes the failure's message name the file it is about: a user collecting
// a year of days must learn which of them failed. Messages that name it
// already stay as they are.
void name_file_in_message(const char *filename)
{
    if (!filename || std::strstr(qdb_error_message, filename))
        return;
    std::string suffix = std::string(" (file \"") + filename + "\")";
    size_t used = std::strlen(qdb_error_message);
    if (suffix.size() >= sizeof qdb_error_message)
        return;
    // The file matters more than the end of a long message.
    size_t at = std::min(used, sizeof qdb_error_message - 1 - suffix.size());
    std::memcpy(qdb_error_message + at, suffix.c_str(), suffix.size() + 1);
}

Qdb_handle load_day(const char *filename);

} // namespace

// ---- Loading and saving ----------------------------------------------------

Qdb_handle qdb_load_probed(const char *filename, qdb_timetable_probe *probe)
{
    struct Wanted {
        explicit Wanted(qdb_timetable_probe *probe) { wanted_probe = probe; }
        ~Wanted() { wanted_probe = nullptr; }
    } wanted(probe);
    return qdb_load(filename);
}

Qdb_handle qdb_load_sorted(const char *filename, int module, double default_speed, int *sort_result)
{
    qdb_timetable_probe probe;
    Qdb_handle d = qdb_load_probed(filename, &probe);
    if (d) {
        const int sorted = qdb_sort_loaded_trips(d, module, default_speed, &probe);
        if (sort_result)
            *sort_result = sorted;
    }
    return d;
}

Qdb_handle qdb_load(const char *filename)
{
    Qdb_handle d = nullptr;
    try {
        d = load_day(filename);
        if (!d)
            name_file_in_message(filename);
    } catch (const std::bad_alloc &) {
        // Only the message's suffix can run out of memory here; the message stays.
    }
    return d;
}

namespace {

// The directory of a file name as fs::path(file).parent_path() gives it.
// The usual name, a name after one "/" that follows a directory, is cut at
// that "/" without making a path of it (which splits it into every part);
// any other goes the long way.
std::string directory_of(const std::string &file)
{
    if constexpr (fs::path::preferred_separator == '/') {
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < file.size() && file[slash - 1] != '/')
            return file.substr(0, slash);
    }
    return fs::path(file).parent_path().string();
}

// The checks of the root item and magic number, then the basic information
// (qdb_import_basic_info) into *info; false (message set) when one fails.
bool read_basic_info(Db_handle db, const char *file, BasicInfo *info)
{
    const char *fn = "qdb_load";
    char root_name[DB_NAME_SIZE];
    int root_kind = 0;
    if (db_get_data(db, 0, nullptr, nullptr, &root_kind, root_name) != 0) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: error finding root name in db-file: %s", fn, db_error_message);
        return false;
    }
    if (std::strcmp(root_name, kBaseItemName) != 0 || DB_KIND(root_kind) != DB_STRUCTURE) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: file \"%s\" is not a valid %s", fn, file, kBaseItemName);
        return false;
    }

    int magic_kind = 0;
    int32_t magic_index = db_find_index(db, 0, nullptr, &magic_kind, "magic");
    Db_value magic{};
    if (magic_index < 0 || db_get_data(db, 1, &magic_index, &magic, nullptr, nullptr) != 0) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: file \"%s\" does not contain a valid \"magic\" field: %s", fn, file,
                 db_error_message);
        return false;
    }
    if (DB_KIND(magic_kind) != DB_INT && DB_KIND(magic_kind) != DB_UINT) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: file \"%s\" does not contain a valid \"magic\" field: it is a %s", fn, file,
                 kind_name(magic_kind));
        return false;
    }
    if (magic.dv_uint32 != QDB_MAGIC) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: file \"%s\" contains wrong magic number: %08x (should be %08x or %08x)", fn,
                 file, magic.dv_uint32, QDB_MAGIC, kOtherMagic);
        return false;
    }

    try {
        *info = qdb_import_basic_info(db, file);
    } catch (const FieldFailure &failure) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: error importing basic information from db-file: %s", fn,
                 failure.text.c_str());
        return false;
    }
    return true;
}

Qdb_handle load_day(const char *filename)
{
    const char *fn = "qdb_load";
    // The name for messages, also while a nested load runs.
    std::string file_copy;
    try {
        file_copy = filename ? filename : "";
    } catch (const std::bad_alloc &) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (allocating filename buffer)", fn);
        return nullptr;
    }
    const char *file = file_copy.c_str();
    Db_handle db = db_load(filename);
    if (!db) {
        qdb_fail(db_error_number, "%s: error loading db-file: %s", fn, db_error_message);
        return nullptr;
    }
    // Every later failure closes the db; its message is set before.
    auto refuse = [db]() -> Qdb_handle {
        db_close(db);
        return nullptr;
    };

    // A day of a tree kept with its layout reads its basic information
    // straight from its data block; any other, or one whose values fail a
    // check, the long way (which says what fails).
    DayLayout *layout = qdb_import_item_by_item ? nullptr : kept_day_layout(db);
    if (layout && !layout->usable)
        layout = nullptr;
    BasicInfo info;
    if (!layout || !layout->read_basic_info(db->data.get(), &info)) {
        layout = nullptr;
        if (!read_basic_info(db, file, &info))
            return refuse();
    }

    std::string basedir;
    try {
        basedir = directory_of(file_copy);
        if (basedir.empty()) {
            std::error_code error;
            basedir = fs::current_path(error).string();
            if (error || basedir.size() > 9997) {
                // The message stays; the day then lives in the current directory as ".".
                qdb_fail(error ? error.value() : QDB_ERROR_BAD_ARGUMENT, "%s: pathname of current directory too long",
                         fn);
                basedir = ".";
            }
        }
    } catch (const std::bad_alloc &) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory (allocating filename buffer)", fn);
        return refuse();
    }

    // The trips' records are set by the import. The directory is moved in
    // afterwards rather than copied by qdb_new_day.
    day *d = qdb_new_day(nullptr, info.company, info.line, info.route, info.date, info.nth, info.nmh, info.nbh, false);
    if (!d) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: error in %s", fn, qdb_error_message);
        return refuse();
    }
    if (!basedir.empty())
        d->dy_basedir = std::move(basedir);
    try {
        qdb_import_data(d, db, file, layout);
        if (!layout)
            keep_day_layout(db, file, d);
    } catch (const FieldFailure &failure) {
        qdb_close(d);
        qdb_fail(failure.number, "%s: error importing data from db-file: %s", fn, failure.text.c_str());
        return refuse();
    } catch (const std::bad_alloc &) {
        qdb_close(d);
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: error importing data from db-file: out of memory", fn);
        return refuse();
    }
    // The name's own copy, not copied again (file is not used after this).
    d->dy_loaded_from = std::move(file_copy);
    if (d->dy_kind == DY_VIRTUAL) {
        db_close(db);
    } else {
        d->dy_db = db;
    }
    return d;
}

} // namespace

int qdb_save(Qdb_handle handle)
{
    const char *fn = "qdb_save";
    if (!qdb_verify_handle(fn, handle))
        return qdb_error_number;
    day *d = handle;
    // A virtual route's file describes the route whatever its date: it keeps
    // the dateless name (a dated one would pass for a day's base file). Its
    // date only chose the member days, whose changed trip flags go back to
    // their own files first.
    // Saved from a new tree, it would lose the items of its file that it does not read.
    if (d->dy_file_let_go)
        return qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: the day was read without keeping its file; not saved", fn);
    bool virtual_route = d->dy_kind == DY_VIRTUAL;
    if (virtual_route && qdb_save_virtual_members(d, fn) != 0)
        return qdb_error_number;
    const char *built =
        qdb_filename(d->dy_basedir.c_str(), d->dy_line, d->dy_route, virtual_route ? -1 : d->dy_date);
    if (!built)
        return qdb_error_number;
    std::string target;
    try {
        target = built;
        if (!d->dy_loaded_from.empty()) {
            // A loaded day goes back to its own file, and only when that is
            // the file its line, route and date name: never over another day.
            if (!same_base_file(d->dy_loaded_from, target))
                return qdb_fail(QDB_ERROR_BAD_ARGUMENT,
                                "%s: the day's line, route and date belong in \"%s\", not in \"%s\" that it was "
                                "loaded from; not saved",
                                fn, target.c_str(), d->dy_loaded_from.c_str());
            target = d->dy_loaded_from;
        }
        temporary_filename = target + ".tmp";
    } catch (const std::bad_alloc &) {
        return qdb_fail(QDB_ERROR_NO_MEMORY, "%s: out of memory when creating temporary filename", fn);
    }

    bool kept = d->dy_db != nullptr && !virtual_route;
    // Written from the records, into the tree they would otherwise be read from.
    qdb_read_deferred(d);
    if (qdb_build_db_structure(d, target.c_str(), fn) != 0)
        return qdb_error_number;
    FieldFailure failure;
    if (!export_into(d, d->dy_db, &failure)) {
        if (!kept)
            return qdb_fail(failure.number, "%s: error exporting data to db-file: %s", fn, failure.text.c_str());
        if (upgrade_kept_tree(d, target.c_str(), fn) != 0)
            return qdb_error_number;
    }
    if (db_save(d->dy_db, temporary_filename.c_str()) != 0)
        return qdb_fail(db_error_number, "%s: error writing db-file: %s", fn, db_error_message);
    d->dy_trips_changed = false;
    return 0;
}

int qdb_fill_indexlist_for_flag(Db_handle db, int32_t indexlist[5], int kind)
{
    const char *fn = "qdb_fill_indexlist_for_flag";
    if (kind < 1 || kind > 3)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Kind (%d)", fn, kind);
    if (!indexlist)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Indexlist is NULL", fn);
    // Fills indexlist[count] with the member called name of the item that
    // the first count entries address.
    auto find = [&](int count, const char *name) {
        int index = db_find_index(db, count, indexlist, nullptr, name);
        if (index < 0)
            return -qdb_fail(db_error_number, "%s: error in db_find_index: %s", fn, db_error_message);
        indexlist[count] = index;
        return 0;
    };
    if (kind == 1) {
        if (int rc = find(0, "modules"); rc != 0)
            return rc;
        indexlist[1] = 0;
        // Modules of the schema carry no flags: the Bitvector is added, which
        // releases the db's data block.
        int index = db_find_index(db, 2, indexlist, nullptr, "flags");
        if (index < 0)
            index = db_add_field(db, 2, indexlist, DB_BITVECTOR, "flags", 0);
        if (index < 0)
            return -qdb_fail(db_error_number, "%s: error in db_add_field: %s", fn, db_error_message);
        indexlist[2] = index;
        return 3;
    }
    if (int rc = find(0, "trips"); rc != 0)
        return rc;
    indexlist[1] = 0;
    if (kind == 2)
        return find(2, "flags") == 0 ? 3 : -qdb_error_number;
    if (int rc = find(2, "stop_events"); rc != 0)
        return rc;
    indexlist[3] = 0;
    return find(4, "flags") == 0 ? 5 : -qdb_error_number;
}
