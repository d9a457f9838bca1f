// Modules and beacons in order of position: the list for each Kinds mask,
// names and numbers, a trip's first and last object and its times at any
// object or position, and the comparison of two routes.
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qdbtest::QdbPtr;

// A beacon's code and its position on the route. Day copies each entry into dy_beacons at the same
// index, so a beacon's rank is its place in the given vector.
struct BeaconAt {
    int code, distance;
};

// A day of one trip per entry of nth over modules at the given positions
// ("Stop <m>", short name "S<m>", stop id 100 + m) and beacons.
QdbPtr Day(const std::vector<int> &modules, const std::vector<BeaconAt> &beacons, int nth = 2)
{
    // The two counts passed here fix how many modules and beacons the day holds. On a null result
    // Day returns at once, and the callers' ASSERT_NE reports qdb_error_message.
    QdbPtr d(qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, nth, static_cast<int>(modules.size()),
                     static_cast<int>(beacons.size())));
    if (!d)
        return d;
    // Module m is defined by its index, so module order follows the vector and not the positions.
    // StretchesGoingBackwardsAreComparedByLength depends on this to place module 2 before module
    // 1.
    for (size_t m = 0; m < modules.size(); ++m) {
        std::string name = "Stop " + std::to_string(m);
        std::string short_name = "S" + std::to_string(m);
        qdb_define_module(d.get(), static_cast<int>(m), 100 + static_cast<int>(m), name.c_str(), short_name.c_str(),
                          modules[m]);
    }
    // Beacons are written straight into dy_beacons by index. The tests still expect them to appear
    // in the object list by position.
    for (size_t b = 0; b < beacons.size(); ++b)
        d->dy_beacons[b] = {beacons[b].code, beacons[b].distance};
    return d;
}

// The list as "M0 B0 ..." through the accessors.
std::string List(Qdb_handle d, int kinds)
{
    // Each object in the mask's list becomes its kind letter, its rank among that kind and "@"
    // with its distance. Modules at 0, 500 and 1000 and beacons at 250 and 500, with kinds 3, give
    // "M0@0 B0@250 B1@500 M1@500 M2@1000".
    std::string text;
    for (int o = 0; o < qdb_noh(d, kinds); ++o) {
        if (!text.empty())
            text += " ";
        text += (qdb_object_kind(d, o, kinds) == QDB_MODULE ? "M" : "B") + std::to_string(qdb_object_rank(d, o, kinds));
        text += "@" + std::to_string(qdb_object_distance(d, o, kinds));
    }
    return text;
}

// Sets a module's four times of a trip.
void SetStop(day *d, int trip, int module, int mat, int mlt, int maa, int mla)
{
    // Indexes the trip's stops by module number. Tests pass -1 for a time that is missing.
    stopinfo &stop = d->dy_trips[static_cast<size_t>(trip)].stops[static_cast<size_t>(module)];
    stop.MAT = mat;
    stop.MLT = mlt;
    stop.MAA = maa;
    stop.MLA = mla;
}

// Narrows the trip's first and last module to int16_t. qdb_trip_nol and qdb_trip_noh derive the
// trip's object numbers from these two fields.
void SetTripModules(day *d, int trip, int first, int last)
{
    d->dy_trips[static_cast<size_t>(trip)].first_stop = static_cast<int16_t>(first);
    d->dy_trips[static_cast<size_t>(trip)].last_stop = static_cast<int16_t>(last);
}

// ---- The list ------------------------------------------------------------------------

struct ListCase {
    const char *name;
    std::vector<int> modules;
    std::vector<BeaconAt> beacons;
    // A bit mask as these cases use it: 1 lists modules, 2 lists beacons, 3 lists both and 0 lists
    // nothing.
    int kinds;
    const char *list;
};

// At a shared position the expected lists put the beacon before the module, as with B1@500 and
// M1@500. A mask of 0 gives an empty list because qdb_noh is then 0.
const ListCase kListCases[] = {
    {"both kinds: a beacon before a module at its position", {0, 500, 1000}, {{1, 250}, {2, 500}}, 3,
     "M0@0 B0@250 B1@500 M1@500 M2@1000"},
    {"modules only", {0, 500, 1000}, {{1, 250}, {2, 500}}, 1, "M0@0 M1@500 M2@1000"},
    {"beacons only", {0, 500, 1000}, {{1, 250}, {2, 500}}, 2, "B0@250 B1@500"},
    {"a beacon beyond the last module comes last", {0, 500, 1000}, {{1, 1200}}, 3, "M0@0 M1@500 M2@1000 B0@1200"},
    {"a beacon before the first module comes first", {100, 500}, {{1, 0}}, 3, "B0@0 M0@100 M1@500"},
    {"no beacons", {0, 500}, {}, 3, "M0@0 M1@500"},
    {"no kinds", {0, 500}, {{1, 250}}, 0, ""},
};

TEST(QdbObjects, ListMergesModulesAndBeaconsByPosition)
{
    for (const ListCase &c : kListCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh day, so nothing left by one case's mask or definitions reaches
        // the next.
        QdbPtr d = Day(c.modules, c.beacons);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        EXPECT_EQ(List(d.get(), c.kinds), c.list);
    }
}

TEST(QdbObjects, ListFollowsKindsAndRedefinedModules)
{
    QdbPtr d = Day({0, 500, 1000}, {{1, 250}, {2, 500}});
    ASSERT_NE(d, nullptr);
    // Mask 3 counts the 3 modules and 2 beacons. Object 1 is then B0 at 250 m.
    EXPECT_EQ(qdb_noh(d.get(), 3), 5);
    EXPECT_EQ(qdb_object_kind(d.get(), 1, 3), QDB_BEACON);
    EXPECT_EQ(d->dy_object_kinds, 3);
    // Another mask builds its own list; the numbers follow it.
    EXPECT_EQ(qdb_object_kind(d.get(), 1, 1), QDB_MODULE);
    // dy_object_kinds records the mask of the list built last. A query with mask 1 replaces the
    // mask-3 list, and object 1 becomes M1.
    EXPECT_EQ(d->dy_object_kinds, 1);
    // Asking with mask 3 again rebuilds that list, so object 1 is once more B0, with rank 0.
    EXPECT_EQ(qdb_object_rank(d.get(), 1, 3), 0);
    // A module moved before the first beacon moves in the list.
    ASSERT_EQ(qdb_define_module(d.get(), 1, 101, "Stop 1", "S1", 200), 0);
    EXPECT_EQ(List(d.get(), 3), "M0@0 M1@200 B0@250 B1@500 M2@1000");
}

TEST(QdbObjects, BadObjectNumbers)
{
    QdbPtr d = Day({0, 500, 1000}, {{1, 250}, {2, 500}});
    ASSERT_NE(d, nullptr);
    // The message gives the range as 0 to qdb_noh minus 1 for the mask used. Mask 3 has 5 objects,
    // so the range is 0..4.
    EXPECT_EQ(qdb_object_kind(d.get(), 5, 3), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_object: bad Object_number (5), range is 0..4 (Kinds = 0x3)");
    EXPECT_EQ(qdb_object_distance(d.get(), -1, 2), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_object: bad Object_number (-1), range is 0..1 (Kinds = 0x2)");
    // Mask 1 lists the 3 modules, so object 3 is past the end. The name accessors signal that with
    // nullptr rather than -33.
    EXPECT_EQ(qdb_object_name(d.get(), 3, 1), nullptr);
    EXPECT_EQ(qdb_object_short_name(d.get(), 0, 0), nullptr);
    // With mask 0 the list is empty, so every number fails and the range reads 0..-1.
    EXPECT_STREQ(qdb_error_message, "qdb_get_object: bad Object_number (0), range is 0..-1 (Kinds = 0x0)");
    // A null handle yields -6, and the message names the accessor that was called.
    EXPECT_EQ(qdb_noh(nullptr, 3), -6);
    EXPECT_EQ(qdb_object_rank(nullptr, 0, 3), -6);
    EXPECT_STREQ(qdb_error_message, "qdb_object_rank: invalid Qdb_handle: (nil)");
}

TEST(QdbObjects, NamesOfModulesAndBeacons)
{
    std::vector<BeaconAt> beacons;
    // The beacons have codes 0..123 at 2000 m and beyond. All of them lie after both modules, so
    // in mask 3 beacon b is object 2 + b. Codes equal ranks here, so the names do not show which
    // of the two they are built from.
    for (int b = 0; b < 124; ++b)
        beacons.push_back({b, 2000 + b});
    QdbPtr d = Day({0, 1000}, beacons);
    ASSERT_NE(d, nullptr);
    const char *thirty = "A stop name of thirty letters.";
    // Module 1 is redefined with a 30-letter name and stop id 7, at the same position.
    ASSERT_EQ(qdb_define_module(d.get(), 1, 7, thirty, "TL", 1000), 0);
    // The module's whole name, not a copy into a shorter buffer.
    EXPECT_STREQ(qdb_object_name(d.get(), 1, 3), thirty);
    EXPECT_STREQ(qdb_object_short_name(d.get(), 1, 3), "TL");
    EXPECT_STREQ(qdb_object_name(d.get(), 2 + 7, 3), "Beacon 7");
    EXPECT_STREQ(qdb_object_short_name(d.get(), 2 + 7, 3), "7");
    // Object 125 is the last beacon, code 123, and its expected short name is "23".
    EXPECT_STREQ(qdb_object_short_name(d.get(), 2 + 123, 3), "23");
    // Under mask 2 the same beacon is object 123, because the modules are left out.
    EXPECT_STREQ(qdb_object_name(d.get(), 123, 2), "Beacon 123");
}

struct NumberCase {
    const char *name;
    // rank is the place within its kind. result is the expected object number in the mask's list,
    // or -33.
    int rank, kind, kinds, result;
    const char *message; // for a failure
};

// With mask 3 the list is M0 B0 B1 M1 M2. So module 1 is object 3 and beacon 1 is object 2. Under
// mask 1, module 2 is object 2.
const NumberCase kNumberCases[] = {
    {"a module among both", 1, QDB_MODULE, 3, 3, ""},
    {"a beacon among both", 1, QDB_BEACON, 3, 2, ""},
    {"a module among modules", 2, QDB_MODULE, 1, 2, ""},
    {"a beacon among beacons", 0, QDB_BEACON, 2, 0, ""},
    {"a negative number", -1, QDB_MODULE, 3, -33, "qdb_object_number: bad Number (-1)"},
    {"past the modules", 3, QDB_MODULE, 3, -33, "qdb_object_number: Number (3) is too high"},
    {"past the beacons", 2, QDB_BEACON, 3, -33, "qdb_object_number: Number (2) is too high"},
    {"an unknown kind", 0, 3, 3, -33, "qdb_object_number: bad Kind (3)"},
    {"a kind the mask leaves out", 0, QDB_MODULE, 2, -33,
     "qdb_object_number: no object of Kind (1) in the list (Kinds = 0x2)"},
};

TEST(QdbObjects, ObjectNumberOfAModuleOrBeacon)
{
    QdbPtr d = Day({0, 500, 1000}, {{1, 250}, {2, 500}});
    ASSERT_NE(d, nullptr);
    for (const NumberCase &c : kNumberCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_object_number(d.get(), c.rank, c.kind, c.kinds), c.result);
        // The message is checked only on failures, because a success need not set
        // qdb_error_message.
        if (c.result < 0) {
            EXPECT_STREQ(qdb_error_message, c.message);
        }
    }
}

// ---- A trip's objects and times --------------------------------------------------------------

// Modules at 0, 500, 1000, 1500 and beacons at 250, 500, 1250; both kinds:
// M0 B0 B1 M1 M2 B2 M3. Trip 0 runs modules 1 .. 2, trip 1 the whole route.
class TripObjects : public testing::Test {
protected:
    void SetUp() override
    {
        // Beacon codes 11, 12 and 13 are distinct from their ranks. Object numbers below refer to
        // the list given in the comment above the class.
        day_ = Day({0, 500, 1000, 1500}, {{11, 250}, {12, 500}, {13, 1250}});
        ASSERT_NE(day_, nullptr);
        day *d = day_.get();
        SetTripModules(d, 0, 1, 2);
        SetStop(d, 0, 1, 30000, 30030, 30010, 30040);
        SetStop(d, 0, 2, 30100, 30130, 30110, 30140);
        // Beacon times are indexed by beacon. Trip 0 sees only the beacon at 500 m, at 30035; -1
        // marks the beacons at 250 m and 1250 m, which lie outside its 500..1000 m.
        d->dy_trips[0].beacons = {{-1}, {30035}, {-1}};
        SetTripModules(d, 1, 0, 3);
        SetStop(d, 1, 0, 40000, 40010, 40000, 40020);
        SetStop(d, 1, 1, 40100, 40130, 40110, 40140);
        SetStop(d, 1, 2, 40200, 40230, 40210, 40240);
        SetStop(d, 1, 3, 40400, 40410, 40420, 40420);
        // Trip 1 passes all three beacons: 250 m at 40070, 500 m at 40135 and 1250 m at 40300.
        d->dy_trips[1].beacons = {{40070}, {40135}, {40300}};
    }
    QdbPtr day_;
};

TEST_F(TripObjects, FirstAndLastObjectOfATrip)
{
    const struct {
        // first and last are the expected results of qdb_trip_nol and qdb_trip_noh for the trip
        // under the mask.
        int trip, kinds, first, last;
    } cases[] = {
        {0, 3, 3, 4}, // M1 .. M2: the beacon at M1's position lies before it in the list
        {0, 1, 1, 2},
        {0, 2, 1, 1}, // the beacons within 500 .. 1000 m
        {1, 3, 0, 6},
        {1, 1, 0, 3},
        {1, 2, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("trip " + std::to_string(c.trip) + " kinds " + std::to_string(c.kinds));
        EXPECT_EQ(qdb_trip_nol(day_.get(), c.trip, c.kinds), c.first) << qdb_error_message;
        EXPECT_EQ(qdb_trip_noh(day_.get(), c.trip, c.kinds), c.last) << qdb_error_message;
    }
    // The day was made with nth 2, so only trips 0 and 1 exist.
    EXPECT_EQ(qdb_trip_nol(day_.get(), 2, 3), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_trip: bad Trip_number (2), range is [0..1]");
}

TEST_F(TripObjects, BeaconsOfATripLieWithinIt)
{
    day *d = day_.get();
    // Modules 2 .. 3 (1000 .. 1500 m): only the beacon at 1250 m.
    SetTripModules(d, 0, 2, 3);
    // Under mask 2 the beacons are B0, B1 and B2, so the beacon at 1250 m is beacon 2.
    EXPECT_EQ(qdb_trip_nol(d, 0, 2), 2);
    EXPECT_EQ(qdb_trip_noh(d, 0, 2), 2);
    // Module 2 alone: no beacon lies there, and none before or after it is
    // the trip's (the next one after it, the last one before it).
    SetTripModules(d, 0, 2, 2);
    EXPECT_EQ(qdb_trip_nol(d, 0, 2), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_trip_nol: no beacon between 1000m and 1000m on Trip_number (0)");
    // The failing call returns -33, but qdb_error_number holds the positive 33.
    EXPECT_EQ(qdb_error_number, 33);
    EXPECT_EQ(qdb_trip_noh(d, 0, 2), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_trip_noh: no beacon between 1000m and 1000m on Trip_number (0)");
    // Module 3 alone at the route's end: no beacon follows at all.
    SetTripModules(d, 0, 3, 3);
    EXPECT_EQ(qdb_trip_nol(d, 0, 2), -33);
    // Modules and beacons together still give the trip's modules.
    EXPECT_EQ(qdb_trip_nol(d, 0, 3), 6);
    EXPECT_EQ(qdb_trip_noh(d, 0, 3), 6);
}

TEST(QdbObjects, VirtualRouteHasOnlyModulesAsObjects)
{
    // A date of -1 and an nth of -1 make the route virtual, with 4 modules and no beacons.
    QdbPtr route(qdb_new(nullptr, "Q", "V1", "1", -1, -1, 4, 0));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(qdb_trip_nol(route.get(), 0, 3), -33);
    EXPECT_STREQ(qdb_error_message,
                 "qdb_trip_nol: Bad Kinds (3), must be QDB_MODULE (1) because Qdb_handle refers to a virtual route");
    EXPECT_EQ(qdb_error_number, 33);
    EXPECT_EQ(qdb_trip_noh(route.get(), 0, 2), -33);
    // Mask 1 is accepted, but no trip exists yet. The expected range ends at -2.
    EXPECT_EQ(qdb_trip_noh(route.get(), 0, 1), -33); // no trips yet
    EXPECT_STREQ(qdb_error_message, "qdb_get_trip: bad Trip_number (0), range is [0..-2]");
}

struct ObjectTimeCase {
    const char *name;
    int trip, object, kinds;
    // The expected MAT, MLT, MAA and MLA at the object.
    int mat, mlt, maa, mla; // -33: refused
};

// The interpolated case traces as follows. B2 at 1250 m lies between M2, left at 40230, and M3,
// reached at 40400. The result is 40230 + 170 × 250 / 500 = 40315, while MAA and MLA take the
// beacon's own 40300. Likewise B0 for trip 1 gives 40010 + 90 × 250 / 500 = 40055.
const ObjectTimeCase kObjectTimes[] = {
    {"a module", 0, 3, 3, 30000, 30030, 30010, 30040},
    {"the same module among modules", 0, 1, 1, 30000, 30030, 30010, 30040},
    {"a beacon at the trip's first module: its departure there", 0, 2, 3, 30030, 30030, 30035, 30035},
    {"a beacon before the trip", 0, 1, 3, -33, -33, -33, -33},
    {"a beacon after the trip", 0, 5, 3, -33, -33, -33, -33},
    {"a beacon between modules: the timetable interpolated", 1, 5, 3, 40315, 40315, 40300, 40300},
    {"a beacon among beacons", 1, 0, 2, 40055, 40055, 40070, 40070},
};

TEST_F(TripObjects, TimesAtAnObject)
{
    for (const ObjectTimeCase &c : kObjectTimes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_object_mat(day_.get(), c.trip, c.object, c.kinds), c.mat);
        EXPECT_EQ(qdb_object_mlt(day_.get(), c.trip, c.object, c.kinds), c.mlt);
        EXPECT_EQ(qdb_object_maa(day_.get(), c.trip, c.object, c.kinds), c.maa);
        EXPECT_EQ(qdb_object_mla(day_.get(), c.trip, c.object, c.kinds), c.mla);
        if (c.mat == -33) {
            // Only the message of the last call, qdb_object_mla, is checked; it names the refused
            // object number.
            EXPECT_EQ(std::string(qdb_error_message),
                      "qdb_object_mla: Bad Object_number (" + std::to_string(c.object) + ")");
        }
    }
}

// ---- Times at a position ------------------------------------------------------------------

struct PositionCase {
    const char *name;
    int trip, position, result;
    const char *message; // for a failure
};

// The position function comes in by pointer, so qdb_distance_mpt and qdb_distance_mpa share this
// loop. The array reference lets N be deduced.
template <size_t N>
void ExpectTimesAtPositions(int (*time_at)(Qdb_handle, int, int), Qdb_handle d, const PositionCase (&cases)[N])
{
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_at(d, c.trip, c.position), c.result);
        if (c.result < 0) {
            EXPECT_STREQ(qdb_error_message, c.message);
        }
    }
}

// Trip 0 runs modules 0 .. 3 at 0, 500, 1000 and 1500 m: departs 0 at
// 30000, arrives at 1 at 30100 and leaves at 30130, arrives at 2 at 30230
// (its departure there missing), at 3 at 30400 and leaves at 30410. Trip 1
// runs modules 1 .. 3.
const PositionCase kTimetableCases[] = {
    {"at the first module: its departure", 0, 0, 30000, ""},
    {"between two modules", 0, 250, 30050, ""},
    {"truncated toward zero", 0, 333, 30066, ""},
    {"at a module: its departure", 0, 500, 30130, ""},
    {"at a module without departure: its arrival", 0, 1000, 30230, ""},
    {"after a missing departure", 0, 1250, -33,
     "qdb_distance_mpt: Timetable time undefined at Position (1250m) for Trip_number (0)"},
    {"at the last module", 0, 1500, 30410, ""},
    {"before the route", 0, -1, -33, "qdb_distance_mpt: Position (-1m) too small for Trip_number (0)"},
    {"past the route", 0, 1501, -33, "qdb_distance_mpt: Position (1501m) too big for Trip_number (0)"},
    {"before the trip's first module", 1, 250, -33, "qdb_distance_mpt: Position (250m) too small for Trip_number (1)"},
};

// Interpolation truncates toward zero. At 333 m the result is 30000 + 100 × 333 / 500 = 30066.6,
// which becomes 30066.
TEST(QdbPositions, TimetableTimeAtAPosition)
{
    QdbPtr d = Day({0, 500, 1000, 1500}, {});
    ASSERT_NE(d, nullptr);
    SetStop(d.get(), 0, 0, -1, 30000, -1, -1);
    SetStop(d.get(), 0, 1, 30100, 30130, -1, -1);
    // Module 2 has no departure (MLT -1). Positions past 1000 m therefore have no timetable time,
    // while 1000 m itself falls back to the arrival.
    SetStop(d.get(), 0, 2, 30230, -1, -1, -1);
    SetStop(d.get(), 0, 3, 30400, 30410, -1, -1);
    // Trip 1 is given only its module range, which is enough for the "too small" case at 250 m.
    SetTripModules(d.get(), 1, 1, 3);
    ExpectTimesAtPositions(qdb_distance_mpt, d.get(), kTimetableCases);
}

TEST(QdbPositions, TimetableTimesOfFarPositionsDoNotOverflow)
{
    QdbPtr d = Day({0, 8000000}, {});
    ASSERT_NE(d, nullptr);
    SetStop(d.get(), 0, 0, -1, 0, -1, -1);
    SetStop(d.get(), 0, 1, 8000000, -1, -1, -1);
    // 7999999 x 8000000 does not fit 32 bits.
    EXPECT_EQ(qdb_distance_mpt(d.get(), 0, 7999999), 7999999);
}

// Modules at 0, 500, 1000, 1500 m and beacons at 250 and 750 m; both kinds:
// M0 B0 M1 B1 M2 M3. Trip 0 leaves 0 at 30005, passes 250 at 30060, arrives
// at 500 at 30110 and leaves at 30150, is not seen at 750 nor arriving at
// 1000, leaves 1000 at 30260 and arrives at 1500 at 30420. Trip 1 has no
// departure from module 0, trip 2 no arrival at module 3.
const PositionCase kActualCases[] = {
    {"at a beacon", 0, 250, 30060, ""},
    {"between a module and a beacon", 0, 100, 30027, ""},
    {"at a module: between its arrival and departure", 0, 500, 30130, ""},
    {"over an unseen beacon and a missing arrival", 0, 600, 30177, ""},
    {"at a module without arrival: from its departure on", 0, 1000, 30260, ""},
    {"at the last module", 0, 1500, 30420, ""},
    {"before the route", 0, -5, -33, "qdb_find_surrounding_objects: Position (-5m) before begin of route"},
    {"past the route", 0, 1600, -33, "qdb_find_surrounding_objects: Position (1600m) beyond end of route "},
    {"nothing registered before", 1, 100, -33, "qdb_distance_mpa: No event registered before Position 100m on Trip_number 1"},
    {"nothing registered after", 2, 1200, -33, "qdb_distance_mpa: No event registered after Position 1200m on Trip_number 2"},
};

// Worked values: 100 m gives 30005 + 55 × 100 / 250 = 30027, between M0's MLA and B0's time. 600 m
// gives 30150 + 270 × 100 / 1000 = 30177, from M1's departure to M3's arrival at 1500 m, passing
// over the unseen B1 and M2's missing arrival.
TEST(QdbPositions, ActualTimeAtAPosition)
{
    QdbPtr d = Day({0, 500, 1000, 1500}, {{1, 250}, {2, 750}}, 3);
    ASSERT_NE(d, nullptr);
    for (int t = 0; t < 3; ++t) {
        // Trip 1 gets no MLA at module 0, so nothing is registered before 100 m.
        SetStop(d.get(), t, 0, -1, -1, -1, t == 1 ? -1 : 30005);
        SetStop(d.get(), t, 1, -1, -1, 30110, 30150);
        SetStop(d.get(), t, 2, -1, -1, -1, 30260);
        // Trip 2 gets no MAA at module 3, so nothing is registered after 1200 m. M2's MLA at 1000
        // m lies before that position.
        SetStop(d.get(), t, 3, -1, -1, t == 2 ? -1 : 30420, -1);
        // Each trip sees beacon 0 at 30060 and never sees beacon 1.
        d->dy_trips[static_cast<size_t>(t)].beacons = {{30060}, {-1}};
    }
    ExpectTimesAtPositions(qdb_distance_mpa, d.get(), kActualCases);
}

TEST(QdbPositions, TwoObjectsAtOnePositionDoNotDivideByZero)
{
    // Modules 1 and 2 share 500 m: the trip leaves 1 at 30100 (its arrival
    // missing) and arrives at 2 at 30200.
    QdbPtr d = Day({0, 500, 500, 1000}, {});
    ASSERT_NE(d, nullptr);
    SetStop(d.get(), 0, 0, -1, -1, 30000, 30010);
    SetStop(d.get(), 0, 1, -1, -1, -1, 30100);
    SetStop(d.get(), 0, 2, -1, -1, 30200, 30210);
    // Both modules lie at 500 m, so the span between them is 0 m. The expected 30150 is halfway
    // between M1's 30100 and M2's 30200.
    EXPECT_EQ(qdb_distance_mpa(d.get(), 0, 500), 30150);
}

TEST(QdbPositions, ObjectsAroundAPosition)
{
    QdbPtr d = Day({100, 500, 1000, 1500}, {{1, 250}, {2, 750}});
    ASSERT_NE(d, nullptr);
    // M0@100 B0@250 M1@500 B1@750 M2@1000 M3@1500
    const struct {
        int position, before, after;
    } cases[] = {{50, 0, 0}, {100, 0, 0}, {101, 0, 1}, {250, 1, 1}, {251, 1, 2}, {1499, 4, 5}, {1500, 5, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        // The callers start from -9, so an output the call left unset shows up as a mismatch.
        int before = -9, after = -9;
        ASSERT_EQ(qdb_find_surrounding_objects(d.get(), c.position, &before, &after), 0) << qdb_error_message;
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
}

// ---- Comparing routes ------------------------------------------------------------------------

struct CompareCase {
    const char *name;
    std::vector<int> other_modules;
    std::vector<BeaconAt> other_beacons;
    // Flag bits as these cases use them: 1 compares stretch lengths, 2 compares kinds. 4, 8 and 16
    // compare codes or stop ids, names and short names, and these three count only together with
    // 2.
    int kinds, flags;
    float relative;
    int absolute;
    // The expected result: 0 when nothing differs, 1 for a length, 2 for a kind, and 4 for a code
    // or name.
    int result;
};

// This route: modules at 0, 1000, 2000 ("Stop 0".., "S0".., stop ids 100..),
// beacon 7 at 1500.
const CompareCase kCompareCases[] = {
    {"a stretch 30 m longer within 4 %", {0, 1030, 2030}, {{7, 1530}}, 1, 1, 0.04f, 0, 0},
    {"a stretch 30 m longer beyond 2 %", {0, 1030, 2030}, {{7, 1530}}, 1, 1, 0.02f, 0, 1},
    {"a stretch 30 m longer within 2 % and 10 m", {0, 1030, 2030}, {{7, 1530}}, 1, 1, 0.02f, 10, 0},
    {"a shorter stretch", {0, 970, 1970}, {{7, 1470}}, 1, 1, 0.02f, 0, 1},
    {"the same route", {0, 1000, 2000}, {{7, 1500}}, 3, 31, 0.0f, 0, 0},
    {"lengths are not compared without the flag", {0, 3000, 6000}, {{7, 4000}}, 3, 2, 0.0f, 0, 0},
    {"a missing beacon changes the kinds", {0, 1000, 2000}, {}, 3, 2, 0.0f, 0, 2},
    {"a missing beacon without the kinds flag", {0, 1000, 2000}, {}, 3, 0, 0.0f, 0, 0},
    {"another beacon code", {0, 1000, 2000}, {{8, 1500}}, 3, 2 | 4, 0.0f, 0, 4},
    {"another beacon code without the kinds flag", {0, 1000, 2000}, {{8, 1500}}, 3, 4, 0.0f, 0, 0},
    {"a longer stretch is found before a kind", {0, 1500, 2000}, {}, 3, 1 | 2, 0.0f, 0, 1},
};

// A 30 m difference over the 1000 m stretch passes at 4 %. It fails at 2 %, and passes again at 2
// % plus 10 m. With "a longer stretch is found before a kind", the 1000 vs 1500 m stretch differs
// at objects 0..1, before the kinds differ at object 2, so the result is 1.
TEST(QdbCompare, RoutesObjectByObject)
{
    QdbPtr here = Day({0, 1000, 2000}, {{7, 1500}});
    ASSERT_NE(here, nullptr);
    for (const CompareCase &c : kCompareCases) {
        SCOPED_TRACE(c.name);
        QdbPtr other = Day(c.other_modules, c.other_beacons);
        ASSERT_NE(other, nullptr);
        // The count comes from the other day's list. For "a missing beacon" that is 3 objects: M0
        // M1 B0 here against M0 M1 M2 there.
        int count = qdb_noh(other.get(), c.kinds);
        // The arguments are both days, each one's first object, the count, the mask, the flags and
        // the relative and absolute errors.
        EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, count, c.kinds, c.flags, c.relative, c.absolute),
                  c.result);
    }
}

TEST(QdbCompare, StretchesGoingBackwardsAreComparedByLength)
{
    // Module 2 lies before module 1: the stretch 1 -> 2 is -1000 m here, -900 m there.
    QdbPtr here = Day({0, 2000, 1000}, {});
    QdbPtr other = Day({0, 2000, 1100}, {});
    ASSERT_NE(here, nullptr);
    ASSERT_NE(other, nullptr);
    // Both stretches are negative. The bounds in the comments below, 19 m and 190 m, equal the
    // relative error times 950 m, the mean of the two stretch sizes.
    EXPECT_EQ(qdb_compare_route(here.get(), here.get(), 0, 0, 3, 1, 1, 0.04f, 0), 0);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 1, 0.02f, 0), 1); // 100 m > 19 m
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 1, 0.2f, 0), 0);  // 100 m <= 190 m
}

TEST(QdbCompare, CodesAndNamesOfModules)
{
    QdbPtr here = Day({0, 1000, 2000}, {});
    QdbPtr other = Day({0, 1000, 2000}, {});
    ASSERT_NE(here, nullptr);
    ASSERT_NE(other, nullptr);
    // Only the name changes; the stop id 101 and the short name "S1" stay as before.
    ASSERT_EQ(qdb_define_module(other.get(), 1, 101, "Another name", "S1", 1000), 0);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 8, 0.0f, 0), 0); // names need the kinds flag
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 2 | 8, 0.0f, 0), 4);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 2 | 4 | 16, 0.0f, 0), 0);
    ASSERT_EQ(qdb_define_module(other.get(), 1, 999, "Stop 1", "XX", 1000), 0);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 2 | 8, 0.0f, 0), 0);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 2 | 4, 0.0f, 0), 4);
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 3, 1, 2 | 16, 0.0f, 0), 4);
    // Only the objects compared count: module 1 is left out here.
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 2, 2, 1, 1, 31, 0.0f, 0), 0);
    // A stretch compared from different first objects.
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 1, 2, 1, 1, 0.0f, 0), 0);
    // A day compared with itself.
    EXPECT_EQ(qdb_compare_route(here.get(), here.get(), 0, 0, 3, 3, 31, 0.0f, 0), 0);
}

TEST(QdbCompare, Failures)
{
    QdbPtr here = Day({0, 1000, 2000}, {});
    QdbPtr other = Day({0, 1000}, {});
    ASSERT_NE(here, nullptr);
    ASSERT_NE(other, nullptr);
    const struct {
        const char *name;
        Qdb_handle other;
        int count;
        float relative;
        int absolute, result;
        const char *message;
        // Default member initializers let the earlier cases leave out both first objects, which
        // then start at 0.
        int firstHere = 0, firstThere = 0;
    } cases[] = {
        {"a negative relative error", other.get(), 2, -0.01f, 0, -33, "qdb_compare_route: Bad error range"},
        {"a NaN relative error", other.get(), 2, std::nanf(""), 0, -33, "qdb_compare_route: Bad error range"},
        {"a negative absolute error", other.get(), 2, 0.0f, -1, -33, "qdb_compare_route: Bad error range"},
        {"more objects than the other has", other.get(), 3, 0.0f, 0, -33,
         "qdb_get_object: bad Object_number (2), range is 0..1 (Kinds = 0x1)"},
        {"no other day", nullptr, 2, 0.0f, 0, -6, "qdb_compare_route: invalid Qdb_handle: (nil)"},
        {"the other's objects from a later first beyond its last", other.get(), 2, 0.0f, 0, -33,
         "qdb_get_object: bad Object_number (2), range is 0..1 (Kinds = 0x1)", 0, 1},
        {"this day's objects from a later first beyond its last", other.get(), 2, 0.0f, 0, -33,
         "qdb_get_object: bad Object_number (3), range is 0..2 (Kinds = 0x1)", 2, 0},
        {"a first object before the first", other.get(), 2, 0.0f, 0, -33,
         "qdb_get_object: bad Object_number (-1), range is 0..2 (Kinds = 0x1)", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_compare_route(here.get(), c.other, c.firstHere, c.firstThere, c.count, 1, 1, c.relative,
                                    c.absolute),
                  c.result);
        // The message is checked after every case. Here all of them fail, and the -6 case names
        // qdb_compare_route.
        EXPECT_STREQ(qdb_error_message, c.message);
    }
    // A count of 0 compares nothing and returns 0 even with all five flags set.
    EXPECT_EQ(qdb_compare_route(here.get(), other.get(), 0, 0, 0, 1, 31, 0.0f, 0), 0); // nothing to compare
}

} // namespace
