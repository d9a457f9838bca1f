// Punctuality deviations without the window: which times are used, the
// table's columns and headers, the delay modes, missing times, the track
// bar, the questions and the statistics rows.
#include "analysis/Devtab.h"

#include "AnalysisTestSupport.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace analysistest;
using testing_support::MessageRecorder;
using Devtab::TimesUsed;

namespace {

constexpr int MODULES = 4;
constexpr int DATE = 20080617;
constexpr int M = builder::MISSING;

// One trip of a test day: deviations in seconds at each module (M: no
// recorded time) and the delay between stops recorded at each module
// (MISSING16: none). No trip passes the beacon unless a test says so.
struct TripPlan {
    std::vector<int> arrival = {0, 0, 0, 0};
    std::vector<int> departure = {0, 0, 0, 0};
    std::vector<int> tdma = {builder::MISSING16, 0, 0, 0};
    int leaves = 6 * 3600; // scheduled departure at module 0
};

constexpr int BEACON_DISTANCE = 900; // half-way between modules 1 and 2

// Modules every 600 m, short names "0" to "3"; timetable: two minutes from
// stop to stop, arrival 20 s before departure; one beacon.
builder::BaseFileDescription Day(int date, const std::vector<TripPlan> &trips)
{
    builder::BaseFileDescription d;
    d.date = date;
    AddModules(d, MODULES);
    d.beacons.push_back({77, BEACON_DISTANCE});
    int id = 1;
    for (const TripPlan &plan : trips) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.flags = {true, false, false, false};
        trip.stops.resize(MODULES);
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            const std::size_t i = static_cast<std::size_t>(m);
            stop.mlt = plan.leaves + 120 * m;
            stop.mat = stop.mlt - 20;
            stop.maa = plan.arrival[i] == M ? M : stop.mat + plan.arrival[i];
            stop.mla = plan.departure[i] == M ? M : stop.mlt + plan.departure[i];
            stop.tdma = plan.tdma[i];
        }
        trip.mpma = {M};
        d.trips.push_back(trip);
    }
    return d;
}

// A trip late by the same seconds at every module, arrival and departure.
TripPlan LateBy(int seconds, int leaves = 6 * 3600)
{
    TripPlan plan;
    plan.arrival.assign(MODULES, seconds);
    plan.departure.assign(MODULES, seconds);
    plan.leaves = leaves;
    return plan;
}

class DevtabTest : public ::testing::Test {
protected:
    // Runs the analysis over the days with the whole route selected.
    int Show(Devtab::Deviations &deviations, const std::vector<Qdb_handle> &days, bool counting = false)
    {
        return deviations.Show(
            [&](const CollectFunction &callback, DaysUsed &summary) {
                return OfferTrips(days, 0, MODULES - 1, counting, callback, summary);
            },
            RouteTolerance{0.05f, 10});
    }

    std::vector<std::string> Row(const Devtab::Deviations &deviations, int row) const
    {
        std::vector<std::string> cells;
        for (int column = 1; column < deviations.Table().colCount(); ++column)
            cells.push_back(deviations.Table().cell(column, row));
        return cells;
    }

    DayFiles files;
};

TEST(DevtabWhich, TimesUsedAtAnObject)
{
    struct Case {
        TimesUsed times;
        int object;
        int expected;
    };
    const Case cases[] = {
        {TimesUsed::Mixed, 0, Devtab::USE_DEPARTURE},
        {TimesUsed::Mixed, 2, Devtab::USE_DEPARTURE},
        {TimesUsed::Mixed, 3, Devtab::USE_ARRIVAL},
        {TimesUsed::Departure, 3, Devtab::USE_DEPARTURE},
        {TimesUsed::Arrival, 0, Devtab::USE_ARRIVAL},
        {TimesUsed::ArrivalAndDeparture, 0, Devtab::USE_ARRIVAL_AND_DEPARTURE},
        {TimesUsed::ArrivalAndDeparture, 3, Devtab::USE_ARRIVAL_AND_DEPARTURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(Devtab::Which(c.times, c.object, 3), c.expected);
    }
}

TEST_F(DevtabTest, ColumnsAndHeadersFollowTheTimesUsed)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(30)}));
    struct Case {
        const char *name;
        TimesUsed times;
        bool detectors;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {"mixed", TimesUsed::Mixed, false, {"0 L", "1 L", "2 L", "3 A"}},
        {"departures", TimesUsed::Departure, false, {"0 L", "1 L", "2 L", "3 L"}},
        {"arrivals", TimesUsed::Arrival, false, {"0 A", "1 A", "2 A", "3 A"}},
        {"both", TimesUsed::ArrivalAndDeparture, false,
         {"0 A", "0 L", "1 A", "1 L", "2 A", "2 L", "3 A", "3 L"}},
        {"mixed with the beacon", TimesUsed::Mixed, true, {"0 L", "1 L", "0 L", "2 L", "3 A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Devtab::Deviations deviations(nullptr, files.Opener());
        deviations.view.times = c.times;
        deviations.view.includeDetectors = c.detectors;
        ASSERT_EQ(Show(deviations, {day.get()}), 1);
        EXPECT_EQ(Row(deviations, 0), c.headers);
        EXPECT_EQ(deviations.Table().cell(0, 0), "Date and MLT");
        EXPECT_EQ(deviations.Table().cell(0, 1), "15% value");
        EXPECT_EQ(deviations.Table().cell(0, 3), "85% value");
        EXPECT_EQ(deviations.Table().cell(0, 4), "2008/06/17 06:00:00");
        EXPECT_EQ(deviations.Table().rowCount(), 5);
        EXPECT_EQ(deviations.ColumnsPerStop(), c.times == TimesUsed::ArrivalAndDeparture ? 2 : 1);
    }
}

// Delays between stops taken out: all of them, or only while the trip is
// late and never more than its lateness; a delay taken out shifts every later
// stop of the trip, also when it is recorded at a stop whose times used are
// missing (only that stop's cell stays empty). Arrival times at every stop
// unless a case says otherwise.
TEST_F(DevtabTest, DelayModes)
{
    constexpr int N = builder::MISSING16;
    struct Case {
        const char *name;
        Devtab::DelayMode mode;
        std::vector<int> arrival;
        std::vector<int> tdma;
        std::vector<std::string> cells;
        TimesUsed times = TimesUsed::Arrival;
        std::vector<int> departure = {0, 0, 0, 0};
    };
    const Case cases[] = {
        {"observed", Devtab::DELAY_OBSERVED, {0, 40, 90, 90}, {N, 30, 20, 0}, {"0", "40", "90", "90"}},
        {"remove all: 30 s at stop 2, 20 s at stop 3", Devtab::DELAY_REMOVE_ALL, {0, 40, 90, 90}, {N, 30, 20, 0},
         {"0", "10", "40", "40"}},
        {"remove all: an unrecorded delay removes nothing", Devtab::DELAY_REMOVE_ALL, {0, 40, 90, 90},
         {N, N, 20, 0}, {"0", "40", "70", "70"}},
        {"remove all: the delay of a stop without its arrival still goes", Devtab::DELAY_REMOVE_ALL,
         {0, M, 90, 90}, {N, 30, 20, 0}, {"0", "", "40", "40"}},
        {"remove all: departures, one of them missing", Devtab::DELAY_REMOVE_ALL, {0, 40, 90, 90}, {N, 30, 20, 0},
         {"0", "", "-10", "40"}, TimesUsed::Mixed, {0, M, 40, 90}},
        {"priority: 40 s late with 60 s delay becomes on time", Devtab::DELAY_CONDITIONAL_PRIORITY,
         {0, 40, 50, 70}, {N, 60, 0, 0}, {"0", "0", "10", "30"}},
        {"priority: later than the delays", Devtab::DELAY_CONDITIONAL_PRIORITY, {0, 100, 100, 100},
         {N, 30, 20, 0}, {"0", "70", "50", "50"}},
        {"priority: 10 s early loses nothing", Devtab::DELAY_CONDITIONAL_PRIORITY, {0, -10, -10, -10},
         {N, 60, 60, 0}, {"0", "-10", "-10", "-10"}},
        {"priority: a missing departure still lets the late arrival lose its delay",
         Devtab::DELAY_CONDITIONAL_PRIORITY, {0, 100, 100, 100}, {N, 30, 20, 0}, {"0", "", "50", "50"},
         TimesUsed::Mixed, {0, M, 100, 100}},
        {"priority: without the arrival the lateness is unknown", Devtab::DELAY_CONDITIONAL_PRIORITY,
         {0, M, 90, 90}, {N, 30, 20, 0}, {"0", "", "70", "70"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TripPlan plan;
        plan.arrival = c.arrival;
        plan.departure = c.departure;
        plan.tdma = c.tdma;
        DayPtr day = files.Write(Day(DATE, {plan}));
        Devtab::Deviations deviations(nullptr, files.Opener());
        deviations.view.times = c.times;
        deviations.view.delayMode = c.mode;
        ASSERT_EQ(Show(deviations, {day.get()}), 1);
        EXPECT_EQ(Row(deviations, Devtab::FIXED_ROWS), c.cells);
    }
}

// A stop without the time used there, and a beacon that was not passed,
// leave empty cells and are counted only by the trips that have the time.
TEST_F(DevtabTest, MissingTimesLeaveEmptyCells)
{
    TripPlan withoutDeparture = LateBy(10);
    withoutDeparture.departure[1] = M;
    TripPlan passed = LateBy(20, 7 * 3600);
    // The beacon's passing of the second trip only.
    builder::BaseFileDescription description = Day(DATE, {withoutDeparture, passed});
    description.trips[1].mpma = {7 * 3600 + 120 + 60 + 20};
    DayPtr day = files.Write(description);

    Devtab::Deviations deviations(nullptr, files.Opener());
    deviations.view.includeDetectors = true;
    ASSERT_EQ(Show(deviations, {day.get()}), 2);
    // Objects: 0, 1, the beacon, 2, 3.
    EXPECT_EQ(Row(deviations, 4), (std::vector<std::string>{"10", "", "", "10", "10"}));
    const std::string beaconCell = deviations.Table().cell(3, 5);
    EXPECT_FALSE(beaconCell.empty());
    EXPECT_EQ(deviations.Statistics(1).departure.count, 1);
    EXPECT_EQ(deviations.Statistics(2).departure.count, 1);
    EXPECT_EQ(deviations.Statistics(3).departure.count, 2);
    EXPECT_EQ(deviations.Table().cell(3, Devtab::ROW_50), beaconCell);

    deviations.view.times = TimesUsed::ArrivalAndDeparture;
    deviations.view.includeDetectors = false;
    ASSERT_EQ(Show(deviations, {day.get()}), 2);
    EXPECT_EQ(Row(deviations, 4), (std::vector<std::string>{"10", "10", "", "", "10", "10", "10", "10"}));
}

// On stops alone, with one column per stop: a stop's cell stays empty and
// uncounted when either time it uses is missing, the recorded one or the
// timetable's, whichever times the view uses; taking out delays of none
// gives the same cells and counts.
TEST_F(DevtabTest, MissingTimesOnStopsLeaveEmptyCellsUncounted)
{
    TripPlan gaps = LateBy(10);
    gaps.departure[1] = M; // no recorded departure at stop 1
    gaps.arrival[2] = M;   // no recorded arrival at stop 2
    builder::BaseFileDescription description = Day(DATE, {gaps, LateBy(20, 7 * 3600)});
    description.trips[0].stops[2].mlt = M; // no timetable departure at stop 2
    description.trips[0].stops[1].mat = M; // no timetable arrival at stop 1
    DayPtr day = files.Write(description);

    const std::vector<std::string> cells = {"10", "", "", "10"};
    for (TimesUsed times : {TimesUsed::Mixed, TimesUsed::Departure, TimesUsed::Arrival}) {
        for (Devtab::DelayMode mode : {Devtab::DELAY_OBSERVED, Devtab::DELAY_REMOVE_ALL}) {
            SCOPED_TRACE(static_cast<int>(times) * 10 + mode);
            Devtab::Deviations deviations(nullptr, files.Opener());
            deviations.view.times = times;
            deviations.view.delayMode = mode;
            ASSERT_EQ(Show(deviations, {day.get()}), 2);
            EXPECT_EQ(Row(deviations, Devtab::FIXED_ROWS), cells);
            for (int stop = 0; stop < MODULES; ++stop) {
                const Devtab::ObjectStatistics &s = deviations.Statistics(stop);
                const ColumnSums &used = deviations.Which(stop) == Devtab::USE_ARRIVAL ? s.arrival : s.departure;
                const ColumnSums &unused = deviations.Which(stop) == Devtab::USE_ARRIVAL ? s.departure : s.arrival;
                EXPECT_EQ(used.count, stop == 1 || stop == 2 ? 1 : 2) << stop;
                EXPECT_EQ(used.sum, stop == 1 || stop == 2 ? 20 : 30) << stop;
                EXPECT_EQ(unused.count, 0) << stop;
            }
        }
    }
}

// A time missing on a trip after others leaves each object's extremes and
// sums those of the times there, whichever times the columns use: in the
// order a year's trips come, a missing value after the extremes are set.
TEST_F(DevtabTest, MissingTimesAfterOthersLeaveTheExtremesOfTheTimesThere)
{
    TripPlan gaps = LateBy(40, 8 * 3600);
    gaps.departure[0] = M;
    gaps.departure[1] = M;
    gaps.arrival[1] = M;
    gaps.arrival[2] = M;
    DayPtr day = files.Write(Day(DATE, {LateBy(-5), LateBy(25, 7 * 3600), gaps}));
    for (TimesUsed times : {TimesUsed::Mixed, TimesUsed::Departure, TimesUsed::Arrival}) {
        for (bool oneAtATime : {false, true}) {
            SCOPED_TRACE(static_cast<int>(times) * 10 + oneAtATime);
            Devtab::Deviations deviations(nullptr, files.Opener());
            deviations.view.times = times;
            deviations.withoutAvx2 = oneAtATime;
            ASSERT_EQ(Show(deviations, {day.get()}), 3);
            for (int stop = 0; stop < MODULES; ++stop) {
                const bool arrival = deviations.Which(stop) == Devtab::USE_ARRIVAL;
                const Devtab::ObjectStatistics &s = deviations.Statistics(stop);
                const ColumnSums &used = arrival ? s.arrival : s.departure;
                const bool missing = arrival ? stop == 1 || stop == 2 : stop <= 1;
                EXPECT_EQ(used.count, missing ? 2 : 3) << stop;
                EXPECT_EQ(used.sum, missing ? 20 : 60) << stop;
                EXPECT_EQ(used.sumOfSquares, missing ? 650 : 2250) << stop;
                EXPECT_EQ(used.minimum, -5) << stop;
                EXPECT_EQ(used.maximum, missing ? 25 : 40) << stop;
                EXPECT_EQ(arrival ? s.ArrivalMinimum() : s.DepartureMinimum(), -5) << stop;
                EXPECT_EQ(arrival ? s.DepartureMaximum() : s.ArrivalMaximum(), Devtab::NO_EXTREME) << stop;
            }
        }
    }
}

// The track bar keeps the same stop when the columns per stop change: stop
// k's column becomes its departure column 2k + 1, and back.
TEST_F(DevtabTest, TrackBarKeepsTheStop)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(0)}));
    for (int k = 0; k < MODULES; ++k) {
        SCOPED_TRACE(k);
        Devtab::Deviations deviations(nullptr, files.Opener());
        Show(deviations, {day.get()});
        EXPECT_EQ(deviations.TrackBarMaximum(), 3);
        deviations.SetTrackBarPosition(k);
        deviations.view.times = TimesUsed::ArrivalAndDeparture;
        Show(deviations, {day.get()});
        EXPECT_EQ(deviations.TrackBarMaximum(), 7);
        EXPECT_EQ(deviations.TrackBarPosition(), 2 * k + 1);
        deviations.view.times = TimesUsed::Mixed;
        Show(deviations, {day.get()});
        EXPECT_EQ(deviations.TrackBarPosition(), k);
    }
}

// 10001 s late at the last stop asks in every delay mode, and so does a trip
// without its arrival there; Yes skips the trip.
TEST_F(DevtabTest, ImpossibleDeviationAsksInEveryDelayMode)
{
    struct Case {
        const char *name;
        int lastArrival;
        const char *deviationLine;
    };
    const Case cases[] = {
        {"10001 s late", 10001, "Deviation 10001s\n"},
        {"no arrival", M, "Deviation unknown: no recorded arrival\n"},
    };
    for (const Case &c : cases) {
        TripPlan impossible = LateBy(0);
        impossible.arrival[3] = c.lastArrival;
        DayPtr day = files.Write(Day(DATE, {impossible, LateBy(5, 7 * 3600), impossible}));
        for (Devtab::DelayMode mode :
             {Devtab::DELAY_OBSERVED, Devtab::DELAY_REMOVE_ALL, Devtab::DELAY_CONDITIONAL_PRIORITY}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            Devtab::Deviations deviations(nullptr, files.Opener());
            deviations.view.delayMode = mode;
            MessageRecorder recorder;
            recorder.Script({ANSWER_YES});
            EXPECT_EQ(Show(deviations, {day.get()}), 1);
            ASSERT_EQ(recorder.boxes().size(), 1u);
            EXPECT_NE(recorder.boxes()[0].text.find(
                          std::string(c.deviationLine) +
                          "Continue collecting (assuming time-table speed in these cases) ?"),
                      std::string::npos);
            EXPECT_EQ(deviations.Table().cell(0, 4), "2008/06/17 07:00:00");
        }
    }
}

// Arrivals -13, -13, -12 at every stop: calculated rows truncate mean -/+
// 1.04 s after adding 0.5 (-12.77 gives -12), counted rows round the
// interpolated percentiles to the nearest integer.
TEST_F(DevtabTest, StatisticsRowsCalculatedAndCounted)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(-13), LateBy(-13, 6 * 3600 + 600), LateBy(-12, 6 * 3600 + 1200)}));
    struct Case {
        const char *name;
        bool counting;
        std::vector<std::string> rows; // 15 %, 50 %, 85 % at the last stop
    };
    const Case cases[] = {
        {"calculated", false, {"-12", "-12", "-11"}},
        {"counted", true, {"-13", "-13", "-12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Devtab::Deviations deviations(nullptr, files.Opener());
        ASSERT_EQ(Show(deviations, {day.get()}, c.counting), 3);
        const int column = deviations.ColumnOf(MODULES - 1);
        EXPECT_EQ(deviations.Table().cell(column, 1), c.rows[0]);
        EXPECT_EQ(deviations.Table().cell(column, 2), c.rows[1]);
        EXPECT_EQ(deviations.Table().cell(column, 3), c.rows[2]);
        const Devtab::ObjectStatistics &last = deviations.Statistics(MODULES - 1);
        EXPECT_EQ(last.ArrivalMinimum(), -13);
        EXPECT_EQ(last.ArrivalMaximum(), -12);
    }
}

// A click in a data cell names the row's day and time, the stop (a
// beacon's column the next stop) and the trip grid's deviation column.
TEST_F(DevtabTest, CellSelectionLeadsToTheStop)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(0), LateBy(0, 7 * 3600 + 5)}));
    Devtab::Deviations deviations(nullptr, files.Opener());
    deviations.view.includeDetectors = true;
    deviations.view.times = TimesUsed::ArrivalAndDeparture;
    ASSERT_EQ(Show(deviations, {day.get()}), 2);
    struct Case {
        int column;
        int row;
        bool acts;
        int stop;
        int gridColumn;
    };
    // Columns: 1 "0 A", 2 "0 L", 3 "1 A", 4 "1 L", 5/6 the beacon, 7 "2 A" ...
    const Case cases[] = {
        {1, 5, true, 0, Devtab::TRIP_GRID_PDAA}, {2, 4, true, 0, Devtab::TRIP_GRID_PDLA},
        {5, 4, true, 2, Devtab::TRIP_GRID_PDAA}, {6, 4, true, 2, Devtab::TRIP_GRID_PDLA},
        {10, 4, true, 3, Devtab::TRIP_GRID_PDLA}, {0, 4, false, 0, 0},
        {3, 3, false, 0, 0},                     {3, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        const std::optional<Devtab::CellTarget> target = deviations.CellSelection(c.column, c.row);
        ASSERT_EQ(target.has_value(), c.acts);
        if (!c.acts)
            continue;
        EXPECT_EQ(target->stop, c.stop);
        EXPECT_EQ(target->gridColumn, c.gridColumn);
        EXPECT_EQ(target->trip, -1);
        EXPECT_EQ(target->dateText, c.row == 4 ? "2008/06/17 06:00:00" : "2008/06/17 07:00:05");
        EXPECT_EQ(target->timeText, c.row == 4 ? "06:00:00" : "07:00:05");
    }
}

// A window's grid holds the table: the analysis fills that one.
TEST_F(DevtabTest, FillsTheTableItIsGiven)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(7)}));
    TextTable grid(3, 3, 0, 0);
    Devtab::Deviations deviations(&grid, files.Opener());
    EXPECT_EQ(grid.fixedRows(), Devtab::FIXED_ROWS);
    EXPECT_EQ(grid.fixedCols(), Devtab::FIXED_COLS);
    ASSERT_EQ(Show(deviations, {day.get()}), 1);
    EXPECT_EQ(&deviations.Table(), &grid);
    EXPECT_EQ(grid.cell(4, 4), "7");
}

TEST_F(DevtabTest, NoTripsLeavesOnlyTheLabels)
{
    DayPtr day = files.Write(Day(DATE, {LateBy(0)}));
    Devtab::Deviations deviations(nullptr, files.Opener());
    ASSERT_EQ(Show(deviations, {day.get()}), 1);
    EXPECT_EQ(Show(deviations, {}), 0);
    EXPECT_EQ(deviations.Table().cell(0, 0), "");
    EXPECT_EQ(deviations.Table().cell(0, 2), "50% value");
    EXPECT_EQ(deviations.Table().cell(1, 4), "");
    EXPECT_FALSE(deviations.IsTimeCell(1, 1, false));
    EXPECT_TRUE(deviations.IsTimeCell(1, 1, true));
    EXPECT_FALSE(deviations.IsTimeCell(0, 1, true));
    EXPECT_FALSE(deviations.IsTimeCell(1, 0, true));
}

} // namespace
