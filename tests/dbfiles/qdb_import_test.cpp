// Loading a day reads its modules, beacons and trips straight from the db
// file's data block. That reading must give exactly what reading every value
// through db_get_data gives: the same records for good files of every shape, and for damaged
// files the same refusal with the same message naming the file.
#include "QdbTestSupport.h"

#include "dbfiles/dbfilesInt.h"
#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/qdbInt.h"
#include "support/BusyDay.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using builder::BaseFileDescription;
using qdbtest::QdbPtr;
using testing_support::TempDir;

// Every value a loaded day holds for its trips, stop records and beacon
// passings included (also those outside a trip's own modules, which saving
// writes back), as text; those that loading left in the file read first, as
// the first call that asks for one of them reads them.
std::string TripRecords(day *d)
{
    qdb_read_deferred(d);
    std::string text;
    auto add = [&text](long long value) { text += std::to_string(value) + " "; };
    for (const qdb_trip &trip : d->dy_trips) {
        for (long long v : {trip.trip_id, trip.shift, trip.driver_id, trip.vehicle_id, trip.observed_shift})
            add(v);
        for (uint8_t flag : trip.flags)
            add(flag);
        for (const auto &comment : trip.trip_flag_comments)
            text += std::string("\"") + comment + "\" ";
        for (int v : {trip.first_stop, trip.last_stop, trip.vehicle_seats, trip.vehicle_stands, trip.vehicle_max_load,
                      trip.inherited, trip.bequeathed})
            add(v);
        text += std::string("\"") + trip.trip_source_filename + "\" ";
        for (long long v : {trip.begin_odometer_value, trip.end_odometer_value, trip.begin_time, trip.end_time})
            add(v);
        text += "| ";
        for (const stopinfo &s : trip.stops)
            for (long long v : {s.MAT, s.MLT, s.MAA, s.MLA, static_cast<int32_t>(s.TSA), static_cast<int32_t>(s.TDSA),
                                static_cast<int32_t>(s.TCSA), static_cast<int32_t>(s.TDMA), static_cast<int32_t>(s.TCMA),
                                static_cast<int32_t>(s.NPAA), static_cast<int32_t>(s.NPBA), s.NPA,
                                static_cast<int32_t>(s.no_control_time_allowed)})
                add(v);
        text += "| ";
        for (const beaconinfo &b : trip.beacons)
            add(b.MPMA);
        text += "\n";
    }
    return text;
}

// Every value of the day's modules (floats by their bits, so that NaNs and
// signed zeros compare too) and beacons, as text.
std::string RouteRecords(const day *d)
{
    std::string text;
    auto add = [&text](long long value) { text += std::to_string(value) + " "; };
    for (const qdb_module &m : d->dy_modules) {
        add(m.stop_id);
        add(m.distance);
        text += std::string("\"") + m.name + "\" \"" + m.short_name + "\" ";
        add(m.EW);
        add(m.NS);
        for (float f : {m.geo_x, m.geo_y, m.geo_radius})
            add(std::bit_cast<uint32_t>(f));
        text += "\n";
    }
    for (const qdb_beacon &b : d->dy_beacons) {
        add(b.code);
        add(b.distance);
    }
    return text + "\n";
}

// Leaves the spare record blocks (see qdb_day_records) and trip lists, and
// the trips that closed days of nth trips over nmh modules and nbh beacons
// leave for the next such day, full of values no file has: a loaded day's
// records and trips lie in such blocks, or are such trips, so a value or text
// the reading forgets to set shows.
void ScribbleSpareRecordBlocks(int nth = 400, int nmh = 40, int nbh = 10)
{
    std::vector<QdbPtr> days;
    for (int i = 0; i < 2; ++i) {
        days.emplace_back(qdb_new("dir", "Q", "12", "3", 20080617, nth, nmh, nbh));
        ASSERT_NE(days.back(), nullptr) << qdb_error_message;
        for (qdb_trip &trip : days.back()->dy_trips) {
            trip.trip_id = trip.shift = trip.driver_id = trip.vehicle_id = trip.observed_shift = 0x5a5a5a;
            trip.begin_odometer_value = trip.end_odometer_value = trip.begin_time = trip.end_time = 0x5a5a5a;
            trip.vehicle_seats = trip.vehicle_stands = trip.vehicle_max_load = trip.inherited = trip.bequeathed =
                0x5a5a;
            trip.first_stop = 1;
            trip.last_stop = 2;
            for (uint8_t &flag : trip.flags)
                flag = 0x5a;
            for (auto &comment : trip.trip_flag_comments)
                std::snprintf(comment, sizeof comment, "scribbled");
            std::snprintf(trip.trip_source_filename, sizeof trip.trip_source_filename, "scribbled");
            for (stopinfo &stop : trip.stops)
                stop = stopinfo{0x5a5a5a, 0x5a5a5a, 0x5a5a5a, 0x5a5a5a, 0x5a5a, 0x5a5a, 0x5a5a, 0x5a5a,
                                0x5a5a,   0x5a5a,   0x5a5a,   0x5a5a5a, 0x5a};
            for (beaconinfo &passing : trip.beacons)
                passing.MPMA = 0x5a5a5a;
        }
    }
}

// How a file is read: straight from the block with the newest instructions
// the processor has, with SSSE3 but not AVX2, with neither, item by item.
enum class Reading { direct, without_avx2, without_ssse3, item_by_item };

// What loading the file gives: the error number and message, or the records.
std::string Loaded(const std::string &file, Reading reading)
{
    ScribbleSpareRecordBlocks();
    // Also the trips a day of the file's size finds.
    if (QdbPtr probe{qdb_load(file.c_str())}; probe && qdb_nth(probe.get()) > 0) {
        const int nth = qdb_nth(probe.get()), nmh = qdb_nmh(probe.get()), nbh = probe->dy_nbh;
        probe.reset();
        ScribbleSpareRecordBlocks(nth, nmh, nbh);
    }
    qdb_import_item_by_item = reading == Reading::item_by_item;
    qdb_import_without_ssse3 = reading == Reading::without_ssse3;
    qdb_import_without_avx2 = reading == Reading::without_avx2;
    QdbPtr d(qdb_load(file.c_str()));
    qdb_import_item_by_item = false;
    qdb_import_without_ssse3 = false;
    qdb_import_without_avx2 = false;
    if (!d)
        return "error " + std::to_string(qdb_error_number) + ": " + qdb_error_message;
    return "nth " + std::to_string(qdb_nth(d.get())) + "\n" + TripRecords(d.get()) + RouteRecords(d.get());
}

// Loads the file both ways (the direct one also as on older processors);
// returns what they gave (when they agree).
std::string ExpectBothWaysAgree(const std::string &file)
{
    std::string direct = Loaded(file, Reading::direct);
    std::string item_by_item = Loaded(file, Reading::item_by_item);
    EXPECT_EQ(direct, item_by_item);
    EXPECT_EQ(Loaded(file, Reading::without_avx2), item_by_item);
    EXPECT_EQ(Loaded(file, Reading::without_ssse3), item_by_item);
    return direct;
}

TEST(QdbImport, GeneratedDaysReadTheSameBothWays)
{
    TempDir dir;
    for (const sample::LineRoute &route : sample::MakeLineRoutes(5, 4)) {
        for (int32_t date : {20201207, 20201212, 20201213}) {
            SCOPED_TRACE("line route " + route.directory + " on " + std::to_string(date));
            std::string loaded = ExpectBothWaysAgree(qdbtest::WriteDay(sample::MakeDay(route, date, 5), dir.path()));
            EXPECT_EQ(loaded.rfind("nth ", 0), 0u) << loaded;
        }
    }
}

TEST(QdbImport, BusyAndFullDaysReadTheSameBothWays)
{
    TempDir dir;
    std::string busy = ExpectBothWaysAgree(qdbtest::WriteDay(testing_support::BusyDay(), dir.path()));
    EXPECT_EQ(busy.rfind("nth 300\n", 0), 0u);
    std::string full = ExpectBothWaysAgree(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    EXPECT_EQ(full.rfind("nth 3\n", 0), 0u);
    // The full day's values land where they belong (its own test checks them
    // one by one through the accessors): a flag comment and a beacon passing.
    EXPECT_NE(full.find("\"exactly thirty-two characters...\""), std::string::npos);
}

// Shapes that older or other writers give: other widths and signs of the
// values, optional items absent, items in another order, unknown items between.
struct ShapeCase {
    const char *name;
    std::function<void(BaseFileDescription &)> change;
    bool loads;
};

// Every trip's alighting and boarding counts, by module, from counts(module,
// the trip's first module, its last module).
void SetCounts(BaseFileDescription &d, const std::function<std::pair<int32_t, int32_t>(int, int, int)> &counts)
{
    for (builder::TripDescription &trip : d.trips) {
        int last = trip.last_stop == builder::MISSING ? static_cast<int>(d.modules.size()) - 1 : trip.last_stop;
        for (size_t m = 0; m < trip.stops.size(); ++m) {
            auto [alighting, boarding] = counts(static_cast<int>(m), trip.first_stop, last);
            trip.stops[m].npaa = alighting;
            trip.stops[m].npba = boarding;
        }
    }
}

const ShapeCase kShapes[] = {
    {"stop times as Int32", [](BaseFileDescription &d) {
         d.omit = {"stop_event.MAT", "stop_event.MLA"};
         d.extra = {{"stop_event", "MAT", DB_INT32, 30000, ""}, {"stop_event", "MLA", DB_INT32, -1, ""}};
     }, true},
    {"counts unsigned: 0xFFFF is missing", [](BaseFileDescription &d) {
         d.omit = {"stop_event.NPBA", "stop_event.TSA"};
         d.extra = {{"stop_event", "NPBA", DB_UINT16, 0xFFFF, ""}, {"stop_event", "TSA", DB_UINT8, 200, ""}};
     }, true},
    {"stop values of the usual kinds in another order", [](BaseFileDescription &d) {
         d.omit = {"stop_event.MAT", "stop_event.NPAA"};
         d.extra = {{"stop_event", "NPAA", DB_INT16, -2, ""}, {"stop_event", "MAT", DB_HHMMSS, 86399, ""}};
     }, true},
    {"first and last stop as Int32", [](BaseFileDescription &d) {
         d.omit = {"trip.first_stop", "trip.last_stop"};
         d.extra = {{"trip", "last_stop", DB_INT32, 3, ""}, {"trip", "first_stop", DB_INT32, 1, ""}};
     }, true},
    {"optional trip items absent", [](BaseFileDescription &d) {
         d.omit = {"trip.trip_id", "trip.vehicle_seats", "trip.inherited", "trip.bequeathed", "trip.flags",
                   "trip.trip_flag_comments", "trip.trip_source_filename", "trip.end_time"};
     }, true},
    {"no flag of no control time", [](BaseFileDescription &d) { d.omit = {"no_control_time_allowed"}; }, true},
    // The data block then ends right after the last stop event's flags.
    {"a route without beacons", [](BaseFileDescription &d) {
         d.beacons.clear();
         for (auto &trip : d.trips)
             trip.mpma.clear();
     }, true},
    {"ids of other kinds are passed over", [](BaseFileDescription &d) {
         d.omit = {"trip.shift", "trip.driver_id"};
         d.extra = {{"trip", "shift", DB_STRING(4), 0, "late"}, {"trip", "driver_id", DB_GEOCOORDS, 5, ""}};
     }, true},
    {"unknown items between", [](BaseFileDescription &d) {
         d.extra = {{"trip", "odometer_photo", DB_STRING(32), 0, "photo.jpg"},
                    {"stop_event", "door_count", DB_UINT8, 4, ""},
                    {"beacon_event", "signal", DB_INT16, -7, ""}};
     }, true},
    {"a count of another kind is refused", [](BaseFileDescription &d) {
         d.omit = {"stop_event.TCMA"};
         d.extra = {{"stop_event", "TCMA", DB_FLOAT32, 0, "1.5"}};
     }, false},
    {"a source file name that is a number", [](BaseFileDescription &d) {
         d.omit = {"trip.trip_source_filename"};
         d.extra = {{"trip", "trip_source_filename", DB_INT32, 4, ""}};
     }, false},
    {"a passing time as text", [](BaseFileDescription &d) {
         d.omit = {"beacon_event.MPMA"};
         d.extra = {{"beacon_event", "MPMA", DB_STRING(6), 0, "123456"}};
     }, false},
    {"a source value as a character", [](BaseFileDescription &d) {
         d.omit = {"trip.begin_time"};
         d.extra = {{"trip", "begin_time", DB_CHAR, 0, "x"}};
     }, false},
    // Whether a trip counted passengers depends on its counts above 0 from
    // its first stop to the one before its last, boardings or alightings.
    {"boardings only, at the first stop", [](BaseFileDescription &d) {
         SetCounts(d, [](int m, int first, int) { return std::pair{builder::MISSING16, m == first ? 5 : 0}; });
     }, true},
    {"alightings only, at the stop before the last", [](BaseFileDescription &d) {
         SetCounts(d, [](int m, int, int last) { return std::pair{m == last - 1 ? 3 : 0, builder::MISSING16}; });
     }, true},
    {"counts above 0 only at the last stop", [](BaseFileDescription &d) {
         SetCounts(d, [](int m, int, int last) { return std::pair{m == last ? 4 : 0, m == last ? 2 : 0}; });
     }, true},
    {"module floats as others write them", [](BaseFileDescription &d) {
         d.omit = {"module.geo_x", "module.geo_y", "module.geo_radius"};
         d.extra = {{"module", "geo_x", DB_FLOAT32, 0, "-1.25e-3"},
                    {"module", "geo_y", DB_FLOAT32, 0, "INF"},
                    {"module", "geo_radius", DB_FLOAT32, 0, "-7"}};
     }, true},
    {"module floats of another width are passed over", [](BaseFileDescription &d) {
         d.omit = {"module.geo_x", "module.geo_coords"};
         d.extra = {{"module", "geo_x", DB_FLOAT64, 0, "3.5"}, {"module", "geo_coords", DB_INT32, 7, ""}};
     }, true},
    {"module values of other widths and signs", [](BaseFileDescription &d) {
         d.omit = {"module.stop_id", "module.distance", "module.short_name", "beacon.code"};
         d.extra = {{"module", "stop_id", DB_UINT16, 0xFFFF, ""},
                    {"module", "distance", DB_INT16, -300, ""},
                    {"module", "short_name", DB_STRING(8), 0, "longer"},
                    {"module", "shelter", DB_UINT8, 1, ""},
                    {"beacon", "code", DB_UINT8, 250, ""}};
     }, true},
    {"optional module items absent", [](BaseFileDescription &d) {
         d.omit = {"module.geo_coords", "module.geo_x", "module.geo_y", "module.geo_radius"};
     }, true},
    {"a module float that is no number is refused", [](BaseFileDescription &d) {
         d.omit = {"module.geo_y"};
         d.extra = {{"module", "geo_y", DB_FLOAT32, 0, "."}};
     }, false},
    {"a module name that is a number is refused", [](BaseFileDescription &d) {
         d.omit = {"module.name"};
         d.extra = {{"module", "name", DB_INT32, 5, ""}};
     }, false},
    {"a beacon distance as text is refused", [](BaseFileDescription &d) {
         d.omit = {"beacon.distance"};
         d.extra = {{"beacon", "distance", DB_STRING(4), 0, "far"}};
     }, false},
};

TEST(QdbImport, OtherShapesOfTheFileReadTheSameBothWays)
{
    for (const ShapeCase &c : kShapes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BaseFileDescription description = qdbtest::FullDay();
        c.change(description);
        std::string loaded = ExpectBothWaysAgree(qdbtest::WriteDay(description, dir.path()));
        EXPECT_EQ(loaded.rfind("nth 3\n", 0) == 0, c.loads) << loaded;
        if (!c.loads) {
            EXPECT_NE(loaded.find(dir.path().string()), std::string::npos) << "the message names the file";
        }
    }
}

// A day of many trips lies in memory that days before it used (the spare
// blocks, full of values no file has): what its file lacks is missing or
// empty all the same, every way it is read.
TEST(QdbImport, ValuesAFileLacksAreMissingInMemoryUsedBefore)
{
    TempDir dir;
    BaseFileDescription description = testing_support::BusyDay();
    description.omit = {"trip.trip_id", "trip.vehicle_seats", "trip.inherited", "trip.bequeathed", "trip.flags",
                        "trip.trip_flag_comments", "trip.trip_source_filename", "trip.end_time"};
    const std::string file = qdbtest::WriteDay(description, dir.path());
    for (Reading reading : {Reading::direct, Reading::without_avx2, Reading::without_ssse3, Reading::item_by_item}) {
        SCOPED_TRACE("reading " + std::to_string(static_cast<int>(reading)));
        ScribbleSpareRecordBlocks();
        ScribbleSpareRecordBlocks(300, 30, 8);
        qdb_import_item_by_item = reading == Reading::item_by_item;
        qdb_import_without_ssse3 = reading == Reading::without_ssse3;
        qdb_import_without_avx2 = reading == Reading::without_avx2;
        QdbPtr d(qdb_load(file.c_str()));
        qdb_import_item_by_item = false;
        qdb_import_without_ssse3 = false;
        qdb_import_without_avx2 = false;
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_nth(d.get()), 300);
        qdb_read_deferred(d.get());
        for (const qdb_trip &trip : d->dy_trips) {
            EXPECT_EQ(trip.trip_id, QDB_NO_VALUE);
            EXPECT_EQ(trip.end_time, QDB_NO_VALUE);
            for (int v : {trip.vehicle_seats, trip.inherited, trip.bequeathed})
                EXPECT_EQ(v, -1);
            for (uint8_t flag : trip.flags)
                EXPECT_EQ(flag, 0);
            for (const auto &comment : trip.trip_flag_comments)
                EXPECT_STREQ(comment, "");
            EXPECT_STREQ(trip.trip_source_filename, "");
            if (::testing::Test::HasFailure())
                break;
        }
    }
}

// Trips of every stretch of routes of 2 to 9 modules: the shortest ones, those
// whose stops are read four at a time with the stops before and after them,
// and those between. Counts above 0 lie only outside each trip's first ..
// last - 1 (so none of them counted passengers), or only at the stop before
// its last, or only at its first; each reads the same every way.
TEST(QdbImport, TripsOfEveryStretchReadTheSameEveryWay)
{
    using Counts = std::function<std::pair<int32_t, int32_t>(int, int, int)>;
    const std::pair<const char *, Counts> counts[] = {
        {"outside", [](int m, int first, int last) {
             return m < first || m >= last ? std::pair{3, 4} : std::pair{0, 0};
         }},
        {"before the last", [](int m, int, int last) {
             return std::pair{m == last - 1 ? 2 : 0, builder::MISSING16};
         }},
        {"at the first", [](int m, int first, int) { return std::pair{0, m == first ? 6 : 0}; }},
    };
    for (int modules : {2, 3, 4, 5, 6, 9}) {
        testing_support::BusyDayShape shape;
        shape.modules = modules;
        shape.trips = modules * (modules + 1) / 2;
        BaseFileDescription description = testing_support::BusyDay(shape);
        size_t t = 0;
        for (int first = 0; first < modules; ++first)
            for (int last = first; last < modules; ++last, ++t) {
                description.trips[t].first_stop = first;
                description.trips[t].last_stop = last;
            }
        for (const auto &[what, count] : counts) {
            SCOPED_TRACE(std::to_string(modules) + " modules, counts " + what);
            TempDir dir;
            BaseFileDescription counted = description;
            SetCounts(counted, count);
            std::string loaded = ExpectBothWaysAgree(qdbtest::WriteDay(counted, dir.path()));
            EXPECT_EQ(loaded.rfind("nth " + std::to_string(shape.trips) + "\n", 0), 0u) << loaded;
        }
    }
}

// Days of the same layout and counts share one item tree, and loading finds
// their trips' places once for all of them: each day still reads as item by
// item, and a refusal names its own file.
TEST(QdbImport, DaysOfOneLayoutReadTheSameBothWays)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k) {
        BaseFileDescription description = qdbtest::FullDay();
        description.date = 20080617 + k;
        for (builder::TripDescription &trip : description.trips) {
            trip.trip_id += 100 * k;
            trip.flag_comments[0] = std::string(static_cast<size_t>(k), 'c');
            for (builder::StopEventDescription &stop : trip.stops)
                if (stop.mat != builder::MISSING)
                    stop.mat += 60 * k;
        }
        if (k == 2)
            description.trips[1].last_stop = 9; // beyond the route: refused
        files.push_back(qdbtest::WriteDay(description, dir.path()));
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string &file : files) {
            SCOPED_TRACE(file);
            std::string loaded = ExpectBothWaysAgree(file);
            if (file == files[2]) {
                EXPECT_NE(loaded.find("error "), std::string::npos) << loaded;
            }
            EXPECT_NE(loaded.find(file == files[2] ? file : "nth 3"), std::string::npos) << loaded;
        }
    }
    // The layout was found once for the shared tree.
    QdbPtr first(qdb_load(files[0].c_str()));
    QdbPtr last(qdb_load(files[3].c_str()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->dy_db->base, last->dy_db->base);
}

// Texts of every length up to their width (the direct reading copies them
// a word at a time) read as written, the same both ways: flag comments,
// source file names and module names.
TEST(QdbImport, TextsOfEveryLengthReadTheSameBothWays)
{
    TempDir dir;
    for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 20, 24, 30, 31, 32}) {
        SCOPED_TRACE("length " + std::to_string(length));
        BaseFileDescription description = qdbtest::FullDay();
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 26);
        for (builder::TripDescription &trip : description.trips) {
            trip.flag_comments = {text, text.substr(0, length / 2), "", text};
            trip.trip_source_filename = text.substr(0, 20);
        }
        description.modules[1].name = text.substr(0, 30);
        const std::string file = qdbtest::WriteDay(description, dir.path());
        ExpectBothWaysAgree(file);
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        EXPECT_EQ(std::string(qdb_trip_flag_comment(d.get(), 2, 3)), text);
        EXPECT_EQ(std::string(qdb_trip_flag_comment(d.get(), 2, 1)), text.substr(0, length / 2));
        EXPECT_EQ(std::string(qdb_trip_source_filename(d.get(), 1)), text.substr(0, 20));
        EXPECT_EQ(std::string(qdb_module_name(d.get(), 1)), text.substr(0, 30));
    }
}

// What the accessors give of the values that loading may leave in the file
// until asked: every trip's flag comments, source file name and passing times
// (through qdb_beacon_mpma, qdb_trip_beacons and the object list), as text.
std::string AskedLater(Qdb_handle d)
{
    std::string text;
    const int beacons = qdb_noh(d, QDB_BEACON);
    for (int t = 0; t < qdb_nth(d); ++t) {
        for (int f = 0; f < QDB_TRIP_FLAG_COUNT; ++f)
            text += std::string("\"") + qdb_trip_flag_comment(d, t, f) + "\" ";
        text += std::string("\"") + qdb_trip_source_filename(d, t) + "\" |";
        qdb_beacon_span span;
        EXPECT_EQ(qdb_trip_beacons(d, t, &span), 0);
        for (int b = 0; b < beacons; ++b)
            text += " " + std::to_string(qdb_beacon_mpma(d, t, b)) + "/" + std::to_string(span.mpma(b)) + "/" +
                    std::to_string(qdb_object_maa(d, t, qdb_object_number(d, b, QDB_BEACON, QDB_BEACON), QDB_BEACON));
        text += "\n";
    }
    return text;
}

// Loading leaves a day's comments, source file names and passing times in
// the file until a call asks for one of them; whichever call comes first
// (reading any of them, setting a flag or a comment, saving), it and every
// call after it give what they give on the day read value by value, and a
// saved day writes them back.
TEST(QdbImport, ValuesLeftInTheFileAreTheFilesWhateverComesFirst)
{
    TempDir dir;
    auto load = [](const std::string &file, Reading reading) {
        qdb_import_item_by_item = reading == Reading::item_by_item;
        QdbPtr d(qdb_load(file.c_str()));
        qdb_import_item_by_item = false;
        EXPECT_NE(d, nullptr) << qdb_error_message;
        return d;
    };
    for (const builder::BaseFileDescription &description : {qdbtest::FullDay(), testing_support::BusyDay()}) {
        const std::string file = qdbtest::WriteDay(description, dir.path());
        const QdbPtr original = load(file, Reading::item_by_item);
        ASSERT_NE(original, nullptr);
        const std::string as_written = AskedLater(original.get());
        const int last = qdb_nth(original.get()) - 1;
        const struct {
            const char *name;
            std::function<std::string(Qdb_handle)> first; // its result, as text
        } cases[] = {
            {"a comment", [&](Qdb_handle d) { return std::string(qdb_trip_flag_comment(d, last, 2)); }},
            {"a source file name", [&](Qdb_handle d) { return std::string(qdb_trip_source_filename(d, last)); }},
            {"a passing time", [&](Qdb_handle d) { return std::to_string(qdb_beacon_mpma(d, last, 1)); }},
            {"a trip's passing times", [&](Qdb_handle d) {
                 qdb_beacon_span span;
                 return std::to_string(qdb_trip_beacons(d, last, &span)) + " " + std::to_string(span.mpma(0));
             }},
            {"a passing time through the objects", [&](Qdb_handle d) {
                 return std::to_string(
                     qdb_object_maa(d, last, qdb_object_number(d, 1, QDB_BEACON, QDB_BEACON), QDB_BEACON));
             }},
            {"setting a flag", [&](Qdb_handle d) { return std::to_string(qdb_set_trip_flag(d, 1, 3, 1)); }},
            {"setting a comment", [&](Qdb_handle d) {
                 return std::to_string(qdb_set_commented_trip_flag(d, 1, 2, 0, "set first"));
             }},
            {"saving", [&](Qdb_handle d) { return std::to_string(qdb_save(d)); }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(file + ", first " + c.name);
            QdbPtr reference = load(file, Reading::item_by_item);
            QdbPtr d = load(file, Reading::direct);
            ASSERT_TRUE(reference && d);
            const std::string answer = c.first(d.get());
            EXPECT_EQ(answer, c.first(reference.get()));
            EXPECT_EQ(AskedLater(d.get()), AskedLater(reference.get()));
        }
        // The saves wrote every value back as it was.
        EXPECT_EQ(AskedLater(load(file, Reading::item_by_item).get()), as_written);
        std::filesystem::remove(file);
    }
}

// A day that lets go of its file (a collection's day waiting for the walk)
// has every value it had, as the records and the accessors give them, and
// may be changed in memory; but it is not saved, and its file stays as it was.
TEST(QdbImport, ADayThatLetGoOfItsFileKeepsEveryValueAndIsNotSaved)
{
    TempDir dir;
    auto bytes = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const builder::BaseFileDescription &description : {qdbtest::FullDay(), testing_support::BusyDay()}) {
        const std::string file = qdbtest::WriteDay(description, dir.path());
        SCOPED_TRACE(file);
        const std::string written = bytes(file);
        QdbPtr reference(qdb_load(file.c_str()));
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_TRUE(reference && d) << qdb_error_message;
        EXPECT_EQ(qdb_let_go_of_file(d.get()), 0);
        EXPECT_EQ(d->dy_db, nullptr);
        EXPECT_EQ(qdb_let_go_of_file(d.get()), 0) << "once more: nothing left to let go";
        EXPECT_EQ(AskedLater(d.get()), AskedLater(reference.get()));
        EXPECT_EQ(TripRecords(d.get()), TripRecords(reference.get()));
        EXPECT_EQ(RouteRecords(d.get()), RouteRecords(reference.get()));
        EXPECT_EQ(qdb_set_commented_trip_flag(d.get(), 1, 2, 1, "changed"), 0);
        EXPECT_STREQ(qdb_trip_flag_comment(d.get(), 1, 2), "changed");
        EXPECT_EQ(qdb_save(d.get()), QDB_ERROR_BAD_ARGUMENT);
        EXPECT_NE(std::string(qdb_error_message).find("not saved"), std::string::npos) << qdb_error_message;
        EXPECT_EQ(bytes(file), written);
        for (const std::string &name : testing_support::DirectoryNames(std::filesystem::path(file).parent_path()))
            EXPECT_FALSE(db_is_temporary_name(name, std::filesystem::path(file + ".tmp").filename().string())) << name;
    }
}

// A written day with its bytes changed: bytes of the values and of the item
// tree at many places, and the file cut short at many lengths. Each such file
// either loads to the same records both ways or is refused both ways with
// the same message; none makes either reading leave its data (the sanitizer
// build runs this too).
TEST(QdbImport, DamagedBytesGiveTheSameBothWays)
{
    TempDir dir;
    const std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    int refused = 0, loaded = 0;
    qdbtest::ForEachDamagedFullDay(file, 600, [&](int round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string result = ExpectBothWaysAgree(file);
        if (result.rfind("error ", 0) == 0) {
            ++refused;
            EXPECT_NE(result.find(file), std::string::npos) << result;
        } else {
            ++loaded;
        }
    });
    // Both kinds of outcome occurred.
    EXPECT_GT(refused, 50);
    EXPECT_GT(loaded, 50);
}

} // namespace
