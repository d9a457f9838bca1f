// The trip database: one day of one line route (a normal day, loaded from its
// base file) or one virtual route, held in memory behind an opaque handle and
// read through accessors by day, module (stop), beacon, trip and stop.
//
// Conventions, for every operation that takes a Qdb_handle:
//  - The handle is checked first: null or not a live day gives
//    "<operation>: invalid Qdb_handle: <pointer>", error 6.
//  - Integer functions return the value or the negated error number; float
//    functions the value or the negated error number as a float; pointer
//    functions a pointer into the day (valid until the day changes or is
//    closed) or null; procedures 0 or the error number. A negated error number
//    shares its range with real negative values (-1 missing, negative stop
//    codes): tell them apart through qdb_error_number.
//  - Every failure leaves "<operation>: text" in qdb_error_message (cut at
//    2000 characters) and its number in qdb_error_number: 6 invalid handle or
//    bad file, 8 out of memory, 33 bad argument, or the system's errno.
//  - Trip numbers are sorted trip numbers (file order until the trips are
//    sorted); module numbers run from 0 to qdb_nmh - 1, beacon numbers from 0.
//  - Times of day are seconds since midnight (up to 108000), dates yyyymmdd,
//    positions metres from the start of the route, coordinates degrees x 60000
//    in the day; every missing value is -1 (QDB_NO_VALUE) as returned.
//  - Threads: each thread has its own qdb_error_message and qdb_error_number
//    (and those of the db layer) and its own static text buffers of
//    qdb_trip_flag_comment, qdb_object_name, qdb_object_short_name,
//    qdb_filename and qdb_current_filename. A day is used by one thread at a
//    time; different days may be loaded, sorted and read on different threads
//    at once.
#pragma once

#include <cstdint>

// One day or virtual route in memory; opaque outside the library.
struct day;
typedef day *Qdb_handle;
// A db file in memory (dbfiles.h), for qdb_fill_indexlist_for_flag.
struct Db_state;
typedef Db_state *Db_handle;

constexpr int QDB_NO_VALUE = -1;       // a missing time, date, id or count
constexpr int QDB_NO_COUNT16 = 0xFFFF; // a missing 16-bit count as stored

// Kinds of day.
constexpr int DY_NORMAL = 1;
constexpr int DY_VIRTUAL = 2;

// Which_flag of the trip flags.
constexpr int QDB_TRIP_IS_RECOGNIZED = 0;
constexpr int QDB_VEHICLE_COUNTED_PASSENGERS = 1;
constexpr int QDB_DONT_USE_TIMES = 2;
constexpr int QDB_DONT_USE_PASSENGERS = 3;
constexpr int QDB_TRIP_FLAG_COUNT = 4;

// Lengths of texts in the day, without the terminator.
constexpr int QDB_COMPANY_LENGTH = 30;
constexpr int QDB_ID_LENGTH = 8; // line and route IDs
constexpr int QDB_MODULE_NAME_LENGTH = 30;
constexpr int QDB_MODULE_SHORT_NAME_LENGTH = 2;
constexpr int QDB_TIMETABLE_NAME_LENGTH = 30;
constexpr int QDB_FLAG_COMMENT_LENGTH = 32;
constexpr int QDB_TRIP_SOURCE_FILENAME_LENGTH = 20;
// Highest count of trips, modules or beacons (they are 16-bit numbers).
constexpr int QDB_MAX_COUNT = 32767;

// Errors.
constexpr int QDB_ERROR_BAD_HANDLE = 6; // invalid handle, bad file content
constexpr int QDB_ERROR_NO_MEMORY = 8;
constexpr int QDB_ERROR_BAD_ARGUMENT = 33;
constexpr int QDB_ERROR_MESSAGE_SIZE = 2000;

// The last failure's message, "<operation>: text"; kept until the next failure.
// One per thread.
extern thread_local char qdb_error_message[QDB_ERROR_MESSAGE_SIZE];
// The last failure's error number, one per thread.
extern thread_local int qdb_error_number;

// ---- Creating and freeing --------------------------------------------------

// A new normal day (Nth >= 1 trips, Date >= 0) or a virtual route (Nth = -1
// and Date = -1) with Nmh >= 2 modules and Nbh >= 0 beacons, every value
// missing, trips in file order. Basedir null or empty means ".". Leading "_" of
// Line_ID and Route_ID are dropped (one character always kept). Null on
// failure: 33 "bad arguments (...)" for an empty or too long company name (30)
// or ID (8), an ID that cannot be part of a file name ("/", "\", a control
// character, "." or ".."), bad counts (above 32767 too); 8 out of memory.
Qdb_handle qdb_new(const char *basedir, const char *company_name, const char *line_id, const char *route_id, int date,
                   int nth, int nmh, int nbh);
// Frees the day with its kept db file tree and everything it owns. 0 or 6.
int qdb_close(Qdb_handle handle);

// ---- The day ---------------------------------------------------------------

const char *qdb_company_name(Qdb_handle handle);
const char *qdb_line_ID(Qdb_handle handle);  // without leading "_"
const char *qdb_route_ID(Qdb_handle handle); // without leading "_"
int qdb_date(Qdb_handle handle);             // yyyymmdd; -1 for a virtual route without date
int qdb_nth(Qdb_handle handle);              // number of trips; -1 in a day made without trips
int qdb_nmh(Qdb_handle handle);              // number of modules (stops), at least 2

// ---- Modules and beacons ---------------------------------------------------
// A module number outside 0 .. nmh - 1 gives
// "qdb_get_module: bad Module_number (m), range is [0..nmh - 1]", error 33.

int qdb_module_company_code(Qdb_handle handle, int module);       // stop_id, -1 until defined
int qdb_module_distance(Qdb_handle handle, int module);           // metres, -1 until defined
double qdb_module_EW(Qdb_handle handle, int module);              // degrees (stored / 60000)
double qdb_module_NS(Qdb_handle handle, int module);              // degrees (stored / 60000)
float qdb_module_X(Qdb_handle handle, int module);                // NaN until defined
float qdb_module_Y(Qdb_handle handle, int module);                // NaN until defined
float qdb_module_radius(Qdb_handle handle, int module);           // NaN until defined
const char *qdb_module_name(Qdb_handle handle, int module);       // at most 30 characters
const char *qdb_module_short_name(Qdb_handle handle, int module); // at most 2 characters

// The beacon's code, -1 until defined. A beacon number outside 0 .. nbh - 1
// gives "qdb_get_beacon: bad Beacon_number (b), range is [0..nbh - 1]", error 33.
int qdb_beacon_code(Qdb_handle handle, int beacon);

// ---- Trips -----------------------------------------------------------------
// A trip number outside 0 .. nth - 1 gives
// "qdb_get_trip: bad Trip_number (t), range is [0..nth - 1]", error 33.

int qdb_trip_company_code(Qdb_handle handle, int trip); // trip_id
int qdb_trip_shift(Qdb_handle handle, int trip);
int qdb_trip_driver_id(Qdb_handle handle, int trip);
int qdb_trip_vehicle_id(Qdb_handle handle, int trip);
int qdb_trip_observed_shift(Qdb_handle handle, int trip);
int qdb_trip_vehicle_max_load(Qdb_handle handle, int trip); // -1 missing
// The extent of the trip's source data: odometer values and times, -1 missing.
int qdb_trip_source_begin_odo(Qdb_handle handle, int trip);
int qdb_trip_source_end_odo(Qdb_handle handle, int trip);
int qdb_trip_source_begin_time(Qdb_handle handle, int trip);
int qdb_trip_source_end_time(Qdb_handle handle, int trip);
const char *qdb_trip_source_filename(Qdb_handle handle, int trip); // at most 20 characters
// The trip's first and last module in the route's numbering.
int qdb_trip_nml(Qdb_handle handle, int trip);
int qdb_trip_nmh(Qdb_handle handle, int trip);
// Flag Which_flag (QDB_TRIP_IS_RECOGNIZED ..) of the trip, 0 or 1; Which_flag
// outside 0..3: "bad Which_flag (w), valid range is 0..3", -33.
int qdb_trip_flag(Qdb_handle handle, int trip, int which_flag);
// Copy of the flag's comment in one static buffer of 33 characters, valid
// until the next call; null on failure (a bad Which_flag as above, 33).
const char *qdb_trip_flag_comment(Qdb_handle handle, int trip, int which_flag);

// ---- Stops and beacon events of a trip -------------------------------------
// The module must lie within qdb_trip_nml .. qdb_trip_nmh, else
// "qdb_get_stop_info (<accessor>): bad Module_number (m), range is [first..last]", error 33.

// One trip at one module, as the day holds it.
struct stopinfo {
    int32_t MAT = QDB_NO_VALUE; // timetable arrival, seconds
    int32_t MLT = QDB_NO_VALUE; // timetable departure
    int32_t MAA = QDB_NO_VALUE; // actual arrival
    int32_t MLA = QDB_NO_VALUE; // actual departure
    // Durations in seconds, -1 (0xFFFF) missing.
    int16_t TSA = -1;
    int16_t TDSA = -1;
    int16_t TCSA = -1;
    int16_t TDMA = -1;
    int16_t TCMA = -1;
    int16_t NPAA = -1;          // alighting passengers, -1 missing
    int16_t NPBA = -1;          // boarding passengers, -1 missing
    int32_t NPA = QDB_NO_VALUE; // load, computed when the day is read
    uint8_t no_control_time_allowed = 0;
};

// A trip's stop records, handed out after one check of the handle and the
// trip, for reading many values without a checked call each (an analysis
// reads every stop of every trip of a year). at(m), for first <= m <= last,
// holds exactly what qdb_stop_mat .. qdb_stop_tcma give for module m (the
// 16-bit durations read as int: -1 missing). Valid until the day changes or
// is closed; on a virtual route, the member trip's records in the route's
// module numbers.
struct qdb_stop_span {
    const stopinfo *records = nullptr; // module first; null when first > last
    int first = 0;                     // qdb_trip_nml
    int last = -1;                     // qdb_trip_nmh
    // The trip's flags by Which_flag, 0 or 1: what qdb_trip_flag gives.
    uint8_t flags[QDB_TRIP_FLAG_COUNT] = {};
    const stopinfo &at(int module) const { return records[module - first]; }
};
// 0 or the error number: 6 invalid handle (or a day whose trip records do not
// cover the trip's modules), 33 bad trip number or a null stops.
int qdb_trip_stops(Qdb_handle handle, int trip, qdb_stop_span *stops);
// qdb_trip_stops of trips 0 .. count - 1 at once (count at most the day's
// trips), into stops[trip], with handed[trip] 1 where it gave 0, else 0 (and
// the message it leaves); nothing without handed. For a walk over a day's
// trips: the day is checked once for all of them, not for every trip.
void qdb_day_trip_stops(Qdb_handle handle, int count, qdb_stop_span *stops, uint8_t *handed);
// Asks the processor to fetch what qdb_trip_stops reads of the trip into the
// cache, for a day loaded on another thread: a caller that knows which trip
// it reads next hides the wait behind the trip it reads now. Only a hint: no
// result, no message, nothing for a trip it cannot hand out at once.
void qdb_prefetch_trip(Qdb_handle handle, int trip);

int qdb_stop_mat(Qdb_handle handle, int trip, int module); // timetable arrival, -1 missing
int qdb_stop_mlt(Qdb_handle handle, int trip, int module); // timetable departure
int qdb_stop_maa(Qdb_handle handle, int trip, int module); // actual arrival
int qdb_stop_mla(Qdb_handle handle, int trip, int module); // actual departure
// Durations in seconds, -1 missing.
int qdb_stop_tsa(Qdb_handle handle, int trip, int module);
int qdb_stop_tdsa(Qdb_handle handle, int trip, int module);
int qdb_stop_tcsa(Qdb_handle handle, int trip, int module);
int qdb_stop_tdma(Qdb_handle handle, int trip, int module);
int qdb_stop_tcma(Qdb_handle handle, int trip, int module);

// Actual passing time of the trip at the beacon, -1 missing. A beacon number
// outside the day's own beacons gives
// "qdb_get_beacon_info: bad Beacon_number (b), range is [0..nbh - 1]", error 33.
int qdb_beacon_mpma(Qdb_handle handle, int trip, int beacon);

// One trip at one beacon, as the day holds it.
struct beaconinfo {
    int32_t MPMA = QDB_NO_VALUE; // actual passing time, seconds
};
// A trip's passing times at the day's beacons, handed out after one check of
// the handle and the trip, for reading every beacon without a checked call
// each. mpma(b), for 0 <= b < beacons, is exactly what qdb_beacon_mpma gives
// for beacon b: the record's where b < count, else -1 (a member trip of a
// virtual route has none). Valid until the day changes or is closed.
struct qdb_beacon_span {
    const beaconinfo *records = nullptr; // beacon 0; null when count is 0
    int count = 0;                       // beacons with a record, at most beacons
    int beacons = 0;                     // the day's, qdb_noh(handle, QDB_BEACON)
    int mpma(int beacon) const { return beacon < count ? records[beacon].MPMA : QDB_NO_VALUE; }
};
// 0 or the error number: 6 invalid handle, 33 bad trip number or a null beacons.
int qdb_trip_beacons(Qdb_handle handle, int trip, qdb_beacon_span *beacons);

// ---- Setters ---------------------------------------------------------------

// Sets flag Which_flag of the trip to value and its comment to the first 32
// characters of comment (null: empty). 0 or 33: value not 0 or 1 ("bad value
// for Boolean(v), allowed range is 0..1.", checked before the trip), bad trip
// number, bad Which_flag.
int qdb_set_commented_trip_flag(Qdb_handle handle, int trip, int which_flag, int value, const char *comment);
// qdb_set_commented_trip_flag keeping the flag's comment.
int qdb_set_trip_flag(Qdb_handle handle, int trip, int which_flag, int value);
// Defines a module: company code, name (cut to 30), short name (cut to 2) and
// position in metres, 0 <= position < 8388608 ("bad Position (p) specified for
// module m", 33). 0 or the error number.
int qdb_define_module(Qdb_handle handle, int module, int company_code, const char *name, const char *short_name,
                      int position);
// Sets a module's location: NS and EW in degrees, stored as degrees x 60000
// truncated toward zero (a value beyond +-35791 degrees or not finite gives 33);
// X, Y and radius as given. 0 or the error number.
int qdb_define_module_location(Qdb_handle handle, int module, double ns, double ew, float x, float y, float radius);

// ---- Trip order and extrapolated timetable times ------------------------------
// Every trip is given a timetable arrival and departure at every module of the
// route: its own times where it runs, elsewhere times carried on from its
// neighbouring module with the typical run and dwell durations of the day's
// other trips at that time of day, or with the distance at the default speed
// where no trip has them. A time that nothing leads to stays -1.

// Sorts the trips by extrapolated departure (MLT) at module, ascending, missing
// first, trips with equal departures in file order; module -1 puts them back
// in file order without extrapolating. Trip numbers of every accessor follow
// the new order. A default speed (metres per second) above 0 is stored for
// this and later extrapolations; module -1 with any other speed keeps the
// stored one (1.0 in a new day). Every sort drops the extrapolated times and
// the balanced counts. 0 or: 33 "bad Module (m)" for a module below -1 or not
// below qdb_nmh, 33 "bad Default_speed (s)" for module >= 0, a day with trips
// and a speed not above 0 (the day then stays as it was), 8 out of memory.
int qdb_sort_trips(Qdb_handle handle, int module, double default_speed);
// Extrapolated timetable arrival (MAT) of the trip at any module of the route,
// extrapolated with the stored default speed when needed; -1 where nothing
// leads to it. A module outside 0 .. nmh - 1 gives
// "qdb_stop_mate: bad Module_number (m), range is [0..nmh - 1]", -33.
int qdb_stop_mate(Qdb_handle handle, int trip, int module);

// ---- Passenger counts --------------------------------------------------------
// Balanced is 1 for counts adjusted so that boardings and alightings agree
// with the passengers inherited before the first stop and bequeathed after the
// last (any other value: the raw counts, -1 missing). Balanced counts exist
// only for a trip with flag QDB_VEHICLE_COUNTED_PASSENGERS ("no passengers
// counted on trip t", -33) whose counts can be balanced ("cannot adjust
// passenger counts", -33); the module must lie within the trip's modules
// ("qdb_get_adjusted_passengers_info: bad Module_number (m), range is
// [first..last]", -33).

int qdb_stop_npaa(Qdb_handle handle, int trip, int module, int balanced); // alighting passengers
int qdb_stop_npba(Qdb_handle handle, int trip, int module, int balanced); // boarding passengers
// Passengers on board from the module on. Module qdb_trip_nmh + 1 gives the
// load after the last stop (-1 when the raw load is missing); beyond that
// "Bad Module_number (range is 0..last + 1)", -33.
int qdb_stop_npa(Qdb_handle handle, int trip, int module, int balanced);

// Balanced passenger counts of one trip at one module.
struct adjustedpassengerinfo {
    int16_t alightings = 0;
    int16_t boardings = 0;
    int32_t load = QDB_NO_VALUE;
};
// A trip's balanced counts, worked out once and handed out after one check,
// for reading every stop without a checked call each. at(m), for
// first <= m <= last, holds exactly what qdb_stop_npaa, qdb_stop_npba and
// qdb_stop_npa give for module m with balanced 1; load_after what
// qdb_stop_npa gives for module last + 1. Valid until the next balanced count
// of another trip, a sort, a flag change, or until the day changes or is
// closed.
struct qdb_balanced_span {
    const adjustedpassengerinfo *records = nullptr; // module first
    int first = 0;                                  // qdb_trip_nml
    int last = -1;                                  // qdb_trip_nmh
    int load_after = QDB_NO_VALUE;
    const adjustedpassengerinfo &at(int module) const { return records[module - first]; }
};
// 0 or the error number the balanced accessors give for the trip: 6 invalid
// handle, 33 bad trip number, no passengers counted, counts that cannot be
// balanced, a trip without modules, or a null counts.
int qdb_trip_balanced_counts(Qdb_handle handle, int trip, qdb_balanced_span *counts);

// ---- Times at a position ---------------------------------------------------------

// Timetable time of the trip at a position (metres) between its first and
// last module, interpolated between the departure before and the arrival
// after; at a module its MLT, else its MAT. -33 with "Position (p m) too small
// / too big for Trip_number (t)" outside the trip, "Timetable time undefined
// at Position ..." when the times around it are missing.
int qdb_distance_mpt(Qdb_handle handle, int trip, int position);
// Actual time of the trip at a position, interpolated between the nearest
// registered departure before (MLA at a module, MPMA at a beacon) and arrival
// after (MAA, MPMA). -33 with "No event registered before / after Position
// ..." when there is none, and the errors of the objects around a position.
int qdb_distance_mpa(Qdb_handle handle, int trip, int position);

// ---- Objects: modules and beacons in order of position ---------------------------
// Kinds is a mask of the objects seen: QDB_MODULE, QDB_BEACON or both. The
// list for QDB_MODULE | QDB_BEACON merges both by position, a beacon before
// a module at the same position. Object numbers run from 0 to qdb_noh - 1,
// else "qdb_get_object: bad Object_number (o), range is 0..n (Kinds = 0xk)", 33.

constexpr int QDB_MODULE = 1;
constexpr int QDB_BEACON = 2;

int qdb_noh(Qdb_handle handle, int kinds);                           // number of objects
int qdb_object_kind(Qdb_handle handle, int object, int kinds);       // QDB_MODULE or QDB_BEACON
int qdb_object_rank(Qdb_handle handle, int object, int kinds);       // module or beacon number
int qdb_object_distance(Qdb_handle handle, int object, int kinds);   // position in metres
// The module's name (a pointer into the day), or "Beacon <rank>" in a static
// buffer valid until the next call. Null on failure.
const char *qdb_object_name(Qdb_handle handle, int object, int kinds);
// The module's short name, or the beacon's rank modulo 100, in a static buffer
// valid until the next call. Null on failure.
const char *qdb_object_short_name(Qdb_handle handle, int object, int kinds);
// Object number of module (kind QDB_MODULE) or beacon (QDB_BEACON) number rank.
// -33: "bad Number (r)", "Number (r) is too high", "bad Kind (k)", or "no
// object of Kind (k) in the list" when Kinds leaves that kind out.
int qdb_object_number(Qdb_handle handle, int rank, int kind, int kinds);
// Object number of the trip's first (nol) and last (noh) object: its first and
// last module, or with beacons only the first and last beacon within them
// (their positions included): a trip without a beacon there has none, "no
// beacon between <from>m and <to>m on Trip_number (t)", -33. On a virtual
// route only Kinds QDB_MODULE ("Bad Kinds (k), must be QDB_MODULE (1) ...",
// -33).
int qdb_trip_nol(Qdb_handle handle, int trip, int kinds);
int qdb_trip_noh(Qdb_handle handle, int trip, int kinds);
// The trip's time at an object between its first and last module (else "Bad
// Object_number (o)", -33): at a module its MAT, MLT, MAA or MLA; at a beacon
// qdb_distance_mpt there for MAT and MLT, and its MPMA for MAA and MLA.
int qdb_object_mat(Qdb_handle handle, int trip, int object, int kinds);
int qdb_object_mlt(Qdb_handle handle, int trip, int object, int kinds);
int qdb_object_maa(Qdb_handle handle, int trip, int object, int kinds);
int qdb_object_mla(Qdb_handle handle, int trip, int object, int kinds);

// What qdb_compare_route compares (Flags) and which difference it found.
constexpr int QDB_COMPARE_DISTANCES = 1;    // lengths of the stretches between objects
constexpr int QDB_COMPARE_KINDS = 2;        // module or beacon; needed by the three below
constexpr int QDB_COMPARE_CODES = 4;        // stop ids, beacon codes
constexpr int QDB_COMPARE_NAMES = 8;        // module names
constexpr int QDB_COMPARE_SHORT_NAMES = 16; // module short names
// Compares count objects of this day from object first_here with those of
// other from first_there, object by object. 0 when equal; 1 when a stretch
// differs by more than (both lengths) x relative_error / 2 + absolute_error
// metres; 2 when the kinds differ; 4 when codes or names differ; the first
// difference decides. -33 "Bad error range" for a negative or NaN error; an
// object number out of range gives its lookup's error, negated.
int qdb_compare_route(Qdb_handle handle, Qdb_handle other, int first_here, int first_there, int count, int kinds,
                      int flags, float relative_error, int absolute_error);

// ---- Virtual routes ----------------------------------------------------------
// A virtual route is a route of its own modules made of sections of other line
// routes (its member routes). Set to a date, it gathers from the base file of
// every member that applies on that date the trips that run the member's
// section within its departure window, and every trip and stop accessor above
// works on them, module numbers moved into the route's numbering: member
// module k is route module offset + k - nml. Beacon passings are not carried
// over (MPMA of a virtual route's trip is -1).
//
// A member's directory is kept as given. A relative one is taken from the
// directory of the virtual-route file (the route's base directory), an empty
// one is that directory itself; "\" counts as a separator. The working
// directory is never changed.

// A new virtual route without members, date or trips (qdb_nth -1), with Nmh
// (2 .. 32767) undefined modules and no beacons. Line_ID and Route_ID are kept
// as passed (leading "_" too). Null on failure: 33 "bad arguments (...)" for
// an empty or too long company name (30) or ID (8), an ID that cannot be part
// of a file name, a bad Nmh; 8 out of memory.
Qdb_handle qdb_new_virtual(const char *basedir, const char *company_name, const char *line_id, const char *route_id,
                           int nmh);
// 0 when the handle is a live virtual route; else the error number, 6, with
// "qdb_verify_virtual: invalid Qdb_handle: <pointer>" or
// "qdb_verify_virtual: is a non-virtual Qdb_handle: <pointer>".
int qdb_verify_virtual(Qdb_handle handle);
// Replaces member rank, or appends one when rank equals qdb_virtual_count:
// the section nml .. nmh (nml < nmh) of line route line_id/route_id in
// basedir (null or "": the route's own directory) mapped onto the route's
// modules from offset on (offset + nmh - nml below qdb_nmh); it applies from
// from_date (>= 0) until until_date (-1: no end) on the weekdays whose
// day_flags[7] (Monday first) are 1, to trips departing module nml between
// from_time and until_time (0 .. 108000 seconds). A dated route is reloaded.
// Returns 0 or the NEGATED error number: 6 not a virtual route; 33
// "bad argument(s): ..." (codes checked as in qdb_new), "Day_flags[i] has
// illegal value (v) ...", a basedir longer than 9967 characters; 8 out of memory.
int qdb_update_virtual_member(Qdb_handle handle, int rank, const char *basedir, const char *line_id,
                              const char *route_id, int nml, int nmh, int offset, int from_date, int until_date,
                              int from_time, int until_time, const int day_flags[7]);
// Removes member rank; later members move up by one. A dated route is
// reloaded. 0 or the error number: 6 not a virtual route, 33 "bad Rank (r)
// (valid range is 0..count - 1)", 8 out of memory in the reload.
int qdb_delete_virtual_member(Qdb_handle handle, int rank);
// Sets the route's date (yyyymmdd, "bad Date" -33 below 0) and reloads it;
// returns the number of trips gathered. A member whose base file is missing or
// cannot be loaded gives no trips and no failure: its load's message stays in
// qdb_error_message. Negated error number: 6 not a virtual route, 33 bad date.
int qdb_virtual_set_date(Qdb_handle handle, int date);
// Gathers the trips of the route's date again from its members' base files,
// sorted as the route was last sorted (qdb_sort_trips). An undated route gets
// no member days and no trips. 0 or the error number: 6 not a virtual route;
// 33 more than 32767 trips, 8 out of memory (the route then has 0 trips).
int qdb_reload_virtual(Qdb_handle handle);
// Number of member routes; the negated error number (-6) for a normal day.
int qdb_virtual_count(Qdb_handle handle);

// Member rank's values as stored. Rank outside 0 .. count - 1 (a normal day
// has no members) gives "bad Rank (r) (valid range is 0..count - 1)": null or
// -33.
const char *qdb_virtual_line_ID(Qdb_handle handle, int rank);
const char *qdb_virtual_route_ID(Qdb_handle handle, int rank);
const char *qdb_virtual_basedir(Qdb_handle handle, int rank); // as given, maybe relative or ""
int qdb_virtual_nml(Qdb_handle handle, int rank);             // first module of the section, member's numbering
int qdb_virtual_nmh(Qdb_handle handle, int rank);             // last module of the section
int qdb_virtual_offset(Qdb_handle handle, int rank);          // route module of the member's module nml
int qdb_virtual_from_date(Qdb_handle handle, int rank);       // yyyymmdd
int qdb_virtual_until_date(Qdb_handle handle, int rank);      // yyyymmdd, -1 no end
int qdb_virtual_from_time(Qdb_handle handle, int rank);       // departure window at nml, seconds
int qdb_virtual_until_time(Qdb_handle handle, int rank);
// 1 when the member applies on weekday day (0 Monday .. 6 Sunday), else 0;
// "bad Day (d) (valid range is 0..6)", -33.
int qdb_virtual_timetable_day_flag(Qdb_handle handle, int rank, int day);

// ---- Week dates (no handle, no error) --------------------------------------
// ISO 8601 week dates, weekday 0 = Monday to 6 = Sunday, in the Gregorian
// calendar (a century year is a leap year only when divisible by 400). A week past
// the last week of a year continues into the next year; week 0 is the week
// before week 1.

// The ISO year, week and weekday of date; any output may be null.
void qdb_date_to_week(int date, int *iso_year, int *iso_week, int *day_of_week);
// The date of the ISO year, week and weekday.
int qdb_week_to_date(int iso_year, int iso_week, int day_of_week);

// ---- Base files --------------------------------------------------------------

// Loads a base file into a new day, its trips in file order. Null on failure
// (the message names the file or the item): 6 when the base item is not
// "QUELBAR Basefile", the magic is wrong, an item of the header is missing or
// has the wrong kind, a value is out of range (a trip's first_stop/last_stop
// outside the modules, a count above 32767 or beyond 16 bits) or a line or
// route code cannot be part of a file name; the db layer's number when the
// file cannot be read or an item of a module or trip is missing; 8 out of memory.
// A file without trips is a virtual route, undated, with the member routes of
// its "virtual_routes" (none when it has no such item); a member refused as
// by qdb_update_virtual_member, or one whose directory is longer than 9967
// characters, refuses the file.
Qdb_handle qdb_load(const char *filename);
// qdb_load, then qdb_sort_trips(day, module, default_speed) on the day as
// loaded: the same day in the same order, sooner (its timetable is compared
// with one sorted lately while its trips are read). Null as qdb_load; else the
// day, also when the sort fails, with the sort's result in *sort_result: 0, or
// its error number with its message in qdb_error_message.
Qdb_handle qdb_load_sorted(const char *filename, int module, double default_speed, int *sort_result);
// Writes the day to its base file through a new temporary file beside it,
// "<file>.<unique number>.tmp", and a rename, so that a failed save leaves the
// old file as it was and no temporary file; the file keeps its permission
// bits. A loaded day is written back to the file it came from, keeping the
// items that only that file has; when the name built from the day's line,
// route and date is another file's name the save is refused (33). A day made by qdb_new is written to qdb_filename of
// its base directory. A virtual route is always written to its dateless name
// (its date only chooses the member days): first every member day whose trip
// flags or comments were changed through the route goes back to its own base
// file, then the route's file. A day that let go of its file
// (qdb_let_go_of_file) is not saved (33). 0 or the error number.
int qdb_save(Qdb_handle handle);
// For a loaded day that is only read from now on (a collection's days waiting
// for the walk): reads what loading left in the file (the trips' flag
// comments, source file names and passing times) and lets the file's bytes
// go, so that the next day loaded reads into them. Every accessor gives what
// it gave before; the day can no longer be saved, since the items of its
// file that it does not read went with them. A virtual route keeps its
// member days' files. 0 or the error number.
int qdb_let_go_of_file(Qdb_handle handle);
// The base file's path for the day: <basedir>/T<line><route>_<yyyy>_<ww><d>.qdb
// (line and route right-aligned in 8 characters padded with "_"; ISO year, week
// and weekday of date), or <basedir>/T<line><route>_________.qdb for date < 0.
// One static buffer, valid until the next call. Null on failure (33: null
// argument, an ID that cannot be part of a file name, basedir longer than 9967
// characters).
const char *qdb_filename(const char *basedir, const char *line_id, const char *route_id, int date);
// qdb_filename of the day (of a dated virtual route: with its date, a name
// that no file has), kept by the library until the next call. Null on failure.
const char *qdb_current_filename(Qdb_handle handle);
// The date that a base file's name encodes, or -1 (33). The part after the
// last "/", from its first "T", must read T, 16 characters, _, a 4-digit year,
// _, a 2-digit week 1..53, a weekday digit 0..6 and ".qdb" in any case.
int qdb_filename_to_date(const char *filename);
// What a name made by qdb_filename says, read from the part of filename
// after its last "/". Nothing is loaded; every length and character is
// checked. The one place that reads base-file names: the directory scans,
// File > Open and the loaders ask here.
struct Qdb_filename_parts {
    char code[17];    // characters 2 to 17, the line and route code after the "T"; "" when the name is shorter
    bool day_pattern; // "T" + code + "_????_???.qdb": shaped like a day's name, whatever stands at the "?"
    int date;         // yyyymmdd when the name is exactly qdb_filename of its code and this date, else -1
    bool is_virtual;  // exactly "T" + code + "_________.qdb", a virtual route's name
};
// Fills parts (all "not such a name" for a null filename). 0, or 33 when
// parts is null.
int qdb_parse_filename(const char *filename, Qdb_filename_parts *parts);
// 1 when filename holds the name (without directory) that qdb_filename gives
// for line_id, route_id and date, 0 when it does not, the negated error number
// when no name can be made of them. qdb_filename's buffer is left as it was.
int qdb_filename_is_of(const char *filename, const char *line_id, const char *route_id, int date);
// The index list of a flags Bitvector in a base file's tree, with 0 for the
// element numbers that the caller fills in: Kind 1 a module's flags
// [modules, 0, flags] (the Bitvector is added when the modules have none,
// which releases the db's data block), Kind 2 a trip's flags [trips, 0,
// flags], Kind 3 a stop event's flags [trips, 0, stop_events, 0, flags].
// Returns the number of entries written (3 or 5) or a negated error number:
// -33 "bad Kind (k)"; "error in db_find_index: <db message>" or "error in
// db_add_field: <db message>" with the db layer's number.
int qdb_fill_indexlist_for_flag(Db_handle db, int32_t indexlist[5], int kind);
