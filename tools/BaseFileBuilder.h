// Writes base files from a plain description of a day: modules, beacons,
// trips and their stop events. Used by the tests (through the db file layer,
// apart from the trip database, so that each checks the other) and by the
// sample-company generator.
//
// Every value defaults to missing: -1 for ids, positions and times, 0xFFFF for
// 16-bit counts. A trip's stop events and beacon passings may be shorter than
// the route: the rest are written as missing.
//
// Older and damaged files are described by the same structs: items can be
// left out, extra items added, and the base item's name and magic changed.
#pragma once

#include "dbfiles/dbfiles.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace builder {

constexpr int32_t MISSING = -1;
constexpr int32_t MISSING16 = 0xFFFF;

struct ModuleDescription {
    int32_t stop_id = MISSING;
    int32_t distance = MISSING; // metres from the start of the route
    std::string name;           // at most 30 characters
    std::string short_name;     // at most 2 characters
    int32_t ns = 0;             // latitude, degrees x 60000
    int32_t ew = 0;             // longitude, degrees x 60000
    float geo_x = std::numeric_limits<float>::quiet_NaN();
    float geo_y = std::numeric_limits<float>::quiet_NaN();
    float geo_radius = std::numeric_limits<float>::quiet_NaN();
};

struct BeaconDescription {
    int32_t code = MISSING;
    int32_t distance = MISSING; // metres
};

// One trip at one module; times in seconds since midnight.
struct StopEventDescription {
    int32_t mat = MISSING; // timetable arrival
    int32_t mlt = MISSING; // timetable departure
    int32_t maa = MISSING; // actual arrival
    int32_t mla = MISSING; // actual departure
    int32_t tsa = MISSING16;
    int32_t tdsa = MISSING16;
    int32_t tcsa = MISSING16;
    int32_t tdma = MISSING16;
    int32_t tcma = MISSING16;
    int32_t npaa = MISSING16; // alighting passengers
    int32_t npba = MISSING16; // boarding passengers
    bool no_control_time_allowed = false;
};

struct TripDescription {
    int32_t trip_id = MISSING;
    int32_t shift = MISSING;
    int32_t observed_shift = MISSING;
    int32_t driver_id = MISSING;
    int32_t vehicle_id = MISSING;
    // trip_is_recognized, vehicle_counted_passengers, dont_use_times, dont_use_passengers
    std::array<bool, 4> flags{};
    std::array<std::string, 4> flag_comments; // at most 32 characters each
    int32_t first_stop = 0;
    int32_t last_stop = MISSING; // MISSING: the route's last module
    int32_t vehicle_seats = MISSING16;
    int32_t vehicle_stands = MISSING16;
    int32_t vehicle_max_load = MISSING16;
    std::string trip_source_filename; // at most 20 characters
    int32_t begin_odometer_value = MISSING;
    int32_t end_odometer_value = MISSING;
    int32_t begin_time = MISSING;
    int32_t end_time = MISSING;
    int32_t inherited = MISSING16;           // passengers on board before the first stop
    int32_t bequeathed = MISSING16;          // passengers on board after the last stop
    std::vector<StopEventDescription> stops; // by module number
    std::vector<int32_t> mpma;               // passing time by beacon number
};

// A member route of a virtual route's file: the section nml..nmh of line
// route line/route in basedir, mapped onto the virtual route's modules from
// offset on; it applies from from_date until until_date (MISSING: no end) on
// the days set, to trips leaving module nml between from_time and until_time.
struct MemberDescription {
    std::string basedir; // as stored: relative to the virtual route's directory, absolute, or ""
    std::string line = "12";
    std::string route = "3";
    int32_t nml = 0;
    int32_t nmh = 1;
    int32_t offset = 0;
    int32_t from_date = 20080101; // yyyymmdd
    int32_t until_date = MISSING; // yyyymmdd
    int32_t from_time = 0;        // seconds since midnight
    int32_t until_time = 108000;
    std::array<bool, 7> days{true, true, true, true, true, true, true}; // Monday first
};

// An item the schema does not have, appended to the members of the
// structure called parent ("" for the base item; "trip", "module",
// "stop_event", "timetable" ...), with one value for every element.
struct ExtraItem {
    std::string parent;
    std::string name;
    int kind = DB_INT32;
    int32_t value = 0; // for integer kinds
    std::string text;  // for character and float kinds
};

struct BaseFileDescription {
    std::string company = "Quelbar Transport";
    std::string line = "12";
    std::string route = "3";
    int32_t date = 20080617; // yyyymmdd
    std::string timetable_name;
    int32_t valid_from = MISSING;
    int32_t valid_until = MISSING;
    std::array<bool, 7> default_days{}; // Monday first
    std::vector<ModuleDescription> modules;
    std::vector<BeaconDescription> beacons; // none: no "beacons" item
    std::vector<TripDescription> trips;
    // A virtual route's member routes (only without trips): "virtual_routes",
    // the directories NUL-padded to the longest one. None: no such item.
    std::vector<MemberDescription> members;

    // For older and damaged files.
    std::string base_item_name = "QUELBAR Basefile";
    uint32_t magic = 0xdfa23991;
    // Items left out, by name, or by "<structure>.<name>" for a member
    // ("trip.vehicle_max_load", "stop_event.flags", "module.geo_x").
    std::vector<std::string> omit;
    std::vector<ExtraItem> extra;
};

// The db tree of the description, or null with *error set (when error is
// not null). The caller closes it with db_close.
Db_handle BuildBaseFile(const BaseFileDescription &description, std::string *error);

// Writes the description to file (through "<file>.tmp" and a rename). False
// with *error set on failure.
bool WriteBaseFile(const BaseFileDescription &description, const std::string &file, std::string *error);

} // namespace builder
