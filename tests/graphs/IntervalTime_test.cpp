// The headway of a trip to the vehicle before it, on small days whose trips
// stay in file order (trip numbers as written).
#include "graphs/IntervalTime.h"

#include "basics/RouteDay.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using DayPtr = RouteDayPtr;

constexpr int M = -1; // missing

// One trip at module 1 (the middle of three modules at 0, 600 and 1200 m,
// a beacon at 900 m): its span and its four times there, and its passing
// time at the beacon.
struct TripAt {
    int first = 0, last = 2;
    int mat = M, mlt = M, maa = M, mla = M;
    int mpma = M;
    int matNext = M; // MAT at module 2, for the timetable time at the beacon
};

// A departure: scheduled and actual, arrival times missing.
TripAt Leaves(int scheduled, int actual)
{
    TripAt t;
    t.mlt = scheduled;
    t.mla = actual;
    return t;
}

DayPtr MakeDay(const std::vector<TripAt> &trips)
{
    builder::BaseFileDescription d;
    d.date = 20080617;
    for (int m = 0; m < 3; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 10 + m;
        module.distance = 600 * m;
        module.name = "Stop " + std::to_string(m);
        d.modules.push_back(module);
    }
    d.beacons = {{77, 900}};
    for (std::size_t i = 0; i < trips.size(); ++i) {
        const TripAt &at = trips[i];
        builder::TripDescription trip;
        trip.trip_id = static_cast<int>(i);
        trip.first_stop = at.first;
        trip.last_stop = at.last;
        trip.flags = {true, false, false, false};
        trip.stops.resize(3);
        trip.stops[1] = {at.mat, at.mlt, at.maa, at.mla};
        trip.stops[2].mat = at.matNext;
        trip.mpma = {at.mpma};
        d.trips.push_back(trip);
    }
    testing_support::TempDir dir;
    const std::string file = (dir / "day.qdb").string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    return DayPtr(qdb_load(file.c_str()));
}

struct HeadwayCase {
    const char *name;
    std::vector<TripAt> trips;
    int trip;
    bool arrival, byTimetable;
    int expected, previous, scheduled;
    int firstObject = 0, lastObject = 2;
};

const HeadwayCase cases[] = {
    {"regular service", {Leaves(1000, 1010), Leaves(1600, 1650), Leaves(2200, 2230)}, 2, false, false, 580, 1, 600},
    {"regular service by timetable",
     {Leaves(1000, 1010), Leaves(1600, 1650), Leaves(2200, 2230)}, 2, false, true, 580, 1, 600},
    {"the first trip has no predecessor", {Leaves(1000, 1010), Leaves(1600, 1650)}, 0, false, false, -1, -1, -1},
    // Trip 1 ran late and was overtaken by trip 2.
    {"a late trip follows the one that overtook it",
     {Leaves(1000, 1010), Leaves(1600, 2300), Leaves(2200, 2230)}, 1, false, false, 70, 2, 600},
    {"by timetable the late trip follows its timetable predecessor",
     {Leaves(1000, 1010), Leaves(1600, 2300), Leaves(2200, 2230)}, 1, false, true, 1290, 0, 600},
    {"the overtaking trip skips the late one",
     {Leaves(1000, 1010), Leaves(1600, 2300), Leaves(2200, 2230)}, 2, false, false, 1220, 0, 600},
    {"by timetable the overtaking trip gets a negative headway",
     {Leaves(1000, 1010), Leaves(1600, 2300), Leaves(2200, 2230)}, 2, false, true, -70, 1, 600},
    {"no vehicle within 10000 s", {Leaves(1000, 1000), Leaves(11000, 11001)}, 1, false, false, -1, -1, 10000},
    {"exactly 10000 s still counts", {Leaves(1000, 1000), Leaves(11000, 11000)}, 1, false, false, 10000, 0, 10000},
    {"predecessor without recorded time",
     {Leaves(400, 410), Leaves(1000, M), Leaves(1600, 1650)}, 2, false, false, -1, -1, 600},
    {"predecessor without recorded time by timetable",
     {Leaves(400, 410), Leaves(1000, M), Leaves(1600, 1650)}, 2, false, true, -1, -1, 600},
    {"own time missing", {Leaves(1000, 1010), Leaves(1600, M)}, 1, false, false, -1, -1, 600},
    {"own scheduled time missing", {Leaves(1000, 1010), Leaves(M, 1650)}, 1, false, false, 640, 0, -1},
    {"predecessor without scheduled time is passed over for the scheduled headway",
     {Leaves(400, 410), Leaves(M, 1010), Leaves(1600, 1650)}, 2, false, false, 640, 1, 1200},
    {"a trip that does not run the whole range takes no part",
     {Leaves(1000, 1010), TripAt{1, 2, M, 1300, M, 1310}, Leaves(1600, 1650)}, 2, false, false, 640, 0, 600},
    {"a short range lets the short trip take part",
     {Leaves(1000, 1010), TripAt{1, 2, M, 1300, M, 1310}, Leaves(1600, 1650)}, 2, false, false, 340, 1, 300, 1, 2},
    {"arrivals", {TripAt{0, 2, 950, 1000, 980, 1010}, TripAt{0, 2, 1500, 1600, 1620, 1650}}, 1, true, false,
     640, 0, 550},
};

TEST(IntervalTime, HeadwayToThePreviousVehicle)
{
    for (const HeadwayCase &c : cases) {
        SCOPED_TRACE(c.name);
        DayPtr day = MakeDay(c.trips);
        ASSERT_TRUE(day) << qdb_error_message;
        int scheduled = -9, previous = -9;
        EXPECT_EQ(IntervalTime(day.get(), c.trip, QDB_MODULE, 1, c.firstObject, c.lastObject, &scheduled, &previous,
                               c.arrival, c.byTimetable),
                  c.expected);
        EXPECT_EQ(previous, c.previous);
        EXPECT_EQ(scheduled, c.scheduled);
        // The out-pointers are optional and change nothing.
        EXPECT_EQ(IntervalTime(day.get(), c.trip, QDB_MODULE, 1, c.firstObject, c.lastObject, nullptr, nullptr,
                               c.arrival, c.byTimetable),
                  c.expected);
    }
}

TEST(IntervalTime, AtABeaconFromPassingTimes)
{
    // Modules and beacon by position: module 0, module 1, the beacon, module 2.
    TripAt first = Leaves(1000, 1010);
    first.matNext = 1200;
    first.mpma = 1110;
    TripAt second = Leaves(1600, 1650);
    second.matNext = 1800;
    second.mpma = 1720;
    DayPtr day = MakeDay({first, second});
    ASSERT_TRUE(day) << qdb_error_message;
    const int kinds = QDB_MODULE | QDB_BEACON;
    ASSERT_EQ(qdb_object_kind(day.get(), 2, kinds), QDB_BEACON);
    int scheduled = -9, previous = -9;
    EXPECT_EQ(IntervalTime(day.get(), 1, kinds, 2, 0, 3, &scheduled, &previous, false, false), 610);
    EXPECT_EQ(previous, 0);
    // Timetable times at the beacon lie between the departure before and the arrival after it.
    EXPECT_EQ(scheduled, 1700 - 1100);
}

} // namespace
