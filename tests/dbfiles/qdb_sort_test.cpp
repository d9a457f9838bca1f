// Extrapolated timetable times and the order of the trips: the duration
// lookup, the speed check, extrapolation over modules a trip does not run,
// missing times, and sorting a busy day (a permutation in order of the
// extrapolated departure, own times untouched, the same values in any order).
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"
#include "support/BusyDay.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using qdbtest::QdbPtr;
using testing_support::TempDir;

// ---- Days made in memory ---------------------------------------------------------

// A route of nmh modules 1000 m apart and nth trips without times.
QdbPtr Route(int nmh, int nth)
{
    QdbPtr d(qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, nth, nmh, 0));
    if (!d)
        return d;
    for (int m = 0; m < nmh; ++m)
        qdb_define_module(d.get(), m, 100 + m, ("Stop " + std::to_string(m)).c_str(), "S", 1000 * m);
    return d;
}

// Gives file trip t the modules first .. last and, by module of the route,
// its MAT and MLT (entries outside first .. last are ignored).
void SetTrip(day *d, int t, int first, int last, const std::vector<int> &mat, const std::vector<int> &mlt)
{
    qdb_trip &trip = d->dy_trips[static_cast<size_t>(t)];
    trip.first_stop = static_cast<int16_t>(first);
    trip.last_stop = static_cast<int16_t>(last);
    for (int m = first; m <= last; ++m) {
        trip.stops[static_cast<size_t>(m)].MAT = mat[static_cast<size_t>(m)];
        trip.stops[static_cast<size_t>(m)].MLT = mlt[static_cast<size_t>(m)];
    }
}

// A trip over the whole route: leaves module 0 after a dwell, then runs and
// dwells the same everywhere.
void SetFullTrip(day *d, int t, int start, int run, int dwell)
{
    std::vector<int> mat, mlt;
    int time = start;
    for (int m = 0; m < d->dy_nmh; ++m) {
        if (m > 0)
            time += run;
        mat.push_back(time);
        time += dwell;
        mlt.push_back(time);
    }
    SetTrip(d, t, 0, d->dy_nmh - 1, mat, mlt);
}

std::vector<qdb_times> Extrapolated(day *d, int t)
{
    std::vector<qdb_times> pairs;
    for (int m = 0; m < d->dy_nmh; ++m) {
        const qdb_times *pair = qdb_get_extrapolated_times(d, t, m);
        pairs.push_back(pair ? *pair : qdb_times{-99, -99});
    }
    return pairs;
}

std::string Show(const std::vector<qdb_times> &pairs)
{
    std::string text;
    for (const qdb_times &p : pairs)
        text += "(" + std::to_string(p.MAT) + "," + std::to_string(p.MLT) + ") ";
    return text;
}

// ---- Looking up a duration -------------------------------------------------------

struct LookupCase {
    const char *name;
    std::vector<qdb_duration> block; // sorted by gr_when
    int32_t time;
    int direction;
    bool found;
    int32_t duration;
};

// Forward keys (the departure that starts a span) are 950, 1970 and 2960,
// backward keys (the arrival that ends it) 1050, 2030 and 3040.
const std::vector<qdb_duration> kBlock = {{-1, 0}, {1000, 100}, {2000, 60}, {3000, 80}};

const LookupCase kLookupCases[] = {
    {"forward at a key: that span", kBlock, 1970, +1, true, 60},
    {"backward at a key: that span", kBlock, 2030, -1, true, 60},
    {"between two keys: the mean", kBlock, 2500, +1, true, 70},
    {"after the last key: the last span", kBlock, 5000, +1, true, 80},
    {"before every key, some without data: the earliest span", kBlock, 100, +1, true, 100},
    {"before every key, all with data: the earliest span", {{1000, 100}, {2000, 60}}, 10, +1, true, 100},
    {"the mean is truncated", {{1000, 61}, {2000, 80}}, 1500, +1, true, 70},
    {"the key halves the span toward zero", {{1000, -7}}, 1003, +1, true, -7},
    {"no entry with data", {{-1, 0}, {-1, 0}}, 1000, +1, false, 0},
    {"no entries", {}, 1000, +1, false, 0},
};

TEST(QdbDurations, LookupFindsTheSpanRunningThen)
{
    for (const LookupCase &c : kLookupCases) {
        SCOPED_TRACE(c.name);
        int32_t duration = 0;
        bool found =
            qdb_lookup_duration(c.block.data(), static_cast<int>(c.block.size()), c.time, c.direction, &duration);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(duration, c.duration);
        }
    }
}

// ---- The speed and module checks ---------------------------------------------------

struct SortCallCase {
    const char *name;
    int module;
    double speed;
    int result;
    const char *message; // "" on success
    double stored_speed; // after the call, from 2.0
};

const SortCallCase kSortCalls[] = {
    {"file order with speed 0: no check, speed kept", -1, 0.0, 0, "", 2.0},
    {"file order with a new speed", -1, 3.5, 0, "", 3.5},
    {"file order with a NaN speed", -1, std::nan(""), 0, "", 2.0},
    {"module 3 with speed 0", 3, 0.0, 33, "qdb_sort_trips: bad Default_speed (0.000000)", 2.0},
    {"module 3 with a negative speed", 3, -4.0, 33, "qdb_sort_trips: bad Default_speed (-4.000000)", 2.0},
    {"module 3 with a NaN speed", 3, std::nan(""), 33, "qdb_sort_trips: bad Default_speed", 2.0},
    {"module 3 with a good speed", 3, 8.0, 0, "", 8.0},
    {"module below -1", -2, 1.0, 33, "qdb_sort_trips: bad Module (-2)", 2.0},
    {"module past the route", 9, 1.0, 33, "qdb_sort_trips: bad Module (9)", 2.0},
};

TEST(QdbSort, ChecksModuleAndSpeedAndStoresOnlyAGoodSpeed)
{
    for (const SortCallCase &c : kSortCalls) {
        SCOPED_TRACE(c.name);
        QdbPtr d = Route(9, 3);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        for (int t = 0; t < 3; ++t)
            SetFullTrip(d.get(), t, 30000 - 600 * t, 120, 30);
        ASSERT_EQ(qdb_sort_trips(d.get(), 0, 2.0), 0) << qdb_error_message;
        std::vector<int32_t> order_before = d->dy_trip_sort;

        qdb_error_message[0] = '\0';
        EXPECT_EQ(qdb_sort_trips(d.get(), c.module, c.speed), c.result);
        EXPECT_EQ(d->dy_default_speed, c.stored_speed);
        if (c.result != 0) {
            EXPECT_EQ(std::string(qdb_error_message).rfind(c.message, 0), 0u) << qdb_error_message;
            EXPECT_EQ(qdb_error_number, 33);
            // A refused sort leaves the day as it was.
            EXPECT_EQ(d->dy_trip_sort, order_before);
            EXPECT_EQ(d->dy_sort_module, 0);
        } else {
            EXPECT_EQ(d->dy_sort_module, c.module);
        }
    }
}

TEST(QdbSort, FileOrderOnADayWithoutTripsNeedsNoSpeed)
{
    QdbPtr virtual_route(qdb_new(nullptr, "Q", "12", "3", -1, -1, 4, 0));
    ASSERT_NE(virtual_route, nullptr);
    EXPECT_EQ(qdb_sort_trips(virtual_route.get(), 2, 0.0), 0);
    EXPECT_EQ(virtual_route->dy_sort_module, 2);
    EXPECT_EQ(virtual_route->dy_default_speed, 1.0);
    EXPECT_EQ(qdb_sort_trips(nullptr, -1, 1.0), QDB_ERROR_BAD_HANDLE);
    EXPECT_STREQ(qdb_error_message, "qdb_sort_trips: invalid Qdb_handle: (nil)");
}

// ---- Extrapolation -------------------------------------------------------------------

// Trips A (07:00, runs 120 s, dwells 30 s), B (08:00, 180 s, 20 s) and D
// (10:00, 100 s, 10 s) run all 9 modules; C runs modules 2 .. 5 between B
// and D. C's times before module 2 and after module 5 take the mean of B's
// and D's durations (runs 140 s, dwells 15 s).
class ShortTrip : public testing::Test {
protected:
    void SetUp() override
    {
        day_ = Route(9, 4);
        ASSERT_NE(day_, nullptr) << qdb_error_message;
        // In the file: D, C, A, B.
        SetFullTrip(day_.get(), 0, 36000, 100, 10);
        SetTrip(day_.get(), 1, 2, 5, {-1, -1, 32400, 32640, 32880, 33120, -1, -1, -1},
                {-1, -1, 32440, 32680, 32920, 33160, -1, -1, -1});
        SetFullTrip(day_.get(), 2, 25200, 120, 30);
        SetFullTrip(day_.get(), 3, 28800, 180, 20);
        // Codes in order of departure: A 1, B 2, C 3, D 4.
        const int codes[4] = {4, 3, 1, 2};
        for (int t = 0; t < 4; ++t)
            day_->dy_trips[static_cast<size_t>(t)].trip_id = codes[t];
    }
    QdbPtr day_;
};

const std::vector<qdb_times> kShortTripTimes = {
    {32090, 32105}, {32245, 32260}, {32400, 32440}, {32640, 32680}, {32880, 32920},
    {33120, 33160}, {33300, 33315}, {33455, 33470}, {33610, 33625},
};

TEST_F(ShortTrip, TimesOutsideTheTripComeFromTheTripsAroundIt)
{
    ASSERT_EQ(qdb_extrapolate_times(day_.get(), 1.0), 0) << qdb_error_message;
    EXPECT_EQ(Show(Extrapolated(day_.get(), 1)), Show(kShortTripTimes));
    for (int m = 0; m < 9; ++m)
        EXPECT_EQ(qdb_stop_mate(day_.get(), 1, m), kShortTripTimes[static_cast<size_t>(m)].MAT) << "module " << m;
    // A whole trip keeps its own times everywhere.
    EXPECT_EQ(Extrapolated(day_.get(), 2)[8].MLT, 25200 + 9 * 30 + 8 * 120);
}

TEST_F(ShortTrip, SortingAtAModuleOrdersByTheExtrapolatedDeparture)
{
    ASSERT_EQ(qdb_sort_trips(day_.get(), 0, 1.0), 0) << qdb_error_message;
    EXPECT_EQ(day_->dy_trip_sort, (std::vector<int32_t>{2, 3, 1, 0})); // A, B, C, D
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(qdb_trip_company_code(day_.get(), t), t + 1) << "sorted trip " << t;
    EXPECT_EQ(qdb_trip_nml(day_.get(), 2), 2);
    // The extrapolated times moved with their trips.
    EXPECT_EQ(Show(Extrapolated(day_.get(), 2)), Show(kShortTripTimes));
    EXPECT_EQ(qdb_stop_mate(day_.get(), 2, 0), 32090);
    EXPECT_EQ(qdb_stop_mlt(day_.get(), 2, 2), 32440);

    ASSERT_EQ(qdb_sort_trips(day_.get(), -1, 1.0), 0);
    EXPECT_EQ(day_->dy_trip_sort, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(day_->dy_extrapolated.empty());
    EXPECT_EQ(qdb_stop_mate(day_.get(), 1, 8), 33610);
}

// C's arrival at its own first module is missing: the dwell of the trips
// around it there (B 20 s, D 10 s: 15 s) comes before its departure.
TEST_F(ShortTrip, MissingArrivalAtTheFirstModuleTakesTheDwellOfOthers)
{
    day_->dy_trips[1].stops[2].MAT = -1;
    ASSERT_EQ(qdb_extrapolate_times(day_.get(), 1.0), 0) << qdb_error_message;
    std::vector<qdb_times> times = Extrapolated(day_.get(), 1);
    EXPECT_EQ(Show({times[1], times[2], times[3]}), Show({{32270, 32285}, {32425, 32440}, {32640, 32680}}));
}

TEST_F(ShortTrip, StopMateChecksTripAndModule)
{
    const struct {
        int trip, module, result;
        const char *message;
    } cases[] = {
        {0, -1, -33, "qdb_stop_mate: bad Module_number (-1), range is [0..8]"},
        {0, 9, -33, "qdb_stop_mate: bad Module_number (9), range is [0..8]"},
        {4, 0, -33, "qdb_get_trip: bad Trip_number (4), range is [0..3]"},
        {-1, 0, -33, "qdb_get_trip: bad Trip_number (-1), range is [0..3]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(qdb_stop_mate(day_.get(), c.trip, c.module), c.result);
        EXPECT_STREQ(qdb_error_message, c.message);
        EXPECT_EQ(qdb_error_number, 33);
    }
    EXPECT_EQ(qdb_stop_mate(nullptr, 0, 0), -6);
}

struct GapCase {
    const char *name;
    int nmh, first, last;
    std::vector<int> mat, mlt; // by module of the route
    double speed;
    std::vector<qdb_times> expected;
};

// One trip alone on its route: no other trip gives durations, so runs take
// the distance (1000 m) at the speed and dwells are 0.
const GapCase kGapCases[] = {
    {"the first departure missing comes from the next arrival and the distance",
     5, 2, 3, {-1, -1, 30000, 30300, -1}, {-1, -1, -1, 30330, -1}, 8.0,
     {{29750, 29750}, {29875, 29875}, {30000, 30175}, {30300, 30330}, {30455, 30455}}},
    {"a time from the distance is truncated as a whole",
     4, 2, 2, {-1, -1, 30000, -1}, {-1, -1, 30020, -1}, 3.0,
     {{29332, 29332}, {29666, 29666}, {30000, 30020}, {30353, 30353}}},
    {"no next arrival: the times before stay missing",
     5, 2, 4, {-1, -1, -1, -1, 30600}, {-1, -1, -1, 30500, 30630}, 10.0,
     {{-1, -1}, {-1, -1}, {-1, -1}, {-1, 30500}, {30600, 30630}}},
    {"no previous departure: the times after stay missing",
     5, 0, 2, {30000, -1, 30200}, {30020, 30120, -1}, 10.0,
     {{30000, 30020}, {-1, 30120}, {30200, 30200}, {30300, 30300}, {30400, 30400}}},
    {"a trip at the route's last module alone",
     4, 3, 3, {-1, -1, -1, 30000}, {-1, -1, -1, 30010}, 10.0,
     {{29700, 29700}, {29800, 29800}, {29900, 29900}, {30000, 30010}}},
    {"a trip at module 0 alone",
     4, 0, 0, {30000, -1, -1, -1}, {30010, -1, -1, -1}, 10.0,
     {{30000, 30010}, {30110, 30110}, {30210, 30210}, {30310, 30310}}},
    {"gaps inside the trip stay",
     5, 0, 4, {30000, 30200, -1, 30600, 30800}, {30020, -1, 30420, 30620, 30820}, 10.0,
     {{30000, 30020}, {30200, -1}, {-1, 30420}, {30600, 30620}, {30800, 30820}}},
};

TEST(QdbExtrapolation, MissingTimesAndRoutesWithoutOtherTrips)
{
    for (const GapCase &c : kGapCases) {
        SCOPED_TRACE(c.name);
        QdbPtr d = Route(c.nmh, 1);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        SetTrip(d.get(), 0, c.first, c.last, c.mat, c.mlt);
        ASSERT_EQ(qdb_extrapolate_times(d.get(), c.speed), 0) << qdb_error_message;
        EXPECT_EQ(Show(Extrapolated(d.get(), 0)), Show(c.expected));
    }
}

TEST(QdbExtrapolation, StopMateExtrapolatesWithTheStoredSpeed)
{
    QdbPtr d = Route(3, 1);
    ASSERT_NE(d, nullptr);
    SetTrip(d.get(), 0, 2, 2, {-1, -1, 30000}, {-1, -1, 30000});
    ASSERT_EQ(qdb_sort_trips(d.get(), -1, 4.0), 0);
    EXPECT_EQ(qdb_stop_mate(d.get(), 0, 0), 29500);
    ASSERT_EQ(qdb_sort_trips(d.get(), -1, 10.0), 0);
    EXPECT_EQ(qdb_stop_mate(d.get(), 0, 0), 29800);
}

// ---- Caches -----------------------------------------------------------------------------

TEST_F(ShortTrip, EverySortAndFlagChangeDropsTheCaches)
{
    day_->dy_trips[2].flags[QDB_VEHICLE_COUNTED_PASSENGERS] = 1;
    for (int m = 0; m < 9; ++m) {
        day_->dy_trips[2].stops[static_cast<size_t>(m)].NPBA = static_cast<int16_t>(m < 8 ? 2 : 0);
        day_->dy_trips[2].stops[static_cast<size_t>(m)].NPAA = static_cast<int16_t>(m > 0 ? 2 : 0);
    }
    ASSERT_NE(qdb_get_adjusted_passengers_info(day_.get(), 2, 0), nullptr) << qdb_error_message;
    ASSERT_GE(qdb_stop_mate(day_.get(), 2, 0), 0);
    EXPECT_EQ(day_->dy_adjusted_trip, 2);
    EXPECT_FALSE(day_->dy_extrapolated.empty());

    // Sorted trip 2 is now C, which counted nobody.
    ASSERT_EQ(qdb_sort_trips(day_.get(), 0, 1.0), 0);
    EXPECT_EQ(day_->dy_adjusted_trip, -1);
    EXPECT_EQ(qdb_stop_npba(day_.get(), 2, 2, 1), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_adjusted_passengers_info: no passengers counted on trip 2");
    EXPECT_EQ(qdb_stop_npba(day_.get(), 0, 0, 1), 2); // A

    ASSERT_EQ(qdb_set_trip_flag(day_.get(), 1, QDB_DONT_USE_TIMES, 1), 0);
    EXPECT_TRUE(day_->dy_extrapolated.empty());
    EXPECT_EQ(day_->dy_adjusted_trip, -1);
    EXPECT_EQ(qdb_stop_mate(day_.get(), 2, 0), 32090);
    ASSERT_EQ(qdb_set_trip_flag(day_.get(), 0, QDB_VEHICLE_COUNTED_PASSENGERS, 0), 0);
    EXPECT_EQ(qdb_stop_npba(day_.get(), 0, 0, 1), -33);
}

// ---- A busy day ---------------------------------------------------------------------

struct OwnTimes {
    std::vector<int> mat, mlt, maa, mla;
    int first = 0, last = 0;
};

// Every trip's own times through the accessors, by trip code.
std::map<int, OwnTimes> OwnTimesByCode(Qdb_handle d)
{
    std::map<int, OwnTimes> times;
    for (int t = 0; t < qdb_nth(d); ++t) {
        OwnTimes &own = times[qdb_trip_company_code(d, t)];
        own.first = qdb_trip_nml(d, t);
        own.last = qdb_trip_nmh(d, t);
        for (int m = own.first; m <= own.last; ++m) {
            own.mat.push_back(qdb_stop_mat(d, t, m));
            own.mlt.push_back(qdb_stop_mlt(d, t, m));
            own.maa.push_back(qdb_stop_maa(d, t, m));
            own.mla.push_back(qdb_stop_mla(d, t, m));
        }
    }
    return times;
}

class BusyDay : public testing::Test {
protected:
    void SetUp() override
    {
        description_ = testing_support::BusyDay();
        day_.reset(qdb_load(qdbtest::WriteDay(description_, dir_.path()).c_str()));
        ASSERT_NE(day_, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_nth(day_.get()), 300);
        ASSERT_EQ(qdb_nmh(day_.get()), 30);
    }
    TempDir dir_;
    builder::BaseFileDescription description_;
    QdbPtr day_;
};

// What sorting keeps, by trip code: every trip's own times and its times
// extrapolated in file order.
struct BeforeSorting {
    std::map<int, OwnTimes> own;
    std::map<int, std::vector<qdb_times>> extrapolated;
};

BeforeSorting Record(day *d, double speed)
{
    BeforeSorting before;
    EXPECT_EQ(qdb_sort_trips(d, -1, speed), 0);
    before.own = OwnTimesByCode(d);
    EXPECT_EQ(before.own.size(), static_cast<size_t>(qdb_nth(d))) << "trip codes are not unique";
    for (int t = 0; t < qdb_nth(d); ++t)
        before.extrapolated[qdb_trip_company_code(d, t)] = Extrapolated(d, t);
    return before;
}

struct SortFigures {
    int ties = 0;    // trips leaving together with the trip before
    int missing = 0; // trips without a departure at the module
};

// Sorts at module and checks that the order is a permutation of the trips in
// order of their extrapolated departure there, trips leaving together in file
// order, and that every trip has the times it had.
SortFigures ExpectSortedAt(day *d, int module, double speed, const BeforeSorting &before)
{
    SCOPED_TRACE("sorted at module " + std::to_string(module));
    SortFigures figures;
    EXPECT_EQ(qdb_sort_trips(d, module, speed), 0) << qdb_error_message;
    int nth = qdb_nth(d);
    std::vector<int32_t> order = d->dy_trip_sort;
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> all(static_cast<size_t>(nth));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);
    EXPECT_NE(order, all);
    for (int t = 0; t < nth; ++t) {
        int32_t current = qdb_get_extrapolated_times(d, t, module)->MLT;
        figures.missing += current == -1;
        if (t == 0)
            continue;
        int32_t previous = qdb_get_extrapolated_times(d, t - 1, module)->MLT;
        EXPECT_LE(previous, current) << "trip " << t;
        if (previous == current) {
            EXPECT_LT(order[static_cast<size_t>(t) - 1], order[static_cast<size_t>(t)]) << "trip " << t;
            ++figures.ties;
        }
    }
    for (int t = 0; t < nth; ++t) {
        int code = qdb_trip_company_code(d, t);
        const OwnTimes &own = before.own.at(code);
        EXPECT_EQ(qdb_trip_nml(d, t), own.first);
        for (int m = own.first; m <= own.last; ++m) {
            size_t i = static_cast<size_t>(m - own.first);
            EXPECT_EQ(qdb_stop_mat(d, t, m), own.mat[i]);
            EXPECT_EQ(qdb_stop_mlt(d, t, m), own.mlt[i]);
            EXPECT_EQ(qdb_stop_maa(d, t, m), own.maa[i]);
            EXPECT_EQ(qdb_stop_mla(d, t, m), own.mla[i]);
            // Where the trip has its own times, they are the extrapolated ones.
            const qdb_times *pair = qdb_get_extrapolated_times(d, t, m);
            if (own.mat[i] != -1) {
                EXPECT_EQ(pair->MAT, own.mat[i]) << "trip " << t << " module " << m;
            }
            if (own.mlt[i] != -1) {
                EXPECT_EQ(pair->MLT, own.mlt[i]) << "trip " << t << " module " << m;
            }
        }
        // Extrapolated in any order, a trip's times are the same.
        EXPECT_EQ(Show(Extrapolated(d, t)), Show(before.extrapolated.at(code))) << "trip " << t;
    }
    return figures;
}

// Beyond a trip's ends a time is missing only where the one toward the trip
// is; arrivals follow departures and departures arrivals.
void ExpectTimesBeyondTheEnds(day *d)
{
    for (int t = 0; t < qdb_nth(d); ++t) {
        int first = qdb_trip_nml(d, t);
        int last = qdb_trip_nmh(d, t);
        std::vector<qdb_times> pairs = Extrapolated(d, t);
        for (int m = 0; m < qdb_nmh(d); ++m) {
            SCOPED_TRACE("trip " + std::to_string(t) + " module " + std::to_string(m));
            const qdb_times &pair = pairs[static_cast<size_t>(m)];
            if (m < first && pairs[static_cast<size_t>(m) + 1].MAT != -1) {
                EXPECT_NE(pair.MLT, -1);
            }
            if (m > last && pairs[static_cast<size_t>(m) - 1].MLT != -1) {
                EXPECT_NE(pair.MAT, -1);
            }
            if (pair.MAT != -1 && pair.MLT != -1) {
                EXPECT_GE(pair.MLT, pair.MAT);
            }
            if (m > 0 && pair.MAT != -1 && pairs[static_cast<size_t>(m) - 1].MLT != -1) {
                EXPECT_GE(pair.MAT, pairs[static_cast<size_t>(m) - 1].MLT);
            }
        }
    }
}

TEST_F(BusyDay, SortingIsAPermutationInOrderOfTheExtrapolatedDeparture)
{
    day *d = day_.get();
    BeforeSorting before = Record(d, 6.0);
    for (int module : {0, 1, 14, 29}) {
        SortFigures figures = ExpectSortedAt(d, module, 6.0, before);
        EXPECT_LT(figures.missing, 30) << "module " << module;
        if (module == 0) {
            EXPECT_GE(figures.ties, 3);
        }
    }
    ASSERT_EQ(qdb_sort_trips(d, -1, 6.0), 0);
    for (int t = 0; t < 300; ++t)
        EXPECT_EQ(d->dy_trip_sort[static_cast<size_t>(t)], t);
}

TEST_F(BusyDay, TripsGetTimesBeyondTheirEndsInOrder)
{
    ASSERT_EQ(qdb_sort_trips(day_.get(), 0, 6.0), 0);
    ExpectTimesBeyondTheEnds(day_.get());
}

TEST(QdbSampleDay, SortingEveryLineRouteOfAGeneratedDay)
{
    TempDir dir;
    std::vector<sample::LineRoute> routes = sample::MakeLineRoutes(1, 3);
    ASSERT_EQ(routes.size(), 3u);
    for (const sample::LineRoute &route : routes) {
        SCOPED_TRACE("line route " + route.directory);
        QdbPtr d(qdb_load(qdbtest::WriteDay(sample::MakeDay(route, 20201207, 1), dir.path()).c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_GT(qdb_nth(d.get()), 50);
        BeforeSorting before = Record(d.get(), 6.0);
        int nmh = qdb_nmh(d.get());
        for (int module : {0, nmh / 2, nmh - 1})
            EXPECT_EQ(ExpectSortedAt(d.get(), module, 6.0, before).missing, 0) << "module " << module;
        ExpectTimesBeyondTheEnds(d.get());
    }
}

// ---- The fast paths against the plain computation ----------------------------------

// A small generator of its own, so that the cases are the same everywhere.
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    int Below(int n)
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state_ >> 33) % static_cast<uint64_t>(n));
    }
    int Between(int low, int high) { return low + Below(high - low + 1); }

private:
    uint64_t state_;
};

TEST(QdbDurations, PreparedBlocksAnswerAsTheScanOnRandomBlocks)
{
    Dice dice(7);
    int compared = 0;
    for (int b = 0; b < 3000; ++b) {
        // Small ranges so that equal keys, entries without data, negative and
        // inconsistent durations all occur; now and then times at the int32 ends.
        bool extreme = b % 10 == 9;
        qdb_duration_block block;
        int count = dice.Below(25);
        for (int i = 0; i < count; ++i) {
            if (dice.Below(4) == 0) {
                block.entries.push_back({-1, dice.Below(3) == 0 ? dice.Between(-5, 5) : 0});
            } else if (extreme) {
                block.entries.push_back({dice.Below(2) ? INT32_MAX - dice.Below(40) : INT32_MIN + dice.Below(40),
                                         dice.Below(2) ? INT32_MAX - dice.Below(40) : INT32_MIN + dice.Below(40)});
            } else {
                block.entries.push_back({dice.Between(-6, 300), dice.Between(-60, 120)});
            }
        }
        qdb_prepare_durations(&block);
        ASSERT_TRUE(std::is_sorted(block.entries.begin(), block.entries.end(),
                                   [](const qdb_duration &a, const qdb_duration &c) {
                                       return a.gr_when != c.gr_when ? a.gr_when < c.gr_when
                                                                     : a.gr_duration < c.gr_duration;
                                   }));
        std::vector<int32_t> times = {INT32_MIN, INT32_MIN + 20, -1, 0, INT32_MAX - 20, INT32_MAX};
        for (int32_t t = -70; t <= 370; ++t)
            times.push_back(t);
        for (const qdb_duration &e : block.entries)
            for (int32_t delta : {-1, 0, 1})
                times.push_back(static_cast<int32_t>(std::clamp<int64_t>(
                    static_cast<int64_t>(e.gr_when) + e.gr_duration / 2 + delta, INT32_MIN, INT32_MAX)));
        for (int direction : {+1, -1}) {
            for (int32_t time : times) {
                int32_t fast = -999, plain = -999;
                bool found_fast = qdb_find_duration(block, time, direction, &fast);
                bool found_plain = qdb_lookup_duration(block.entries.data(), count, time, direction, &plain);
                ASSERT_EQ(found_fast, found_plain) << "block " << b << " time " << time << " direction " << direction;
                ASSERT_EQ(fast, plain) << "block " << b << " time " << time << " direction " << direction;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000000);
}

// A day's blocks are mostly in order already, with the entries of trips that
// do not run there among them: whatever the shape, the prepared block holds
// the same entries as a plain sort of them gives.
TEST(QdbDurations, PreparedBlocksHoldTheEntriesAsAPlainSortOrdersThem)
{
    Dice dice(11);
    auto less = [](const qdb_duration &a, const qdb_duration &c) {
        return a.gr_when != c.gr_when ? a.gr_when < c.gr_when : a.gr_duration < c.gr_duration;
    };
    auto pairs = [](const std::vector<qdb_duration> &entries) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const qdb_duration &e : entries)
            out.emplace_back(e.gr_when, e.gr_duration);
        return out;
    };
    for (int b = 0; b < 4000; ++b) {
        int shape = b % 4;
        qdb_duration_block block;
        int count = dice.Below(40);
        int32_t when = dice.Between(-20, 50);
        for (int i = 0; i < count; ++i) {
            int draw = dice.Below(5);
            if (draw == 0) {
                block.entries.push_back({QDB_NO_VALUE, 0}); // a trip that does not run there
            } else if (shape == 3) {
                // Only entries around the one without data: below it, equal middles, above it.
                block.entries.push_back({dice.Between(-3, 0), dice.Between(-4, 4)});
            } else if (shape == 0) {
                block.entries.push_back({dice.Between(-30, 300), dice.Between(-60, 120)});
            } else {
                when += dice.Between(0, 40);
                block.entries.push_back({when, dice.Between(0, 90)});
            }
        }
        // Nearly in order: a few neighbours swapped.
        if (shape == 2 && count > 1)
            for (int k = 0; k < 3; ++k) {
                size_t i = static_cast<size_t>(dice.Below(count - 1));
                std::swap(block.entries[i], block.entries[i + 1]);
            }
        std::vector<qdb_duration> expected = block.entries;
        std::sort(expected.begin(), expected.end(), less);
        qdb_prepare_durations(&block);
        ASSERT_EQ(pairs(block.entries), pairs(expected)) << "block " << b;
    }
}

// Every trip's pairs at every module as the plain computation gives them, in
// the order in force, from the accessors alone: each block of durations built
// whole and scanned from the top, each trip carried over the whole route.
std::vector<std::vector<qdb_times>> PlainExtrapolation(Qdb_handle d, double speed)
{
    int nth = qdb_nth(d);
    int nmh = qdb_nmh(d);
    auto own = [d](int t, int m, bool departure) {
        if (m < qdb_trip_nml(d, t) || m > qdb_trip_nmh(d, t))
            return -1;
        return departure ? qdb_stop_mlt(d, t, m) : qdb_stop_mat(d, t, m);
    };
    auto span = [](int64_t start, int64_t end) {
        if (start == -1 || end == -1)
            return qdb_duration{};
        return qdb_duration{static_cast<int32_t>((start + end) / 2),
                            static_cast<int32_t>(std::clamp<int64_t>(end - start, INT32_MIN, INT32_MAX))};
    };
    std::vector<std::vector<qdb_duration>> run(static_cast<size_t>(nmh)), dwell(static_cast<size_t>(nmh));
    for (int m = 0; m < nmh; ++m) {
        for (int t = 0; t < nth; ++t) {
            run[static_cast<size_t>(m)].push_back(span(m > 0 ? own(t, m - 1, true) : -1, own(t, m, false)));
            dwell[static_cast<size_t>(m)].push_back(span(own(t, m, false), own(t, m, true)));
        }
        for (auto *block : {&run[static_cast<size_t>(m)], &dwell[static_cast<size_t>(m)]})
            std::sort(block->begin(), block->end(), [](const qdb_duration &a, const qdb_duration &b) {
                return a.gr_when != b.gr_when ? a.gr_when < b.gr_when : a.gr_duration < b.gr_duration;
            });
    }
    auto fits = [](int64_t time) { return time >= INT32_MIN && time <= INT32_MAX ? static_cast<int32_t>(time) : -1; };
    auto step = [&](const std::vector<qdb_duration> &block, int32_t time, int direction) {
        int32_t duration = 0;
        if (time == -1 || !qdb_lookup_duration(block.data(), nth, time, direction, &duration))
            return -1;
        return fits(static_cast<int64_t>(time) + static_cast<int64_t>(direction) * duration);
    };
    auto at_speed = [&](int32_t from, int64_t metres) {
        if (from == -1)
            return -1;
        double time = std::trunc(static_cast<double>(from) + static_cast<double>(metres) / speed);
        return time >= INT32_MIN && time <= INT32_MAX ? static_cast<int32_t>(time) : -1;
    };
    auto distance = [d](int m) { return static_cast<int64_t>(qdb_module_distance(d, m)); };

    std::vector<std::vector<qdb_times>> all;
    for (int t = 0; t < nth; ++t) {
        std::vector<qdb_times> p(static_cast<size_t>(nmh));
        int f = qdb_trip_nml(d, t);
        int l = qdb_trip_nmh(d, t);
        for (int m = f; m <= l; ++m)
            p[static_cast<size_t>(m)] = {own(t, m, false), own(t, m, true)};
        for (int m = f; m >= 0; --m) {
            qdb_times &pair = p[static_cast<size_t>(m)];
            int32_t next = m + 1 < nmh ? p[static_cast<size_t>(m) + 1].MAT : -1;
            if (m < f)
                pair.MLT = step(run[static_cast<size_t>(m) + 1], next, -1);
            if (pair.MLT == -1)
                pair.MLT = at_speed(next, -(distance(std::min(m + 1, nmh - 1)) - distance(m)));
            if (m < f || pair.MAT == -1)
                pair.MAT = step(dwell[static_cast<size_t>(m)], pair.MLT, -1);
            if (pair.MAT == -1)
                pair.MAT = pair.MLT;
        }
        for (int m = l; m < nmh; ++m) {
            qdb_times &pair = p[static_cast<size_t>(m)];
            int32_t previous = m > 0 ? p[static_cast<size_t>(m) - 1].MLT : -1;
            if (m > l)
                pair.MAT = step(run[static_cast<size_t>(m)], previous, +1);
            if (pair.MAT == -1)
                pair.MAT = at_speed(previous, distance(m) - distance(std::max(m - 1, 0)));
            if (m > l || pair.MLT == -1)
                pair.MLT = step(dwell[static_cast<size_t>(m)], pair.MAT, +1);
            if (pair.MLT == -1)
                pair.MLT = pair.MAT;
        }
        all.push_back(p);
    }
    return all;
}

// Sorting at each module gives the order of the plain computation's
// departures there (ties in file order), and every trip the plain pairs.
void ExpectSortAsThePlainComputation(day *d, double speed, const std::vector<int> &modules)
{
    ASSERT_EQ(qdb_sort_trips(d, -1, speed), 0) << qdb_error_message;
    std::vector<std::vector<qdb_times>> plain = PlainExtrapolation(d, speed);
    for (int t = 0; t < qdb_nth(d); ++t)
        ASSERT_EQ(Show(Extrapolated(d, t)), Show(plain[static_cast<size_t>(t)])) << "file order, trip " << t;
    for (int module : modules) {
        SCOPED_TRACE("sorted at module " + std::to_string(module));
        ASSERT_EQ(qdb_sort_trips(d, module, speed), 0) << qdb_error_message;
        std::vector<int32_t> expected(plain.size());
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            return plain[static_cast<size_t>(a)][static_cast<size_t>(module)].MLT <
                   plain[static_cast<size_t>(b)][static_cast<size_t>(module)].MLT;
        });
        ASSERT_EQ(d->dy_trip_sort, expected);
        for (int t = 0; t < qdb_nth(d); ++t)
            ASSERT_EQ(Show(Extrapolated(d, t)), Show(plain[static_cast<size_t>(expected[static_cast<size_t>(t)])]))
                << "sorted trip " << t;
    }
    ASSERT_EQ(qdb_sort_trips(d, -1, speed), 0);
}

TEST(QdbSortAsPlain, GeneratedDaysOfEveryLineRoute)
{
    TempDir dir;
    for (const sample::LineRoute &route : sample::MakeLineRoutes(3, 4)) {
        for (int32_t date : {20201207, 20201212, 20201213}) {
            SCOPED_TRACE("line route " + route.directory + " on " + std::to_string(date));
            QdbPtr d(qdb_load(qdbtest::WriteDay(sample::MakeDay(route, date, 3), dir.path()).c_str()));
            ASSERT_NE(d, nullptr) << qdb_error_message;
            int nmh = qdb_nmh(d.get());
            ExpectSortAsThePlainComputation(d.get(), 6.0, {0, 1, nmh / 2, nmh - 1});
        }
    }
}

TEST_F(BusyDay, SortsAsThePlainComputation)
{
    ExpectSortAsThePlainComputation(day_.get(), 6.0, {0, 7, 29});
    ExpectSortAsThePlainComputation(day_.get(), 0.5, {15});
}

// A day of the same timetable as one sorted before takes that day's order
// without working it out again; a day that differs from it in any value the
// order depends on (a time, a trip's stretch, a distance, the speed) is
// sorted by its own values.
TEST(QdbSortAsPlain, ADayLikeOneSortedBeforeSortsByItsOwnValues)
{
    TempDir dir;
    const sample::LineRoute route = sample::MakeLineRoutes(1, 1).front();
    const std::string file = qdbtest::WriteDay(sample::MakeDay(route, 20201207, 3), dir.path());
    QdbPtr first(qdb_load(file.c_str()));
    ASSERT_NE(first, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_sort_trips(first.get(), 0, 6.0), 0) << qdb_error_message;
    QdbPtr same(qdb_load(file.c_str()));
    ASSERT_NE(same, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_sort_trips(same.get(), 0, 6.0), 0) << qdb_error_message;
    EXPECT_EQ(same->dy_trip_sort, first->dy_trip_sort);
    ExpectSortAsThePlainComputation(same.get(), 6.0, {0});

    // Two trips at module 0 only, leaving at 1000 and 2000, and one at
    // module 1 only, at 1550: no trip runs between them, so the last one's
    // departure at module 0 is its time less the distance at the speed
    // (550 at 1 m/s): it sorts first. Records outside a trip's stretch hold
    // times too: 1000 at module 1 for the first trip, 2500 at module 0 for
    // the last one.
    auto make_day = [] {
        QdbPtr d = Route(2, 3);
        SetTrip(d.get(), 0, 0, 1, {1000, 1000}, {1000, 1000});
        d->dy_trips[0].last_stop = 0;
        SetTrip(d.get(), 1, 0, 0, {2000, -1}, {2000, -1});
        SetTrip(d.get(), 2, 0, 1, {2500, 1550}, {2500, 1550});
        d->dy_trips[2].first_stop = 1;
        return d;
    };
    const std::vector<int32_t> unchanged_order = {2, 0, 1};
    struct Change {
        const char *what;
        std::function<void(day *)> apply;
        double speed;
        bool reorders;
    };
    const std::vector<Change> changes = {
        {"nothing", [](day *) {}, 1.0, false},
        {"a departure", [](day *d) { d->dy_trips[0].stops[0].MLT = 3000; }, 1.0, true},
        {"an arrival", [](day *d) { d->dy_trips[2].stops[1].MAT = 2550; }, 1.0, true},
        {"a trip's stretch", [](day *d) { d->dy_trips[2].first_stop = 0; }, 1.0, true},
        {"a trip's stretch moved, its times the same",
         [](day *d) { d->dy_trips[0].first_stop = d->dy_trips[0].last_stop = 1; }, 1.0, true},
        {"a distance", [](day *d) { d->dy_modules[1].distance = 100; }, 1.0, true},
        {"the speed", [](day *) {}, 2.0, true},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        QdbPtr d = make_day();
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(d.get(), 0, 1.0), 0) << qdb_error_message;
        ASSERT_EQ(d->dy_trip_sort, unchanged_order);
        change.apply(d.get());
        ExpectSortAsThePlainComputation(d.get(), change.speed, {0});
        ASSERT_EQ(qdb_sort_trips(d.get(), 0, change.speed), 0) << qdb_error_message;
        EXPECT_EQ(d->dy_trip_sort != unchanged_order, change.reorders);
    }
}

// A day like one sorted before but for one departure, at any module of a
// long route (wherever it lies among the values compared), sorts by it.
TEST(QdbSortAsPlain, ADayLikeOneSortedBeforeButForOneDepartureSortsByIt)
{
    constexpr int kModules = 11;
    auto make_day = [] {
        QdbPtr d = Route(kModules, 2);
        if (d) {
            SetFullTrip(d.get(), 0, 1000, 120, 30);
            SetFullTrip(d.get(), 1, 1100, 120, 30);
        }
        return d;
    };
    for (int module = 0; module < kModules; ++module) {
        SCOPED_TRACE("departure at module " + std::to_string(module));
        QdbPtr kept = make_day();
        ASSERT_NE(kept, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(kept.get(), module, 1.0), 0) << qdb_error_message;
        ASSERT_EQ(kept->dy_trip_sort, (std::vector<int32_t>{0, 1}));
        QdbPtr d = make_day();
        d->dy_trips[0].stops[static_cast<size_t>(module)].MLT += 500;
        ASSERT_EQ(qdb_sort_trips(d.get(), module, 1.0), 0) << qdb_error_message;
        EXPECT_EQ(d->dy_trip_sort, (std::vector<int32_t>{1, 0}));
    }
}

// A day whose distinct trips (stretch and timetable times) are those of a day
// sorted before, with a trip run twice, without a trip the kept day runs
// twice, or in another file order, sorts by the kept day's departures; a day
// that lacks a kept trip, has one more, or one changed, by its own values.
// On a route of two modules: A, B and B2 run both, S runs module 1 only, C
// module 0 only. S's departure at module 0 is its arrival at module 1 less
// the run there of the trips around it: 200 (the mean of A's 300 and B's 100:
// departure 1500, after C's 1450) when A and B run, 300 (1400) with A alone,
// 125 (1575, the mean of B2's 150 and B's 100) with B2 as well.
TEST(QdbSortAsPlain, ADayOfTheDistinctTripsOfOneSortedBeforeTakesItsDepartures)
{
    struct Trip {
        int first, last;
        std::vector<int> mat, mlt;
    };
    const Trip A{0, 1, {1000, 1300}, {1000, 1300}};
    const Trip B{0, 1, {2000, 2100}, {2000, 2100}};
    const Trip B2{0, 1, {1500, 1650}, {1500, 1650}};
    const Trip S{1, 1, {-1, 1700}, {-1, 1700}};
    const Trip C{0, 0, {1450, -1}, {1450, -1}};
    auto make_day = [](const std::vector<Trip> &trips) {
        QdbPtr d = Route(2, static_cast<int>(trips.size()));
        if (d)
            for (size_t t = 0; t < trips.size(); ++t)
                SetTrip(d.get(), static_cast<int>(t), trips[t].first, trips[t].last, trips[t].mat, trips[t].mlt);
        return d;
    };
    struct Case {
        const char *what;
        std::vector<Trip> kept, day;
        std::vector<int32_t> order; // at module 0
    };
    const std::vector<Case> cases = {
        {"a trip run twice, the second time last in the file", {A, B, S, C}, {A, B, S, C, B}, {0, 3, 2, 1, 4}},
        {"the extrapolated trip run twice, next to it", {A, B, S, C}, {A, B, S, S, C}, {0, 4, 2, 3, 1}},
        {"a trip run three times", {A, B, S, C}, {A, B, S, C, C, C}, {0, 3, 4, 5, 2, 1}},
        {"without the second run of a trip the kept day runs twice", {A, B, S, C, B}, {A, B, S, C}, {0, 3, 2, 1}},
        {"the same trips in another file order", {A, B, S, C}, {C, S, B, A}, {3, 0, 1, 2}},
        {"a kept trip left out", {A, B, S, C}, {A, S, C}, {0, 1, 2}},
        {"a kept trip left out, another run twice", {A, B, S, C}, {A, A, S, C}, {0, 1, 2, 3}},
        {"a trip more, like a kept one but for its times", {A, B, S, C}, {A, B, S, C, B2}, {0, 3, 4, 2, 1}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        QdbPtr kept = make_day(test.kept);
        ASSERT_NE(kept, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(kept.get(), 0, 1.0), 0) << qdb_error_message;
        QdbPtr d = make_day(test.day);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(d.get(), 0, 1.0), 0) << qdb_error_message;
        EXPECT_EQ(d->dy_trip_sort, test.order);
        // The kept day sorted last again, then every value as the plain computation gives it.
        ASSERT_EQ(qdb_sort_trips(kept.get(), 0, 1.0), 0) << qdb_error_message;
        ExpectSortAsThePlainComputation(d.get(), 1.0, {0});
    }
}

// Days of random times: gaps, trips of one module at either end of the route,
// departures before arrivals and arrivals before the departure before, equal
// times. Whatever such data gives, both computations give the same.
TEST(QdbSortAsPlain, DaysOfInconsistentTimes)
{
    Dice dice(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int nmh = dice.Between(2, 12);
        int nth = dice.Between(1, 40);
        QdbPtr d = Route(nmh, nth);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        for (int t = 0; t < nth; ++t) {
            int first = dice.Below(nmh);
            int last = dice.Below(3) == 0 ? first : dice.Between(first, nmh - 1);
            std::vector<int> mat(static_cast<size_t>(nmh), -1), mlt(static_cast<size_t>(nmh), -1);
            int time = dice.Between(20000, 30000);
            for (int m = first; m <= last; ++m) {
                time += dice.Between(-100, 300);
                mat[static_cast<size_t>(m)] = dice.Below(5) == 0 ? -1 : time;
                time += dice.Between(-30, 60);
                mlt[static_cast<size_t>(m)] = dice.Below(5) == 0 ? -1 : time;
            }
            SetTrip(d.get(), t, first, last, mat, mlt);
        }
        ExpectSortAsThePlainComputation(d.get(), 1.0 + dice.Below(10), {0, dice.Below(nmh), nmh - 1});
    }
}

// ---- Sorting a day as it is loaded ------------------------------------------------

// A day loaded to be sorted (qdb_load_sorted) is compared, while its trips are
// read, with the timetable sorted last of its numbers of trips and modules:
// the same only when every trip's stretch and every timetable time in it are
// the kept ones (times outside a stretch and the actual times are no part of
// it); one changed time at any place of the comparison (a trip's first,
// second, middle, last but one and last module, the first, a middle and the
// last trip of the file) or a changed stretch makes it differ. Whatever it
// found, the day gets the order that loading it item by item and sorting it
// give.
TEST(QdbSortAsLoaded, ADayIsTheKeptTimetableOnlyWhenEveryTimeAndStretchIsTheSame)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "trips are compared while read with AVX2 only";
    TempDir dir;
    testing_support::BusyDayShape shape;
    shape.trips = 40;
    shape.modules = 13;
    shape.seed = 5;
    const builder::BaseFileDescription kept = testing_support::BusyDay(shape);
    auto write = [&dir](const builder::BaseFileDescription &day, const std::string &name) {
        std::filesystem::create_directories(dir.path() / name);
        return qdbtest::WriteDay(day, dir.path() / name);
    };
    const std::string kept_file = write(kept, "kept");
    auto last_of = [&](const builder::TripDescription &trip) {
        return trip.last_stop == builder::MISSING ? shape.modules - 1 : trip.last_stop;
    };
    size_t short_trip = 0;
    while (short_trip < kept.trips.size() && kept.trips[short_trip].first_stop == 0)
        ++short_trip;
    ASSERT_LT(short_trip, kept.trips.size());

    struct Case {
        std::string what;
        std::function<void(builder::BaseFileDescription &)> change;
        bool same;
        int reorders = -1; // 1 or 0: whether the order differs from the kept one's; -1 either
    };
    std::vector<Case> cases = {
        {"nothing", [](builder::BaseFileDescription &) {}, true, 0},
        {"every actual time", [](builder::BaseFileDescription &d) {
             for (builder::TripDescription &trip : d.trips)
                 for (builder::StopEventDescription &stop : trip.stops) {
                     stop.maa = stop.maa < 0 ? 100 : stop.maa + 7;
                     stop.mla = -1;
                 }
         }, true, 0},
        {"a departure before a short trip's first module", [&](builder::BaseFileDescription &d) {
             d.trips[short_trip].stops[static_cast<size_t>(d.trips[short_trip].first_stop) - 1].mlt = 5000;
         }, true, 0},
        {"a short trip's first module", [&](builder::BaseFileDescription &d) { --d.trips[short_trip].first_stop; },
         false},
        {"a short trip's last module", [&](builder::BaseFileDescription &d) {
             d.trips[short_trip].last_stop = last_of(d.trips[short_trip]) + 1;
         }, false},
        {"a departure moved past the next trips'", [](builder::BaseFileDescription &d) {
             d.trips[20].stops[0].mlt += 1800;
         }, false, 1},
    };
    for (size_t trip : {size_t{0}, size_t{20}, kept.trips.size() - 1}) {
        const int first = kept.trips[trip].first_stop;
        const int last = last_of(kept.trips[trip]);
        for (int module : {first, first + 1, (first + last) / 2, last - 1, last}) {
            if (module < first || module > last)
                continue;
            for (bool departure : {false, true}) {
                cases.push_back({(departure ? "the departure of trip " : "the arrival of trip ") +
                                     std::to_string(trip) + " at module " + std::to_string(module),
                                 [=](builder::BaseFileDescription &d) {
                                     builder::StopEventDescription &stop =
                                         d.trips[trip].stops[static_cast<size_t>(module)];
                                     int32_t &time = departure ? stop.mlt : stop.mat;
                                     time = time < 0 ? 1000 : time + 1;
                                 },
                                 false});
            }
        }
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case &test = cases[c];
        SCOPED_TRACE(test.what);
        builder::BaseFileDescription changed = kept;
        test.change(changed);
        const std::string file = write(changed, "case" + std::to_string(c));
        // The kept timetable the last one sorted of its size.
        int sorted = -1;
        QdbPtr first(qdb_load_sorted(kept_file.c_str(), 0, 10.0, &sorted));
        ASSERT_NE(first, nullptr) << qdb_error_message;
        ASSERT_EQ(sorted, 0) << qdb_error_message;
        const std::vector<int32_t> kept_order = first->dy_trip_sort;

        qdb_timetable_probe probe;
        QdbPtr probed(qdb_load_probed(file.c_str(), &probe));
        ASSERT_NE(probed, nullptr) << qdb_error_message;
        EXPECT_EQ(probe.loaded, probed.get());
        EXPECT_NE(probe.times, nullptr);
        EXPECT_EQ(probe.same, test.same);

        QdbPtr d(qdb_load_sorted(file.c_str(), 0, 10.0, &sorted));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(sorted, 0) << qdb_error_message;
        qdb_import_item_by_item = true;
        QdbPtr reference(qdb_load(file.c_str()));
        qdb_import_item_by_item = false;
        ASSERT_NE(reference, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(reference.get(), 0, 10.0), 0) << qdb_error_message;
        EXPECT_EQ(d->dy_trip_sort, reference->dy_trip_sort);
        if (test.reorders >= 0) {
            EXPECT_EQ(d->dy_trip_sort != kept_order, test.reorders == 1);
        }
    }

    // Of other numbers of trips, or read without AVX2: nothing compared, the same order.
    builder::BaseFileDescription more = kept;
    more.trips.push_back(kept.trips[3]);
    const std::string more_file = write(more, "more");
    for (bool avx2 : {true, false}) {
        SCOPED_TRACE(avx2 ? "one trip more" : "the same day without AVX2");
        int sorted = -1;
        QdbPtr first(qdb_load_sorted(kept_file.c_str(), 0, 10.0, &sorted));
        ASSERT_NE(first, nullptr) << qdb_error_message;
        qdb_import_without_avx2 = !avx2;
        qdb_timetable_probe probe;
        const std::string &file = avx2 ? more_file : kept_file;
        QdbPtr probed(qdb_load_probed(file.c_str(), &probe));
        QdbPtr d(qdb_load_sorted(file.c_str(), 0, 10.0, &sorted));
        qdb_import_without_avx2 = false;
        ASSERT_NE(probed, nullptr) << qdb_error_message;
        ASSERT_NE(d, nullptr) << qdb_error_message;
        EXPECT_EQ(probe.times, nullptr);
        EXPECT_FALSE(probe.same);
        EXPECT_EQ(sorted, 0) << qdb_error_message;
        QdbPtr reference(qdb_load(file.c_str()));
        ASSERT_NE(reference, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_sort_trips(reference.get(), 0, 10.0), 0) << qdb_error_message;
        EXPECT_EQ(d->dy_trip_sort, reference->dy_trip_sort);
    }
}

} // namespace
