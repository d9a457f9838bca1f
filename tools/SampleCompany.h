// The sample company: a company directory of base files that behave like the
// recordings of real bus lines, made up from a seed, for demonstrations,
// tests and benchmarks. The same seed and options give byte-identical files.
//
// Every line passes through one shared central stop ("Central Station", the
// same stop code and position on every line), where sections of two line
// routes can be joined. Two line routes of one line are its two directions
// over the same stops.
//
// Each line route's day is made in steps that can be used on their own:
// MakeLineRoutes (stops, beacons, timing points, demand), MakeTimetable
// (scheduled trips of a kind of day), MakeDay (what the vehicles recorded on
// one date, as a description for the base-file builder). MakeSampleCompany
// writes the whole directory.
#pragma once

#include "tools/BaseFileBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

constexpr const char *COMPANY_NAME = "Quelbar Sample Transport";
constexpr int MAX_ROUTES = 20;
constexpr int MAX_DAYS = 3660;

struct Options {
    uint64_t seed = 1;
    std::string out = "sample-company"; // the company directory
    int32_t from = 20201201;            // first date, yyyymmdd
    int32_t to = 20210131;              // last date, yyyymmdd
    int routes = 3;                     // line routes
    bool year = false;                  // one line route, 365 days from `from`, none missing
    bool busy = false;                  // busy line routes: 30 stops, 8 beacons, 250 to 300 trips a weekday
    bool damaged = false;               // add damaged base files before `from`
    bool no_delays = false;             // the vehicles record no delays (TDMA) nor control times (TCSA, TCMA)
    std::string truth;                  // JSON-lines file of every trip's values; empty: none
};

// The command-line text that describes the options.
extern const char *const USAGE;

// Reads the program's arguments (without the program's name) into *options.
// False with *error set on an unknown option, a missing or bad value (dates
// must be real dates of 1901..2099, from <= to, at most MAX_DAYS days; routes
// 1..MAX_ROUTES; --year takes neither --to nor --routes).
bool ParseOptions(const std::vector<std::string> &arguments, Options *options, std::string *error);

// ---- Line routes -----------------------------------------------------------

struct LineRoute {
    int index = 0;         // among the company's line routes
    std::string line;      // line code in the files ("12")
    std::string route;     // route code in the files ("1", "2": the direction)
    std::string directory; // 16 characters: line and route right-aligned, padded with "_"
    int line_number = 0;   // the line as a number, part of trip codes and shifts
    std::vector<builder::ModuleDescription> modules;
    std::vector<builder::BeaconDescription> beacons; // ascending distance, between stops
    std::vector<bool> timing_points;                 // by module: departures are held here
    std::vector<double> boarding_weight;             // by module: relative number of boardings
    std::vector<double> alighting_weight;            // by module: relative pull as a destination
    int hub = 0;                                     // module of the central stop
    int short_first = 0, short_last = 0;             // short-turn trips run between these modules
    double speed = 6.0;                              // metres per second between stops, outside the centre
    int frequency = 1;                               // trips per trip of an ordinary line route's timetable
    int vehicle_seats = 0, vehicle_stands = 0, vehicle_max_load = 0; // the line's bus type
    int fleet_first = 0, fleet_size = 0;                             // the line route's vehicle numbers
};

// The company's line routes for a seed: count line routes, lines in pairs of
// directions. Every line has 12 to 30 stops, a busy one 30 stops, 8 beacons
// and three times the trips (250 to 300 a weekday), as large companies have.
std::vector<LineRoute> MakeLineRoutes(uint64_t seed, int count, bool busy = false);

// ---- Timetables --------------------------------------------------------------

enum class DayType { WEEKDAY, SATURDAY, SUNDAY };

// Sundays and public holidays run the Sunday timetable.
DayType DayTypeOf(int32_t date);
const char *DayTypeName(DayType type); // "weekday", "saturday", "sunday"

struct ScheduledTrip {
    int32_t trip_id = -1;
    int first_stop = 0, last_stop = 0;
    std::vector<int32_t> mat, mlt; // seconds by module, -1 outside the trip
    int block = 0;                 // the vehicle working that runs it, 0 ..
    int32_t shift = -1;            // the driver's duty
    int32_t departure = -1;        // seconds: its departure at module 0, where a short trip would have left it
};

// The day type's trips in order of departure: from about 05:30 until past
// midnight, headways of 7.5 to 30 minutes, short turns in the peaks, the
// first trips from the depot stop, the last one back to it.
std::vector<ScheduledTrip> MakeTimetable(const LineRoute &route, DayType type);

// The trips scheduled on one date: the day type's timetable, and on some
// Saturdays a reinforcement trip scheduled at the very moments of another
// one (two vehicles at one stop at once), run by a working of its own.
std::vector<ScheduledTrip> DayTimetable(const LineRoute &route, int32_t date, uint64_t seed);

// ---- Days ------------------------------------------------------------------

// The recorded day of a line route as written: trips in the order of their
// vehicle workings (not by time), every value as it goes into the file. On
// some days one trip is held up on its way long enough for the trips behind
// it to overtake it.
builder::BaseFileDescription MakeDay(const LineRoute &route, int32_t date, uint64_t seed);

// A day as a company records it whose vehicles measure no delays between
// stops nor control times: every TDMA, TCSA and TCMA missing, the rest as it was.
void ClearDelaysAndControlTimes(builder::BaseFileDescription &day);

// Whether the line route has a base file for the date (a few days are missing).
bool DayIsRecorded(const LineRoute &route, int32_t date, uint64_t seed);

// The next date after date (yyyymmdd).
int32_t NextDate(int32_t date);

// ---- The virtual route -------------------------------------------------------

// A transfer route of the company: the first line route from its first stop
// to the central stop, then the first line route of the second line from the
// central stop to its end.
constexpr const char *VIRTUAL_LINE = "99";
constexpr const char *VIRTUAL_ROUTE = "1";

// The virtual route's file as written (its stops, and the two line routes as
// members from their line-route directories, applying from `from` until `to`
// on every day at any time); false when the routes hold only one line.
bool MakeVirtualRoute(const std::vector<LineRoute> &routes, int32_t from, int32_t to,
                      builder::BaseFileDescription *route);

// ---- The company directory -------------------------------------------------

struct PlannedDay {
    int route = 0; // index into Plan::routes
    int32_t date = 0;
};

struct Plan {
    std::vector<LineRoute> routes;
    std::vector<PlannedDay> days;    // the base files, route by route, by date
    std::vector<PlannedDay> missing; // the days without a file
};

// What the options make, without writing anything.
Plan PlanCompany(const Options &options);

struct Summary {
    int routes = 0;
    int trips = 0;
    std::vector<std::string> files;   // base files written
    std::vector<std::string> damaged; // damaged files written (--damaged)
    std::string virtual_route;        // the virtual-route file written; empty with one line
    std::vector<std::string> maps;    // "map.bmp" files written, with their "map.ini" beside them
};

// Writes the company directory (line-route directories created as needed;
// existing files of the same names are replaced, others left alone) with the
// virtual route's file, a street map ("map.bmp", "map.ini") around the stops
// of each line route in its directory and around every stop beside the
// virtual route's file, and the truth file. False with *error naming the file on failure.
bool MakeSampleCompany(const Options &options, Summary *summary, std::string *error);

} // namespace sample
