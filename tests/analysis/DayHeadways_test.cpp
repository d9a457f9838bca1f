// A day's headways read at once give exactly what IntervalTime gives trip by
// trip: on days of random trips (overtaking, missing times, short trips,
// gaps beyond the search, beacons) and on generated days of a sample company.
#include "analysis/DayHeadways.h"
#include "analysis/RegDayTab.h"
#include "analysis/TripEnds.h"

#include "SampleRouteFixture.h"
#include "basics/RouteDay.h"
#include "graphs/IntervalTime.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int MODULES = 5;

// Every trip number of day (and one each side), every object of the range,
// arrivals and departures: DayHeadways against IntervalTime.
void ExpectSameHeadways(Qdb_handle day, int kinds, int first, int last)
{
    DayHeadways headways;
    headways.BeginRun();
    headways.Day(day, kinds, first, last);
    for (int trip = -1; trip <= qdb_nth(day); ++trip)
        for (int object = first; object <= last; ++object)
            for (bool arrival : {false, true}) {
                SCOPED_TRACE("trip " + std::to_string(trip) + " object " + std::to_string(object) +
                             (arrival ? " arrival" : " departure"));
                int scheduled = -9, previous = -9, fastScheduled = -9, fastPrevious = -9;
                const int expected =
                    IntervalTime(day, trip, kinds, object, first, last, &scheduled, &previous, arrival, false);
                EXPECT_EQ(headways.Headway(trip, object, arrival, &fastScheduled, &fastPrevious), expected);
                EXPECT_EQ(fastScheduled, scheduled);
                EXPECT_EQ(fastPrevious, previous);
            }
}

// A trip's headways all at once: departures, and the arrival at the last
// object, each as IntervalTime gives it; and the same for every trip
// through the range at once, a column of the day's trips per object.
void ExpectSameTripHeadways(Qdb_handle day, int kinds, int first, int last)
{
    DayHeadways headways;
    headways.BeginRun();
    headways.Day(day, kinds, first, last);
    std::vector<StopHeadway> all;
    int through = 0;
    for (int trip = -1; trip <= qdb_nth(day); ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        headways.TripHeadways(trip, all);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(last - first + 1));
        const int at = headways.IndexOf(trip);
        if (at >= 0) {
            EXPECT_EQ(at, through);
            ++through;
        }
        for (int object = first; object <= last; ++object) {
            int scheduled = -9;
            const int expected =
                IntervalTime(day, trip, kinds, object, first, last, &scheduled, nullptr, object == last, false);
            EXPECT_EQ(all[static_cast<std::size_t>(object - first)].actual, expected) << "object " << object;
            EXPECT_EQ(all[static_cast<std::size_t>(object - first)].scheduled, scheduled) << "object " << object;
            if (at >= 0) {
                const int *actual = nullptr;
                const int *scheduledColumn = nullptr;
                headways.Column(object, object == last, &actual, &scheduledColumn);
                EXPECT_EQ(actual[at], expected) << "object " << object;
                EXPECT_EQ(scheduledColumn[at], scheduled) << "object " << object;
            }
        }
    }
    EXPECT_EQ(headways.Through(), through);
}

// The stops' distances of the random days: 700 m apart.
const std::vector<int> APART = {0, 700, 1400, 2100, 2800};
// Stops 1 and 2 at one distance, 3 and 4 at another, and a beacon at the
// latter (a beacon comes before the stops at its distance).
const std::vector<int> SHARING = {0, 1000, 1000, 2400, 2400};

// The route's stops, named "Stop 0" on, at the given distances.
std::vector<builder::ModuleDescription> Stops(const std::vector<int> &distances)
{
    std::vector<builder::ModuleDescription> modules;
    for (int m = 0; m < MODULES; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 10 + m;
        module.distance = distances[static_cast<std::size_t>(m)];
        module.name = "Stop " + std::to_string(m);
        modules.push_back(module);
    }
    return modules;
}

// A day of trips every few minutes, in file order, whose vehicles run late
// by up to half an hour (so that they overtake each other), some times
// missing, some trips short, some hours without service; stops at distances.
RouteDayPtr RandomDay(unsigned seed, const testing_support::TempDir &dir, const std::vector<int> &distances = APART)
{
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    builder::BaseFileDescription d;
    d.modules = Stops(distances);
    d.beacons = {{71, 1000}, {72, 2400}};
    int departure = 5 * 3600;
    for (int t = 0; t < 80; ++t) {
        departure += chance(5) ? 11000 : 60 + static_cast<int>(random() % 600);
        builder::TripDescription trip;
        trip.trip_id = t;
        trip.flags = {true, false, false, false};
        trip.first_stop = chance(15) ? 1 : 0;
        trip.last_stop = chance(15) ? MODULES - 2 : MODULES - 1;
        trip.stops.resize(MODULES);
        int late = static_cast<int>(random() % 1800) - 120;
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            const int at = departure + 400 * m;
            late += static_cast<int>(random() % 120) - 40;
            const auto maybe = [&](int value) { return chance(8) ? builder::MISSING : value; };
            stop.mat = maybe(at - 30);
            stop.mlt = maybe(at);
            stop.maa = maybe(at - 30 + late);
            stop.mla = maybe(at + late);
        }
        for (int b = 0; b < 2; ++b)
            trip.mpma.push_back(chance(10) ? builder::MISSING : departure + 600 + 800 * b + late);
        d.trips.push_back(trip);
    }
    const std::string file =
        (dir / ("day" + std::to_string(seed) + "-" + std::to_string(distances[1]) + ".qdb")).string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    return RouteDayPtr(qdb_load(file.c_str()));
}

TEST(DayHeadways, SameAsIntervalTimeOnRandomDays)
{
    testing_support::TempDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RouteDayPtr day = RandomDay(seed, dir);
        ASSERT_TRUE(day) << qdb_error_message;
        ExpectSameHeadways(day.get(), QDB_MODULE, 0, MODULES - 1);
        ExpectSameHeadways(day.get(), QDB_MODULE, 1, MODULES - 2);
        ExpectSameHeadways(day.get(), QDB_MODULE, 2, 2);
        const int objects = qdb_noh(day.get(), QDB_MODULE | QDB_BEACON);
        ExpectSameHeadways(day.get(), QDB_MODULE | QDB_BEACON, 0, objects - 1);
    }
}

TEST(DayHeadways, TripsHeadwaysAtOnceSameAsIntervalTime)
{
    testing_support::TempDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RouteDayPtr day = RandomDay(seed, dir);
        ASSERT_TRUE(day) << qdb_error_message;
        ExpectSameTripHeadways(day.get(), QDB_MODULE, 0, MODULES - 1);
        ExpectSameTripHeadways(day.get(), QDB_MODULE, 1, MODULES - 2);
        ExpectSameTripHeadways(day.get(), QDB_MODULE, 2, 2);
        const int objects = qdb_noh(day.get(), QDB_MODULE | QDB_BEACON);
        ExpectSameTripHeadways(day.get(), QDB_MODULE | QDB_BEACON, 0, objects - 1);
    }
}

// A day's sums of every trip through the range (RegDayTab::SumDay) give
// exactly each trip's value from its own headways, under every type.
// Returns how many trips have a value under the first type.
int ExpectDaySumsGiveTripValues(Qdb_handle day, int kinds, int first, int last)
{
    using RegDayTab::RegularityType;
    int valued = 0;
    for (const RegularityType type : {RegularityType::AbsoluteIrregularity, RegularityType::SignedIrregularity,
                                      RegularityType::ExpectedWaitingTime}) {
        SCOPED_TRACE("objects " + std::to_string(first) + ".." + std::to_string(last) + " type " +
                     std::to_string(static_cast<int>(type)));
        DayHeadways headways;
        headways.BeginRun();
        headways.Day(day, kinds, first, last);
        std::vector<RegDayTab::TripValueSums> sums;
        RegDayTab::SumDay(headways, type, sums);
        EXPECT_EQ(sums.size(), static_cast<std::size_t>(headways.Through()));
        std::vector<StopHeadway> own;
        for (int trip = 0; trip < qdb_nth(day); ++trip) {
            const int at = headways.IndexOf(trip);
            if (at < 0 || at >= static_cast<int>(sums.size()))
                continue;
            headways.TripHeadways(trip, own);
            const std::optional<double> expected = RegDayTab::TripValue(own, type);
            EXPECT_EQ(sums[static_cast<std::size_t>(at)].Value(type), expected) << "trip " << trip;
            if (type == RegularityType::AbsoluteIrregularity && expected)
                ++valued;
        }
    }
    return valued;
}

// Over ranges of one to seven objects (a day's sums take several stops at
// a time, and the rest one by one).
TEST(DayHeadways, DaySumsGiveEachTripsValue)
{
    testing_support::TempDir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RouteDayPtr day = RandomDay(seed, dir);
        ASSERT_TRUE(day) << qdb_error_message;
        const int objects = qdb_noh(day.get(), QDB_MODULE | QDB_BEACON);
        EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE, 0, MODULES - 1), 10);
        EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE, 1, 1), 10);
        EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE, 1, MODULES - 2), 10);
        EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE | QDB_BEACON, 0, objects - 1), 10);
        EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE | QDB_BEACON, 1, objects - 1), 10);
    }
}

// Pairs of trips scheduled at one moment at some stops (a scheduled headway
// of 0 gives no irregularity there), one at all of them (no value at all).
TEST(DayHeadways, DaySumsLeaveOutStopsScheduledAtOneMoment)
{
    testing_support::TempDir dir;
    builder::BaseFileDescription d;
    d.modules = Stops(APART);
    for (int t = 0; t < 8; ++t) {
        builder::TripDescription trip;
        trip.trip_id = t;
        trip.flags = {true, false, false, false};
        trip.first_stop = 0;
        trip.last_stop = MODULES - 1;
        trip.stops.resize(MODULES);
        const int departure = 6 * 3600 + t / 2 * 600;
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            // The second of a pair at its partner's moment at stops 0 and 3
            // (trip 7 at all of them), two minutes later elsewhere.
            const bool shared = t % 2 == 0 || t == 7 || m == 0 || m == 3;
            const int at = departure + 400 * m + (shared ? 0 : 120);
            stop.mat = at - 30;
            stop.mlt = at;
            stop.maa = at - 30 + 20 * t;
            stop.mla = at + 20 * t;
        }
        d.trips.push_back(trip);
    }
    const std::string file = (dir / "moment.qdb").string();
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    RouteDayPtr day(qdb_load(file.c_str()));
    ASSERT_TRUE(day) << qdb_error_message;
    EXPECT_GT(ExpectDaySumsGiveTripValues(day.get(), QDB_MODULE, 0, MODULES - 1), 3);
    DayHeadways headways;
    headways.BeginRun();
    headways.Day(day.get(), QDB_MODULE, 0, MODULES - 1);
    std::vector<RegDayTab::TripValueSums> sums;
    RegDayTab::SumDay(headways, RegDayTab::RegularityType::AbsoluteIrregularity, sums);
    ASSERT_GE(headways.IndexOf(7), 0);
    EXPECT_FALSE(sums[static_cast<std::size_t>(headways.IndexOf(7))].Value(RegDayTab::RegularityType::AbsoluteIrregularity));
}

// Vehicles in their order, all times known, the trips apart by gaps around
// the search's bound: the trip before is taken exactly up to it.
TEST(DayHeadways, SameAsIntervalTimeAtTheSearchsBound)
{
    testing_support::TempDir dir;
    builder::BaseFileDescription d;
    d.modules = Stops(APART);
    int departure = 4 * 3600;
    const int gaps[] = {0, 600, MAX_HEADWAY_SEARCH, MAX_HEADWAY_SEARCH + 1, MAX_HEADWAY_SEARCH - 1, 300,
                        MAX_HEADWAY_SEARCH};
    for (int t = 0; t < static_cast<int>(std::size(gaps)); ++t) {
        departure += gaps[t];
        builder::TripDescription trip;
        trip.trip_id = t;
        trip.flags = {true, false, false, false};
        trip.first_stop = 0;
        trip.last_stop = MODULES - 1;
        trip.stops.resize(MODULES);
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            const int at = departure + 400 * m;
            stop.mat = at - 30;
            stop.mlt = at;
            stop.maa = at - 30 + 60;
            stop.mla = at + 60;
        }
        d.trips.push_back(trip);
    }
    const std::string file = (dir / "bound.qdb").string();
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    RouteDayPtr day(qdb_load(file.c_str()));
    ASSERT_TRUE(day) << qdb_error_message;
    ExpectSameHeadways(day.get(), QDB_MODULE, 0, MODULES - 1);
    ExpectSameTripHeadways(day.get(), QDB_MODULE, 0, MODULES - 1);
    // What is at stake: a headway of the bound itself, and none beyond it.
    DayHeadways headways;
    headways.BeginRun();
    headways.Day(day.get(), QDB_MODULE, 0, MODULES - 1);
    EXPECT_EQ(headways.Headway(2, 1, false, nullptr, nullptr), MAX_HEADWAY_SEARCH);
    EXPECT_EQ(headways.Headway(3, 1, false, nullptr, nullptr), -1);
}

// Where two stops share a distance, a trip's first and last object are
// those of the later stop there (the accessors search the objects from the
// end by position): a range beginning at the earlier one is not run through
// by a trip that starts at either, and one that ends at the earlier stop of
// the other pair runs through a range ending at the later.
TEST(DayHeadways, SameAsIntervalTimeWhereStopsShareADistance)
{
    testing_support::TempDir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RouteDayPtr day = RandomDay(seed, dir, SHARING);
        ASSERT_TRUE(day) << qdb_error_message;
        for (const auto &[first, last] : std::vector<std::pair<int, int>>{{0, 4}, {1, 3}, {2, 3}, {1, 2}, {2, 4}}) {
            SCOPED_TRACE("objects " + std::to_string(first) + ".." + std::to_string(last));
            ExpectSameHeadways(day.get(), QDB_MODULE, first, last);
            ExpectSameTripHeadways(day.get(), QDB_MODULE, first, last);
        }
        const int objects = qdb_noh(day.get(), QDB_MODULE | QDB_BEACON);
        ExpectSameHeadways(day.get(), QDB_MODULE | QDB_BEACON, 0, objects - 1);
        ExpectSameHeadways(day.get(), QDB_MODULE | QDB_BEACON, 1, objects - 2);
    }
}

// TripEnds against qdb_trip_nol and qdb_trip_noh for every trip of day
// under kinds, the trips taken in the given order.
void ExpectSameEnds(Qdb_handle day, int kinds, const std::vector<int> &order)
{
    TripEnds ends;
    ends.BeginDay();
    for (int trip : order) {
        SCOPED_TRACE("trip " + std::to_string(trip) + " kinds " + std::to_string(kinds));
        qdb_stop_span stops;
        ASSERT_EQ(qdb_trip_stops(day, trip, &stops), 0) << qdb_error_message;
        int first = -99, last = -99;
        ends.Of(day, trip, kinds, &stops, &first, &last);
        EXPECT_EQ(first, qdb_trip_nol(day, trip, kinds));
        EXPECT_EQ(last, qdb_trip_noh(day, trip, kinds));
        // Without the trip's records the accessors answer.
        ends.Of(day, trip, kinds, nullptr, &first, &last);
        EXPECT_EQ(first, qdb_trip_nol(day, trip, kinds));
        EXPECT_EQ(last, qdb_trip_noh(day, trip, kinds));
    }
}

TEST(TripEnds, SameAsTheAccessorsWhereStopsShareADistance)
{
    testing_support::TempDir dir;
    RouteDayPtr day = RandomDay(5, dir, SHARING);
    ASSERT_TRUE(day) << qdb_error_message;
    // The fixture holds what is at stake: trips from stop 1 and until stop
    // 3, whose first (last) object is that of stop 2 (4) at the same distance.
    bool fromOne = false, untilThree = false;
    for (int trip = 0; trip < qdb_nth(day.get()); ++trip) {
        if (qdb_trip_nml(day.get(), trip) == 1) {
            fromOne = true;
            EXPECT_EQ(qdb_trip_nol(day.get(), trip, QDB_MODULE), 2);
        }
        if (qdb_trip_nmh(day.get(), trip) == 3) {
            untilThree = true;
            EXPECT_EQ(qdb_trip_noh(day.get(), trip, QDB_MODULE), 4);
        }
    }
    ASSERT_TRUE(fromOne && untilThree);
    std::vector<int> forward, backward;
    for (int trip = 0; trip < qdb_nth(day.get()); ++trip)
        forward.push_back(trip);
    backward.assign(forward.rbegin(), forward.rend());
    // Beacons alone: a trip without a beacon on its stretch has none (an error).
    for (int kinds : {QDB_MODULE, QDB_BEACON, QDB_MODULE | QDB_BEACON}) {
        ExpectSameEnds(day.get(), kinds, forward);
        ExpectSameEnds(day.get(), kinds, backward);
    }
}

class DayHeadwaysSample : public sampletest::SampleRouteTest<31> {};

TEST_F(DayHeadwaysSample, TripEndsSameAsTheAccessorsOnEveryGeneratedDay)
{
    int days = 0;
    for (const truth::Record &r : *records) {
        if (truth::Str(r, "type") != "day")
            continue;
        const std::vector<std::int32_t> dates{static_cast<std::int32_t>(truth::Int(r, "date"))};
        RouteDayPtr day{OpenRouteDay(Input(dates, false, false).route, dates.front())};
        ASSERT_TRUE(day) << qdb_error_message;
        SCOPED_TRACE("date " + std::to_string(dates.front()));
        std::vector<int> order;
        for (int trip = 0; trip < qdb_nth(day.get()); ++trip)
            order.push_back(trip);
        for (int kinds : {QDB_MODULE, QDB_MODULE | QDB_BEACON})
            ExpectSameEnds(day.get(), kinds, order);
        ++days;
    }
    EXPECT_GE(days, 14);
}

TEST_F(DayHeadwaysSample, SameAsIntervalTimeOnGeneratedDays)
{
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 2u);
    const CollectInput input = Input(dates, false, false);
    for (std::size_t i = 0; i < 2; ++i) {
        RouteDayPtr day{OpenRouteDay(input.route, dates[i])};
        ASSERT_TRUE(day) << qdb_error_message;
        ExpectSameHeadways(day.get(), QDB_MODULE, input.firstStop, input.lastStop);
        ExpectSameHeadways(day.get(), QDB_MODULE, 2, input.lastStop - 2);
    }
}

// A day read once serves its trips until another day, range or kinds comes.
TEST(DayHeadways, RereadsForAnotherDayOrRange)
{
    testing_support::TempDir dir;
    RouteDayPtr one = RandomDay(11, dir);
    RouteDayPtr two = RandomDay(12, dir);
    ASSERT_TRUE(one && two) << qdb_error_message;
    DayHeadways headways;
    headways.BeginRun();
    for (Qdb_handle day : {one.get(), two.get(), one.get()})
        for (int first : {0, 1}) {
            headways.Day(day, QDB_MODULE, first, MODULES - 1);
            for (int trip = 0; trip < qdb_nth(day); ++trip)
                EXPECT_EQ(headways.Headway(trip, MODULES - 1, true, nullptr, nullptr),
                          IntervalTime(day, trip, QDB_MODULE, MODULES - 1, first, MODULES - 1, nullptr, nullptr, true,
                                       false));
        }
}

} // namespace
