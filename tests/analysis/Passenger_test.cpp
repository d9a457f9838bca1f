// The passenger-count analyses on a small route whose counts the test gives:
// the cases where a rule decides a cell (a trip that did not count, a missing
// count, the ends of the section, a calculated 15 % below zero, a trip never
// counted, boardings at the last stop, occupancy over the section).
#include "analysis/PassDayTab.h"
#include "analysis/PassengerTab.h"

#include "StopTimesRoute.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

constexpr int DAY1 = 20080617;
constexpr int DAY2 = 20080618;
constexpr int T0600 = 6 * 3600;
constexpr int M16 = stoptimes::M16;

struct CountedTrip {
    int departure;
    bool counted;
    std::vector<int> boardings;  // by stop; M16 missing
    std::vector<int> alightings;
};

// Section B .. D (stops 1 .. 3) of the eight-stop route.
constexpr int FIRST = 1;
constexpr int LAST = 3;

// Ten on board from A to H.
const std::vector<int> TEN_ON = {10, 0, 0, 0, 0, 0, 0, 0};
const std::vector<int> TEN_OFF = {0, 0, 0, 0, 0, 0, 0, 10};
// Loads on arrival 0, 4, 5, 7, 10, ...
const std::vector<int> SOME_ON = {4, 2, 3, 5, 0, 0, 0, 0};
const std::vector<int> SOME_OFF = {0, 1, 1, 2, 1, 1, 1, 8};

builder::BaseFileDescription Day(int date, const std::vector<CountedTrip> &trips)
{
    std::vector<stoptimes::TripSpec> specs;
    for (const CountedTrip &t : trips)
        specs.push_back({stoptimes::RegularTrip(t.departure)});
    builder::BaseFileDescription day = stoptimes::MakeDay(date, specs);
    for (std::size_t i = 0; i < trips.size(); ++i) {
        builder::TripDescription &trip = day.trips[i];
        trip.flags[QDB_VEHICLE_COUNTED_PASSENGERS] = trips[i].counted;
        for (std::size_t s = 0; s < trip.stops.size(); ++s) {
            trip.stops[s].npba = trips[i].boardings[s];
            trip.stops[s].npaa = trips[i].alightings[s];
        }
    }
    return day;
}

class PassengerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<int> missingAtC = TEN_ON;
        missingAtC[2] = M16;
        // Day 1: all three trips run, the second without counters; day 2
        // only the first is counted, with a boarding count missing at C.
        route.Write(Day(DAY1, {{T0600, true, TEN_ON, TEN_OFF},
                               {T0600 + 600, false, SOME_ON, SOME_OFF},
                               {T0600 + 1200, true, SOME_ON, SOME_OFF}}));
        route.Write(Day(DAY2, {{T0600, true, missingAtC, TEN_OFF},
                               {T0600 + 600, false, SOME_ON, SOME_OFF},
                               {T0600 + 1200, false, SOME_ON, SOME_OFF}}));
    }

    stoptimes::Route route;
    MessageRecorder recorder;
};

TEST_F(PassengerTest, CountsAtStopsLeaveOutWhatWasNotCounted)
{
    PassengerAnalysis analysis;
    analysis.SetBalanced(false);
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1000, RouteTolerance{}), 3)
        << "the trip without counters gives no row";
    const TextTable &table = analysis.Table();
    ASSERT_EQ(table.rowCount(), PASSENGER_FIXED_ROWS + 3);
    const int alightingsAtB = analysis.ColumnOf(PassengerColumnKind::Alightings, FIRST);
    const int boardingsAtC = analysis.ColumnOf(PassengerColumnKind::Boardings, 2);
    const int boardingsAtD = analysis.ColumnOf(PassengerColumnKind::Boardings, LAST);
    const int totalAlightings = analysis.TotalColumn(PassengerColumnKind::Alightings);
    const int totalBoardings = analysis.TotalColumn(PassengerColumnKind::Boardings);
    EXPECT_EQ(table.cell(boardingsAtC, 0), "900m");
    EXPECT_EQ(table.cell(totalBoardings, 0), "1500m");

    struct Row {
        const char *label;
        const char *arriving, *alightingsAtB, *boardingsAtC, *boardingsAtD, *totalAlightings, *totalBoardings;
    };
    const Row rows[] = {
        // The alightings at B and the boardings at D are tabulated, but the
        // totals count only those within the section: C and D off, B and C on.
        {"2008/06/17 06:00:00", "10", "0", "0", "0", "0", "0"},
        {"2008/06/17 06:20:00", "4", "1", "3", "5", "3", "5"},
        // A missing count: its cell and the total that needs it stay empty.
        {"2008/06/18 06:00:00", "10", "0", "", "0", "0", ""},
    };
    for (int r = 0; r < 3; ++r) {
        const Row &row = rows[r];
        const int tableRow = PASSENGER_FIXED_ROWS + r;
        SCOPED_TRACE(row.label);
        EXPECT_EQ(table.cell(0, tableRow), row.label);
        EXPECT_EQ(table.cell(analysis.ArrivingLoadColumn(), tableRow), row.arriving);
        EXPECT_EQ(table.cell(alightingsAtB, tableRow), row.alightingsAtB);
        EXPECT_EQ(table.cell(boardingsAtC, tableRow), row.boardingsAtC);
        EXPECT_EQ(table.cell(boardingsAtD, tableRow), row.boardingsAtD);
        EXPECT_EQ(table.cell(totalAlightings, tableRow), row.totalAlightings);
        EXPECT_EQ(table.cell(totalBoardings, tableRow), row.totalBoardings);
    }

    // The missing count is no count: two values, 0 and 3, in the column.
    const PassengerStatistics &c = analysis.StatisticsOf(boardingsAtC);
    EXPECT_EQ(c.counts.count, 2);
    EXPECT_EQ(table.cell(boardingsAtC, 2), "1.5");
    // 1.5 - 1.04 x 2.12 is below zero: the 15 % value is 0.
    EXPECT_EQ(c.p15, 0);
    EXPECT_NEAR(c.p85, 1.5 + 1.04 * 2.1213203, 1e-6);
    EXPECT_EQ(table.cell(boardingsAtC, 3), "3.7");
    // The arriving load has statistics of its own: 10, 4 and 10.
    EXPECT_EQ(table.cell(analysis.ArrivingLoadColumn(), 2), "8.0");
}

// A counted trip without a single count in the section gives no row, and
// takes no row from the trips after it or from the statistics.
TEST_F(PassengerTest, ACountedTripWithoutACountGivesNoRow)
{
    const std::vector<int> none(TEN_ON.size(), M16);
    route.Write(Day(20080619, {{T0600, true, none, none}, {T0600 + 600, true, SOME_ON, SOME_OFF}}));
    PassengerAnalysis analysis;
    analysis.SetBalanced(false);
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1000, RouteTolerance{}), 4);
    const TextTable &table = analysis.Table();
    ASSERT_EQ(table.rowCount(), PASSENGER_FIXED_ROWS + 4);
    EXPECT_EQ(table.cell(0, PASSENGER_FIXED_ROWS + 3), "2008/06/19 06:10:00");
    EXPECT_EQ(table.cell(analysis.ArrivingLoadColumn(), PASSENGER_FIXED_ROWS + 3), "4");
    // The arriving loads 10, 4, 10 and 4.
    EXPECT_EQ(analysis.StatisticsOf(analysis.ArrivingLoadColumn()).counts.count, 4);
    EXPECT_EQ(table.cell(analysis.ArrivingLoadColumn(), 2), "7.0");
}

TEST_F(PassengerTest, CountedPercentilesComeFromTheValuesThereAre)
{
    PassengerAnalysis analysis;
    analysis.SetBalanced(false);
    CollectInput input = route.Input(FIRST, LAST);
    input.usePercentageCounting = true;
    ASSERT_EQ(analysis.Collect(input, 1000, RouteTolerance{}), 3);
    const int boardingsAtC = analysis.ColumnOf(PassengerColumnKind::Boardings, 2);
    EXPECT_EQ(analysis.Table().cell(boardingsAtC, 2), "1.5");
    EXPECT_EQ(analysis.StatisticsOf(boardingsAtC).counts.count, 2);
}

TEST_F(PassengerTest, TripQuantitiesEstimateTheTripsNotCounted)
{
    PassDayAnalysis analysis;
    analysis.SetBalanced(false);
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1000, "km"), 3);
    ASSERT_EQ(analysis.TripGroups(), 3);
    const TextTable &table = analysis.Table();
    ASSERT_EQ(table.rowCount(), PASSDAY_FIXED_ROWS + 2);
    EXPECT_EQ(analysis.DayCount(1), 0);
    EXPECT_EQ(table.cell(analysis.GroupColumn(1), 0), "06:10");

    struct Cell {
        const char *what;
        int column, row;
        const char *text;
    };
    const int t1 = analysis.GroupColumn(0), t2 = analysis.GroupColumn(1), t3 = analysis.GroupColumn(2);
    const int day = analysis.DayGroupColumn();
    const int stats = PASSDAY_STATISTICS_ROW, d1 = PASSDAY_FIXED_ROWS, d2 = PASSDAY_FIXED_ROWS + 1;
    const Cell cells[] = {
        // Boardings at D, the section's last stop, start no trip within it.
        {"unlinked, counted", t3 + PASSDAY_UNLINKED, d1, "5"},
        {"passenger distance: loads 5 over 900 m and 7 over 600 m", t3 + PASSDAY_DISTANCE, d1, "8.7"},
        {"largest load on arrival, at D", t3 + PASSDAY_MAX_LOAD, d1, "7"},
        {"its stop, from 1", t3 + PASSDAY_MAX_LOAD + 1, d1, "4"},
        {"the largest boardings are those at D", t3 + PASSDAY_MAX_BOARDINGS, d1, "5"},
        {"at D", t3 + PASSDAY_MAX_BOARDINGS + 1, d1, "4"},
        {"a load of ten over the section", t1 + PASSDAY_DISTANCE, d1, "15.0"},
        {"nobody boards within it: the maximum 0 shows stop number 1", t1 + PASSDAY_MAX_BOARDINGS + 1, d1, "1"},
        // A missing count empties the sum, which is then estimated.
        {"a missing boarding count", t1 + PASSDAY_UNLINKED, d2, "[ 0.0]"},
        {"the trip's own statistic", t1 + PASSDAY_UNLINKED, stats, " 0.0"},
        // A trip never counted: the mean of its neighbours, marked.
        {"never counted", t2 + PASSDAY_UNLINKED, stats, "< 2.5>"},
        {"never counted, a day", t2 + PASSDAY_UNLINKED, d1, "[< 2.5>]"},
        {"never counted, distances", t2 + PASSDAY_DISTANCE, stats, "<11.9>"},
        {"its largest load stays empty", t2 + PASSDAY_MAX_LOAD, stats, ""},
        {"counted on one day only", t3 + PASSDAY_UNLINKED, d2, "[ 5.0]"},
        {"day mean over every trip, estimates included", day + PASSDAY_UNLINKED, d1, " 2.5"},
        {"the run's mean", day + PASSDAY_UNLINKED, stats, " 2.5"},
        {"the day's largest load", day + PASSDAY_MAX_LOAD, d1, "10"},
        {"first reached at B", day + PASSDAY_MAX_LOAD + 1, d1, "2"},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(table.cell(c.column, c.row), c.text) << c.what;

    EXPECT_TRUE(analysis.Statistic(t2 + PASSDAY_UNLINKED).estimate);
    EXPECT_TRUE(analysis.Cell(t3 + PASSDAY_UNLINKED, 1).estimate);
    EXPECT_FALSE(analysis.Cell(t3 + PASSDAY_UNLINKED, 0).estimate);
    // Occupancy: a load of ten over the whole section is ten.
    EXPECT_DOUBLE_EQ(*analysis.AverageOccupancy(analysis.Cell(t1 + PASSDAY_DISTANCE, 0).value), 10.0);
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(PassengerTest, ASectionOfNoLengthHasNoOccupancy)
{
    PassDayAnalysis analysis;
    ASSERT_GT(analysis.Collect(route.Input(FIRST, FIRST), 1000, "km"), 0);
    EXPECT_EQ(analysis.SectionLength(), 0);
    EXPECT_FALSE(analysis.AverageOccupancy(0).has_value());
}

} // namespace
