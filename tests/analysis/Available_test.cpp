// The available-data table on two hand-built days: each code from the trip's
// flags ("00" for a counting vehicle's trip refused for both, "1-" without
// counting, "--" not recognised), and a later day whose qualifying trips
// begin earlier and end later widening the columns, the first day's cells
// moving right with their trip numbers; the percentages over the non-empty
// cells of a row.
#include "analysis/AvailableTab.h"

#include "graphs/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using collectortest::CollectorFixture;
using collectortest::TripSpec;

constexpr int FIRST_DAY = 20120618;
constexpr int SECOND_DAY = 20120619;
constexpr int STOPS = 4;

// trips trips over the whole route, every ten minutes; those before
// inWindow leave at 05:xx, before the departure window of 06:00.
builder::BaseFileDescription Day(int date, int trips, int inWindow)
{
    std::vector<TripSpec> plan;
    for (int t = 0; t < trips; ++t)
        plan.push_back({t + 1, 0, -1, (t < inWindow ? 5 * 3600 : 6 * 3600) + 600 * t});
    builder::BaseFileDescription d = collectortest::MakeDay(date, STOPS, plan);
    for (builder::TripDescription &trip : d.trips)
        trip.flags[1] = true; // the vehicles count passengers
    return d;
}

class AvailableDays : public CollectorFixture {};

TEST_F(AvailableDays, CodesAndALaterDayWideningTheColumns)
{
    // First day: trips 5 .. 20 qualify; trip 7 refused for times and
    // passengers, trip 8 without counting, trip 9 not recognised.
    builder::BaseFileDescription first = Day(FIRST_DAY, 21, 5);
    first.trips[7].flags = {true, true, true, true};
    first.trips[8].flags = {true, false, false, false};
    first.trips[9].flags = {false, true, false, false};
    // Second day: trips 3 .. 22 qualify, trip 22 refused for times only.
    builder::BaseFileDescription second = Day(SECOND_DAY, 23, 3);
    second.trips[22].flags = {true, true, true, false};
    WriteDay(first);
    WriteDay(second);
    ChooseRoute(STOPS, FIRST_DAY);
    input.earliestDeparture = 6 * 3600;
    input.latestDeparture = 108000;
    SelectDays({FIRST_DAY, SECOND_DAY});

    AvailableAnalysis analysis;
    EXPECT_EQ(analysis.Collect(input, &progress), 16 - 1 + 20) << "recognised trips";
    EXPECT_EQ(analysis.FirstTrip(), 3);
    EXPECT_EQ(analysis.LastTrip(), 22);
    const TextTable &table = analysis.Table();
    ASSERT_EQ(table.colCount(), AVAILABLE_FIXED_COLS + 20);
    ASSERT_EQ(table.rowCount(), AVAILABLE_FIXED_ROWS + 2);
    EXPECT_EQ(table.cell(1, 0), "4") << "trip numbers from 1";
    EXPECT_EQ(table.cell(20, 0), "23");

    // Trip t stands in column t - 3 + 1 on both days.
    const auto cell = [&table](int trip, int row) { return table.cell(AVAILABLE_FIXED_COLS + trip - 3, row); };
    EXPECT_EQ(table.cell(0, 1), "2012/06/18");
    EXPECT_EQ(cell(3, 1), "") << "not qualifying on the first day";
    EXPECT_EQ(cell(4, 1), "");
    EXPECT_EQ(cell(5, 1), "11");
    EXPECT_EQ(cell(7, 1), "00");
    EXPECT_EQ(cell(8, 1), "1-");
    EXPECT_EQ(cell(9, 1), "--");
    EXPECT_EQ(cell(20, 1), "11");
    EXPECT_EQ(cell(21, 1), "") << "no such trip on the first day";
    EXPECT_EQ(table.cell(0, 2), "2012/06/19");
    EXPECT_EQ(cell(3, 2), "11");
    EXPECT_EQ(cell(7, 2), "11");
    EXPECT_EQ(cell(22, 2), "01");

    // The percentages count the row's 16 and 20 non-empty cells only.
    const AvailableShare firstShare = analysis.ShareOfRow(1);
    EXPECT_EQ(firstShare.cells, 16);
    EXPECT_EQ(firstShare.times, 14);
    EXPECT_EQ(firstShare.passengers, 13);
    EXPECT_EQ(AvailablePercent(firstShare.times, firstShare.cells), 88);
    EXPECT_EQ(AvailablePercent(firstShare.passengers, firstShare.cells), 81);
    const AvailableShare secondShare = analysis.ShareOfRow(2);
    EXPECT_EQ(secondShare.cells, 20);
    EXPECT_EQ(secondShare.times, 19);
    EXPECT_EQ(secondShare.passengers, 20);
}

TEST_F(AvailableDays, TheWideningDayFirstGivesTheSameCells)
{
    // The same two days in the other order: the columns do not depend on it.
    WriteDay(Day(FIRST_DAY, 23, 3));
    WriteDay(Day(SECOND_DAY, 21, 5));
    ChooseRoute(STOPS, FIRST_DAY);
    input.earliestDeparture = 6 * 3600;
    SelectDays({FIRST_DAY, SECOND_DAY});
    AvailableAnalysis analysis;
    analysis.Collect(input, &progress);
    EXPECT_EQ(analysis.FirstTrip(), 3);
    EXPECT_EQ(analysis.LastTrip(), 22);
    const TextTable &table = analysis.Table();
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 0, 2), "");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 2, 2), "11");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 17, 2), "11");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 18, 2), "");
}

} // namespace
