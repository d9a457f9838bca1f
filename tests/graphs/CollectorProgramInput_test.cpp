// The collector over the program's own selection: CollectInputFromProgram
// takes the route, stops, window, calendar days and settings where the main
// window, the calendar and the settings left them, and CollectData,
// LoadBaseFileForDate and FindTripWindow without a window do what their
// value-taking forms do with that input. These are the only collector tests
// that set the program-wide selection.
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace collectortest;

namespace {

class CollectorProgramInput : public ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        CompanyDirectory = dir.path();
        LineRouteDirectory = input.route.lineRouteDirectory;
        LineCode = input.route.lineCode;
        RouteCode = input.route.routeCode;
    }
};

TEST_F(CollectorProgramInput, TakesTheSelectionTheCalendarAndTheSettings)
{
    StopCount = 5;
    RouteDate = 20201224;
    FirstStopIndex = 1;
    LastStopIndex = 3;
    EarliestDeparture = 6 * 3600;
    LatestDeparture = 7 * 3600;
    UsePercentageCounting = true;
    CompanyAttainability = 0.8f;
    // Across ISO year 2020, which has 53 weeks: the calendar's week-by-week
    // order must come out as date order. 2020-12-27 is selected, not listed.
    SelectInCalendar({20201224, 20201231, 20210103, 20210105}, {20210105, 20201231, 20201224});
    SelectDay(2020, 53, 6); // 2021-01-03
    SelectDay(2020, 52, 6); // 2020-12-27

    const CollectInput taken = CollectInputFromProgram();
    EXPECT_EQ(taken.route.lineRouteDirectory, LineRouteDirectory);
    EXPECT_EQ(taken.route.lineCode, "______12");
    EXPECT_EQ(taken.route.routeCode, "_______3");
    EXPECT_FALSE(taken.route.isVirtual);
    EXPECT_EQ(taken.stopCount, 5);
    EXPECT_EQ(taken.routeDate, 20201224);
    EXPECT_EQ(taken.firstStop, 1);
    EXPECT_EQ(taken.lastStop, 3);
    EXPECT_EQ(taken.earliestDeparture, 6 * 3600);
    EXPECT_EQ(taken.latestDeparture, 7 * 3600);
    EXPECT_EQ(taken.dates, (std::vector<std::int32_t>{20201224, 20201227, 20201231, 20210103, 20210105}));
    EXPECT_EQ(taken.daysSelectedText, DaysSelectedText);
    EXPECT_FLOAT_EQ(taken.companyAttainability, 0.8f);
    EXPECT_TRUE(taken.usePercentageCounting);
}

TEST_F(CollectorProgramInput, CollectDataIsACollectionOfTheProgramsInput)
{
    const std::vector<int> days = {20080616, 20080617, 20080618};
    for (int date : days)
        WriteDay(MakeDay(date, 4, PlainTrips(3)));
    StopCount = 4;
    RouteDate = days.front();
    FirstStopIndex = 1;
    LastStopIndex = 3;
    SelectInCalendar(days, {20080616, 20080618});

    struct Seen {
        std::vector<std::vector<int>> calls; // date, trip, first stop, last stop, collected
        CollectFunction Function()
        {
            return [this](int collected, Qdb_handle day, int trip, int first, int last) {
                calls.push_back({qdb_date(day), trip, first, last, collected});
                return COLLECT_COUNT_DAY;
            };
        }
    } byProgram, byValue;
    DaysUsed programSummary, valueSummary;
    const int programUsed = CollectData(byProgram.Function(), &programSummary, 2, GROUP_BY_WEEKDAY, 2, 1);
    const int programSteps = progress.steps;
    const int valueUsed = CollectTrips(CollectInputFromProgram(), byValue.Function(), valueSummary,
                                       CollectRun{2, GROUP_BY_WEEKDAY, 2, 1}, nullptr);

    EXPECT_EQ(programUsed, 6);
    EXPECT_EQ(valueUsed, programUsed);
    EXPECT_EQ(byProgram.calls, byValue.calls);
    EXPECT_EQ(programSummary.da_Dates, (std::vector<std::string>{"20080616", "20080618"}));
    EXPECT_EQ(valueSummary.da_Dates, programSummary.da_Dates);
    EXPECT_EQ(valueSummary.da_DaysText, programSummary.da_DaysText);
    // Both ran under the installed progress window.
    EXPECT_EQ(progress.runs, 2);
    EXPECT_EQ(progress.steps, 2 * programSteps);
}

TEST_F(CollectorProgramInput, LoadBaseFileForDateAndFindTripWindowUseTheSelection)
{
    std::vector<TripSpec> trips = {{1, 0, -1, 9 * 3600}, {2, 0, -1, 7 * 3600}, {3, 0, -1, 8 * 3600}};
    WriteDay(MakeDay(20080617, 3, trips));
    DayPtr day(LoadBaseFileForDate(nullptr, 20080617));
    ASSERT_TRUE(day);
    EXPECT_EQ(qdb_trip_company_code(day.get(), 0), 2);
    EXPECT_EQ(LoadBaseFileForDate(nullptr, 20080618), nullptr);

    EarliestDeparture = 8 * 3600;
    LatestDeparture = 9 * 3600;
    int first = -9, last = -9, firstDeparture = -9, lastDeparture = -9;
    FindTripWindow(day.get(), &firstDeparture, &lastDeparture, &last, &first);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(firstDeparture, 8 * 3600);
    EXPECT_EQ(lastDeparture, 9 * 3600);
}

} // namespace
