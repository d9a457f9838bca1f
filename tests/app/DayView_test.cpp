// The day view and the trip view without widgets: the route grid, the
// measured-trips stripe, the day's counts and extremes with the jump to them,
// the trip grid and its status texts, and trip flags and comments saved into
// base files (normal days and a virtual route's member days).
#include "NavigatorTestSupport.h"

#include "app/DayView.h"
#include "app/Navigator.h"
#include "basics/Globals.h"
#include "basics/RouteDay.h"
#include "support/FileSizeLimit.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace navigatortest;
using testing_support::DirectoryNames;
using testing_support::FileSizeLimit;
using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// Deleter for DayPtr: each loaded day goes to qdb_close when its pointer leaves scope, also when
// an ASSERT ends a test early.
struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// Shown in the captions as 2012/06/20; the trip-flag tests use their own sample dates instead.
constexpr int DATE = 20120620;

// Four stops 1000 m apart and trips that run them all, departing 07:00, 07:10, ...
builder::BaseFileDescription SmallDay(int trips)
{
    builder::BaseFileDescription day = RouteDay("12", "3", DATE, ShortNames(4));
    // With these distances stop 1 lies at 1609 m and stop 3 at 3218 m, which the route grid shows
    // as 1.000 and 2.000 mile; stop 2 at 2000 m leaves room for the beacon at 1800 m.
    day.modules[1].distance = 1609;
    day.modules[2].distance = 2000;
    day.modules[3].distance = 3218;
    // Drops the trips RouteDay made, so the day holds exactly the requested number.
    day.trips.clear();
    for (int t = 0; t < trips; t++) {
        builder::TripDescription trip;
        trip.trip_id = 100 + t;
        // Going by the counts test below, the four flags are recognised, passengers counted, times
        // excluded and passengers excluded; this default leaves every trip usable for both.
        trip.flags = {true, true, false, false};
        trip.stops.resize(4);
        for (int m = 0; m < 4; m++) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            // Trip t reaches stop m at 07:00 plus 10t minutes plus 2m minutes: trip 0 stop 1 gives
            // 25320 s, shown as 07:02:00, and trip 2 stop 1 gives 26520 s, shown as 07:22:00.
            stop.mat = 7 * 3600 + 600 * t + 120 * m;
            stop.mlt = stop.mat + 20;
            // Actual times run 5 s behind the scheduled ones at each stop, so every untouched PDAA
            // and PDLA is +5; the extremes test relies on that.
            stop.maa = stop.mat + 5;
            stop.mla = stop.mlt + 5;
            stop.tsa = 25;
            stop.tdsa = 3;
            stop.tcsa = 0;
            stop.tdma = 4;
            stop.npba = 2;
            stop.npaa = 1;
        }
        day.trips.push_back(trip);
    }
    return day;
}

// Each test gets a fresh temporary directory; TearDown closes the shared CurrentBaseFile and
// resets the selection because the flag tests load days into that global through LoadDayOnDisplay.
class DayViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs for every test, also those that never set CurrentBaseFile.
        CloseCurrentBaseFile();
        ResetSelectionState();
    }

    // The day written into the temporary directory and loaded, trips sorted.
    DayPtr Load(const builder::BaseFileDescription &description)
    {
        // EXPECT rather than ASSERT because gtest's fatal assertions work only in void functions;
        // on a failed load the caller gets a null DayPtr and the loader's message is printed.
        const fs::path file = WriteDay(dir.path(), description);
        DayPtr day(QDB_load_and_sort(file.c_str()));
        EXPECT_NE(day, nullptr) << qdb_error_message;
        return day;
    }

    TempDir dir;
};

// ---- Stripe ----

TEST_F(DayViewTest, StripeSpreadsTheTripsOverThePanelAndColoursTheirFlags)
{
    builder::BaseFileDescription description = SmallDay(10);
    // Trip 0 is not recognised, trip 1 is recognised without passenger counts and with times
    // excluded, trip 9 has passengers excluded; trip 5 keeps the usable default.
    description.trips[0].flags = {false, false, false, false};
    description.trips[1].flags = {true, false, true, false};
    description.trips[9].flags = {true, true, false, true};
    DayPtr day = Load(description);
    // Ten bands over a 448-pixel panel: the first starts at 4 and the last ends exactly at the
    // width passed in.
    const std::vector<StripeBand> bands = MeasuredStripe(day.get(), 448);
    ASSERT_EQ(bands.size(), 10u);
    EXPECT_EQ(bands[0].left, 4);
    EXPECT_EQ(bands[0].right, 48);
    EXPECT_EQ(bands[9].left, 404);
    EXPECT_EQ(bands[9].right, 448);

    struct Case {
        int trip;
        StripeColour times, passengers;
    };
    // Times and passengers are coloured apart: Missing where there is no data (not recognised, or
    // passengers not counted), Excluded where a don't-use flag is set, Usable otherwise.
    for (const Case &c : {Case{0, StripeColour::Missing, StripeColour::Missing},
                          Case{1, StripeColour::Excluded, StripeColour::Missing},
                          Case{5, StripeColour::Usable, StripeColour::Usable},
                          Case{9, StripeColour::Usable, StripeColour::Excluded}}) {
        // Names the trip in any failure inside the loop, since the same two checks run four times.
        SCOPED_TRACE(c.trip);
        EXPECT_EQ(bands[static_cast<std::size_t>(c.trip)].times, c.times);
        EXPECT_EQ(bands[static_cast<std::size_t>(c.trip)].passengers, c.passengers);
    }

    // One trip: no division by zero.
    DayPtr single = Load(SmallDay(1));
    ASSERT_EQ(MeasuredStripe(single.get(), 100).size(), 1u);
}

// ---- Counts, captions and extremes ----

TEST_F(DayViewTest, CountsAndCaptionsFollowTheFlags)
{
    struct Case {
        const char *name;
        std::vector<std::array<bool, 4>> flags;
        const char *groupCaption;
        const char *label;
        bool extremes;
    };
    // Percentages round to the nearest whole number: 2 of 3 measured reads 67 % and 1 of 3 usable
    // reads 33 %; a count of 1 switches to the singular trip and has.
    const Case cases[] = {
        {"nothing recognised",
         {{false, false, false, false}, {false, true, false, false}},
         "Base-file of 2012/06/20: 2 trips scheduled, 0 trips measured (0 %)",
         "0 trips have usable times (0 %), 0 trips have usable passenger information (0 %)",
         false},
        {"recognised but times not to be used",
         {{true, false, true, false}, {true, false, true, false}, {false, false, false, false}},
         "Base-file of 2012/06/20: 3 trips scheduled, 2 trips measured (67 %)",
         "0 trips have usable times (0 %), 0 trips have usable passenger information (0 %)",
         false},
        {"one usable trip",
         {{true, true, false, false}},
         "Base-file of 2012/06/20: 1 trip scheduled, 1 trip measured (100 %)",
         "1 trip has usable times (100 %), 1 trip has usable passenger information (100 %)",
         true},
        {"passengers excluded",
         {{true, true, false, true}, {true, true, false, false}, {true, false, false, false}},
         "Base-file of 2012/06/20: 3 trips scheduled, 3 trips measured (100 %)",
         "3 trips have usable times (100 %), 1 trip has usable passenger information (33 %)",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The day has as many trips as the case lists flag sets, each trip getting its own set.
        builder::BaseFileDescription description = SmallDay(static_cast<int>(c.flags.size()));
        for (std::size_t t = 0; t < c.flags.size(); t++)
            description.trips[t].flags = c.flags[t];
        DayPtr day = Load(description);
        // The second argument chooses the mm:ss form for the captions; false gives plain seconds.
        const DayStatistics stats = ComputeDayStatistics(day.get(), false);
        EXPECT_EQ(stats.groupCaption, c.groupCaption);
        EXPECT_EQ(stats.usableCountsLabel, c.label);
        // Extremes are found only when some trip is usable; otherwise each button keeps the
        // caption of its EXTREME_BUTTONS layout entry.
        for (int tag = 0; tag < EXTREME_COUNT; tag++) {
            EXPECT_EQ(stats.found[static_cast<std::size_t>(tag)], c.extremes) << tag;
            if (!c.extremes) {
                EXPECT_EQ(stats.buttonCaptions[static_cast<std::size_t>(tag)], EXTREME_BUTTONS[tag].layoutCaption);
            }
        }
    }
}

TEST_F(DayViewTest, ExtremesSkipMissingTimesAndShowInTheChosenForm)
{
    builder::BaseFileDescription description = SmallDay(3);
    // Trip 1 arrives 75 s early at stop 2 and leaves 100 s late at stop 1;
    // stop 2 of trip 2 has its longest TDSA (75 s) and TDMA (90 s).
    description.trips[1].stops[2].maa = description.trips[1].stops[2].mat - 75;
    description.trips[1].stops[1].mla = description.trips[1].stops[1].mlt + 100;
    description.trips[2].stops[2].tdsa = 75;
    description.trips[2].stops[2].tdma = 90;
    // Missing times never count: a missing actual arrival would be -1 - MAT.
    description.trips[0].stops[1].maa = builder::MISSING;
    description.trips[0].stops[2].mla = builder::MISSING;
    // The largest TDSA is at the last stop, which the statistics leave out.
    description.trips[0].stops[3].tdsa = 500;
    // A trip that is not recognised counts for nothing.
    description.trips.push_back(description.trips[2]);
    description.trips.back().flags = {false, false, false, false};
    // The 900 s TDSA sits only on this unrecognised copy; the last lookup below must not find it.
    description.trips.back().stops[1].tdsa = 900;
    DayPtr day = Load(description);

    const DayStatistics seconds = ComputeDayStatistics(day.get(), false);
    // -75, 100, 90 and 75 come from the edits above and the two 5 s values from SmallDay's
    // untouched +5 s deviations; 500 at the last stop and 900 on the unrecognised trip do not
    // appear.
    const std::array<std::int32_t, EXTREME_COUNT> expected = {-75, 5, 5, 100, 90, 75};
    EXPECT_EQ(seconds.extremes, expected);
    EXPECT_EQ(seconds.buttonCaptions[EXTREME_EARLIEST_ARRIVAL], "Min(PDAA[.]) = -75s");
    EXPECT_EQ(seconds.buttonCaptions[EXTREME_LONGEST_TDSA], "Max(TDSA[.]) = 75s");
    // In the mm:ss form 75 s reads 01:15 and 100 s reads 01:40.
    const DayStatistics mmss = ComputeDayStatistics(day.get(), true);
    EXPECT_EQ(mmss.buttonCaptions[EXTREME_LONGEST_TDSA], "Max(TDSA[.]) = 01:15");
    EXPECT_EQ(mmss.buttonCaptions[EXTREME_LATEST_DEPARTURE], "Max(PDLA[.]) = 01:40");

    // The jump lands on the cell that shows the value: the row of the arrival
    // stop for arrival deviations and TDMA, of the stop itself otherwise.
    struct Jump {
        // A grid row is the stop index plus one because row 0 holds the headings: stop 2 is row 3,
        // stop 1 row 2.
        int tag, trip, col, row;
    };
    for (const Jump &j : {Jump{EXTREME_EARLIEST_ARRIVAL, 1, TRIP_COL_PDAA, 3},
                          Jump{EXTREME_LATEST_DEPARTURE, 1, TRIP_COL_PDLA, 2},
                          Jump{EXTREME_LONGEST_TDMA, 2, TRIP_COL_TDMA, 3},
                          Jump{EXTREME_LONGEST_TDSA, 2, TRIP_COL_TDSA, 3}}) {
        SCOPED_TRACE(j.tag);
        const std::optional<TripGridCell> cell =
            FindDayExtreme(day.get(), j.tag, seconds.extremes[static_cast<std::size_t>(j.tag)]);
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->trip, j.trip);
        EXPECT_EQ(cell->col, j.col);
        EXPECT_EQ(cell->row, j.row);
    }
    // The first of equal values wins; an unknown tag or value finds nothing.
    const std::optional<TripGridCell> first = FindDayExtreme(day.get(), EXTREME_LATEST_ARRIVAL, 5);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->trip, 0);
    EXPECT_EQ(first->row, 3); // stop 1 of trip 0 has no actual arrival
    // Tag 6 is one past the last of the six extremes.
    EXPECT_FALSE(FindDayExtreme(day.get(), 6, 5).has_value());
    EXPECT_FALSE(FindDayExtreme(day.get(), EXTREME_LONGEST_TDSA, 900).has_value());
}

TEST_F(DayViewTest, ADayWithoutTripsShowsAnEmptyView)
{
    // A virtual route on a date without member days has no trips.
    const fs::path company = dir.path();
    // The member route 12/3 has a day only on DATE.
    WriteDay(company, RouteDay("12", "3", DATE, ShortNames(3)));
    const fs::path route = WriteVirtualRoute(company, "99", "1", ShortNames(3), {{"12", "3", 3}});
    DayPtr virtualRoute(QDB_load_and_sort(route.c_str()));
    ASSERT_NE(virtualRoute, nullptr) << qdb_error_message;
    // DATE + 1 is 2012/06/21, a date no member day covers, so the route has no trips; the caption
    // below shows that date.
    ASSERT_GE(qdb_virtual_set_date(virtualRoute.get(), DATE + 1), 0) << qdb_error_message;
    ASSERT_EQ(DayTripCount(virtualRoute.get()), 0);

    const DayStatistics stats = ComputeDayStatistics(virtualRoute.get(), false);
    EXPECT_EQ(stats.groupCaption, "Base-file of 2012/06/21: 0 trips scheduled, 0 trips measured (0 %)");
    EXPECT_EQ(stats.usableCountsLabel,
              "0 trips have usable times (0 %), 0 trips have usable passenger information (0 %)");
    EXPECT_TRUE(MeasuredStripe(virtualRoute.get(), 448).empty());
    // Trip 0 does not exist here: the view is invalid and its grid holds just the heading row.
    const TripView view = MakeTripView(virtualRoute.get(), 0, false, 0);
    EXPECT_FALSE(view.valid);
    EXPECT_EQ(view.grid.rowCount(), 1);
    EXPECT_FALSE(ToggleTripFlag(virtualRoute.get(), 0, QDB_DONT_USE_TIMES));
    // The route grid still lists the heading row and the virtual route's three stops.
    EXPECT_EQ(RouteGridTable(virtualRoute.get(), 1000, "km").rowCount(), 4);
}

// ---- Route grid ----

TEST_F(DayViewTest, RouteGridShowsObjectsInTheDistanceUnit)
{
    builder::BaseFileDescription description = SmallDay(1);
    description.modules[0].ew = 261000; // 4.35 degrees
    description.modules[0].ns = 3036000; // 50.6 degrees
    description.modules[0].geo_x = 150123.4F;
    description.modules[0].geo_y = 0.7F;
    description.modules[1].ew = 30000; // 0.5 degrees
    // Beacon code 77 at 1800 m falls between stop 1 (1609 m) and stop 2 (2000 m), so it takes row
    // 3 and the stops after it move down one row.
    description.beacons = {{77, 1800}};
    DayPtr day = Load(description);

    // Column 4 is the distance from the previous row and column 5 the distance along the route:
    // the beacon's 1800 - 1609 = 191 m gives " 0.191 km".
    const TextTable km = RouteGridTable(day.get(), DISTANCE_UNIT_KM, "km");
    ASSERT_EQ(km.rowCount(), 6); // header, 4 stops, 1 beacon
    EXPECT_EQ(km.cell(0, 0), "#");
    EXPECT_EQ(km.cell(10, 0), "Radius");
    EXPECT_EQ(km.cell(0, 1), " 0");
    EXPECT_EQ(km.cell(1, 1), "12 stop 0");
    EXPECT_EQ(km.cell(2, 1), "S0");
    EXPECT_EQ(km.cell(3, 1), "100");
    EXPECT_EQ(km.cell(4, 1), " 0.000 km");
    EXPECT_EQ(km.cell(5, 2), " 1.609 km");
    EXPECT_EQ(km.cell(6, 1), "4.350000");
    EXPECT_EQ(km.cell(7, 1), "50.600000");
    EXPECT_EQ(km.cell(8, 1), "150123");
    EXPECT_EQ(km.cell(9, 1), "");  // whole-number part 0
    EXPECT_EQ(km.cell(10, 1), ""); // not defined
    EXPECT_EQ(km.cell(6, 2), "");  // 0.5 degrees
    // The beacon lies between stops 1 and 2 and has no coordinates.
    EXPECT_EQ(km.cell(1, 3), "Beacon 0");
    EXPECT_EQ(km.cell(3, 3), "77");
    EXPECT_EQ(km.cell(4, 3), " 0.191 km");
    EXPECT_EQ(km.cell(6, 3), "");

    // Miles are about 1609 m: stop 3's 3218 m reads 2.000 mile and its 1218 m from stop 2 reads
    // 0.757 mile.
    const TextTable miles = RouteGridTable(day.get(), DISTANCE_UNIT_MILE, DistanceUnitNameFor(DISTANCE_UNIT_MILE));
    EXPECT_EQ(miles.cell(5, 2), " 1.000 mile");
    EXPECT_EQ(miles.cell(5, 5), " 2.000 mile");
    EXPECT_EQ(miles.cell(4, 5), " 0.757 mile");
}

// ---- Trip view ----

TEST_F(DayViewTest, TripGridShowsRecordedAndDerivedValues)
{
    builder::BaseFileDescription description = SmallDay(3);
    builder::TripDescription &trip = description.trips[0];
    trip.shift = 4201;
    trip.vehicle_id = 17;
    trip.driver_id = 5;
    trip.trip_source_filename = "R0620.dat";
    trip.begin_odometer_value = 1000;
    trip.end_odometer_value = 1200;
    trip.begin_time = 25000;
    trip.end_time = 26000;
    trip.flag_comments[2] = "bus broke down";
    // MAA becomes 25320 - 75 = 25245 s, shown as 07:00:45 with a PDAA of -75.
    trip.stops[1].maa = trip.stops[1].mat - 75;
    trip.stops[1].tdsa = 6;
    trip.stops[1].tcsa = 30;
    trip.stops[0].tcsa = 30;
    // MISSING16 on TSA blanks the durations and counts of stop 2 (row 3) but keeps its times.
    trip.stops[2].tsa = builder::MISSING16;
    // A missing MLA at the last stop leaves its MLA and PDLA cells (row 4) empty.
    trip.stops[3].mla = builder::MISSING;
    // Trip 1 counted no passengers, trip 2 was not recognised.
    description.trips[1].flags = {true, false, false, false};
    description.trips[2].flags = {false, false, false, false};
    description.trips[2].stops[1].maa = builder::MISSING;
    DayPtr day = Load(description);

    // The last argument is taken off the TDSA shown: stop 1's 6 s minus 10 shows as 0.
    const TripView seconds = MakeTripView(day.get(), 0, false, 10);
    ASSERT_TRUE(seconds.valid);
    const TextTable &grid = seconds.grid;
    // The heading row plus four stops, with three fixed columns.
    ASSERT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.fixedCols(), 3);
    EXPECT_EQ(grid.cell(TRIP_COL_PDAA, 0), "PDAA");
    EXPECT_EQ(grid.cell(TRIP_COL_STOP, 2), "2: 12 stop 1");
    EXPECT_EQ(grid.cell(TRIP_COL_MAT, 2), "07:02:00");
    EXPECT_EQ(grid.cell(TRIP_COL_MAA, 2), "07:00:45");
    EXPECT_EQ(grid.cell(TRIP_COL_PDAA, 2), "-75");
    EXPECT_EQ(grid.cell(TRIP_COL_PDLA, 2), "5");
    EXPECT_EQ(grid.cell(TRIP_COL_TSA, 2), "25");
    EXPECT_EQ(grid.cell(TRIP_COL_TDSA, 2), "0"); // 6 - 10, at least 0
    EXPECT_EQ(grid.cell(TRIP_COL_TCA, 2), "20");
    EXPECT_EQ(grid.cell(TRIP_COL_TCA, 1), "0"); // first stop
    EXPECT_EQ(grid.cell(TRIP_COL_NPBA, 2), "  2");
    EXPECT_EQ(grid.cell(TRIP_COL_NPAA, 2), "  1");
    // A stop without TSA shows its times but no durations or counts.
    EXPECT_EQ(grid.cell(TRIP_COL_PDAA, 3), "5");
    for (int col = TRIP_COL_TSA; col < TRIP_COL_COUNT; col++)
        EXPECT_EQ(grid.cell(col, 3), "") << col;
    EXPECT_EQ(grid.cell(TRIP_COL_MLA, 4), "");
    EXPECT_EQ(grid.cell(TRIP_COL_PDLA, 4), "");

    // The departure is the first stop's MLT: 07:00:00 plus 20 s.
    EXPECT_EQ(seconds.departure, "07:00:20");
    EXPECT_EQ(seconds.scheduledShift, "Shift: 4201");
    // No observed shift was set, so it reads none; the trip code is trip_id 100.
    const std::array<std::string, 4> metadata = {"Vehicle: 17", "Observed shift: none", "Driver: 5",
                                                 "Trip code: 100"};
    EXPECT_EQ(seconds.metadata, metadata);
    EXPECT_EQ(seconds.timesComment, "bus broke down");
    // begin_time 25000 s and end_time 26000 s render as 06:56:40 and 07:13:20.
    EXPECT_EQ(seconds.sourceHint,
              "Trip was found in file \"R0620.dat\", odometer range 1000..1200, time range 06:56:40..07:13:20");

    // Deviations in mm:ss carry a sign (-01:15, +00:05); durations such as TSA do not.
    const TripView mmss = MakeTripView(day.get(), 0, true, 0);
    EXPECT_EQ(mmss.grid.cell(TRIP_COL_PDAA, 2), "-01:15");
    EXPECT_EQ(mmss.grid.cell(TRIP_COL_PDLA, 2), "+00:05");
    EXPECT_EQ(mmss.grid.cell(TRIP_COL_TSA, 2), "00:25");

    // Trip 1 counted no passengers: its counts stay empty while TSA is shown, and with no source
    // file name the hint is empty.
    const TripView uncounted = MakeTripView(day.get(), 1, false, 0);
    EXPECT_TRUE(uncounted.recognised);
    EXPECT_FALSE(uncounted.passengersCounted);
    EXPECT_EQ(uncounted.grid.cell(TRIP_COL_NPBA, 2), "");
    EXPECT_EQ(uncounted.grid.cell(TRIP_COL_TSA, 2), "25");
    EXPECT_EQ(uncounted.sourceHint, "");

    // An unrecognised trip shows only scheduled data: MAT 26520 s reads 07:22:00, while MAA and
    // PDAA stay empty.
    const TripView unrecognised = MakeTripView(day.get(), 2, false, 0);
    EXPECT_FALSE(unrecognised.recognised);
    EXPECT_EQ(unrecognised.grid.cell(TRIP_COL_MAA, 2), "");
    EXPECT_EQ(unrecognised.grid.cell(TRIP_COL_PDAA, 2), "");
    EXPECT_EQ(unrecognised.grid.cell(TRIP_COL_MAT, 2), "07:22:00");
}

TEST_F(DayViewTest, StatusTextsExplainTheCellUnderTheMouse)
{
    DayPtr day = Load(SmallDay(1));
    const TripView view = MakeTripView(day.get(), 0, false, 0);
    // A data cell gives the column's long name followed by "at stop" and the stop cell; a heading
    // cell gives the name alone.
    EXPECT_EQ(TripCellStatusText(view.grid, TRIP_COL_PDAA, 2),
              "Punctuality Deviation on Arrival Actually at stop 2: 12 stop 1");
    EXPECT_EQ(TripCellStatusText(view.grid, TRIP_COL_PDAA, 0), "Punctuality Deviation on Arrival Actually");
    EXPECT_EQ(TripCellStatusText(view.grid, TRIP_COL_STOP, 0), "Stop number and name");
    // A column outside 0..TRIP_COL_COUNT-1 or a row past the five grid rows gives an empty text.
    EXPECT_EQ(TripCellStatusText(view.grid, TRIP_COL_COUNT, 1), "");
    EXPECT_EQ(TripCellStatusText(view.grid, 0, 5), "");
    EXPECT_EQ(TripCellStatusText(view.grid, -1, 1), "");
}

TEST(TripNumberBox, ReadsOneNumberUpToTheTripCount)
{
    struct Case {
        const char *text;
        std::optional<int> number;
    };
    // With a trip count of 7 the numbers 0 through 7 are accepted; leading blanks and trailing
    // text are ignored, while negatives, non-numbers, empty text and a value too large for an int
    // give nullopt.
    for (const Case &c : {Case{"0", 0}, Case{"7", 7}, Case{" 3x", 3}, Case{"8", std::nullopt},
                          Case{"-1", std::nullopt}, Case{"x", std::nullopt}, Case{"", std::nullopt},
                          Case{"99999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TripNumberFromText(c.text, 7), c.number);
    }
}

// ---- Flags and comments ----

class TripFlagsTest : public DayViewTest {
protected:
    void SetUp() override
    {
        // A sample company of three routes over 2020/12/01 and 2020/12/02; summary.files lists the
        // base files written.
        sample::Options options = SampleOptions(dir.path() / "company");
        options.routes = 3; // two lines: the company has a virtual route
        options.from = 20201201;
        options.to = 20201202;
        summary = MakeSample(options);
        // A fatal failure in SetUp keeps the test body from running when no file was written.
        ASSERT_FALSE(summary.files.empty());
    }

    sample::Summary summary;
};

TEST_F(TripFlagsTest, FlagAndCommentAreSavedAndReadBackByAFreshLoad)
{
    const std::string file = summary.files.front();
    ASSERT_TRUE(LoadDayOnDisplay(file)) << qdb_error_message;
    // The trip is chosen by index; its company code is kept to check that the reload puts the same
    // trip at that index.
    const int trip = DayTripCount(CurrentBaseFile) / 2;
    const int code = qdb_trip_company_code(CurrentBaseFile, trip);
    // The flag's state before the toggle, so the checks hold whichever way the sample set it.
    const bool before = qdb_trip_flag(CurrentBaseFile, trip, QDB_DONT_USE_TIMES) == 1;
    // The comment carries a non-ASCII byte, which must come back unchanged from the file.
    ASSERT_TRUE(SetTripFlagComment(CurrentBaseFile, trip, QDB_DONT_USE_PASSENGERS, "Z\xfcrich counter failed"));
    ASSERT_TRUE(ToggleTripFlag(CurrentBaseFile, trip, QDB_DONT_USE_TIMES));

    // A fresh load of the file, as the window does after a flag change.
    ASSERT_TRUE(LoadDayOnDisplay(file)) << qdb_error_message;
    ASSERT_EQ(qdb_trip_company_code(CurrentBaseFile, trip), code);
    EXPECT_EQ(qdb_trip_flag(CurrentBaseFile, trip, QDB_DONT_USE_TIMES) == 1, !before);
    EXPECT_STREQ(qdb_trip_flag_comment(CurrentBaseFile, trip, QDB_DONT_USE_PASSENGERS), "Z\xfcrich counter failed");
    const DayStatistics stats = ComputeDayStatistics(CurrentBaseFile, false);
    const std::vector<StripeBand> stripe = MeasuredStripe(CurrentBaseFile, 500);
    // After the toggle, a trip whose times were excluded before shows Usable, and the other way
    // round.
    EXPECT_EQ(stripe[static_cast<std::size_t>(trip)].times,
              before ? StripeColour::Usable : StripeColour::Excluded);
    EXPECT_GT(stats.measured, 0);
}

TEST_F(TripFlagsTest, AFailedSaveIsReportedAndLeavesTheFileUnchanged)
{
    const std::string file = summary.files.front();
    // The file's bytes and the directory listing are kept to show that a failed save changes
    // neither, not even by leaving an extra file.
    const std::string bytes = ReadFileBytes(file);
    const std::vector<std::string> names = DirectoryNames(fs::path(file).parent_path());
    ASSERT_TRUE(LoadDayOnDisplay(file));

    MessageRecorder recorder;
    {
        // The file is written only half-way, as on a full disk.
        FileSizeLimit limit(bytes.size() / 2);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(ToggleTripFlag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES));
        EXPECT_FALSE(SetTripFlagComment(CurrentBaseFile, 0, QDB_DONT_USE_TIMES, "late"));
    }
    // One box per failed call, each captioned with the handler it comes from.
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::CheckBoxDontUseXXXClick");
    EXPECT_EQ(recorder.boxes()[1].caption, "Environment Error in TFormMain::BitBtnTripCommentClick");
    EXPECT_EQ(recorder.boxes()[0].flags, BOX_OK | BOX_ICONEXCLAMATION);
    EXPECT_EQ(recorder.boxes()[0].text.rfind("Error saving changes: qdb_save: ", 0), 0u) << recorder.boxes()[0].text;
    EXPECT_NE(recorder.boxes()[0].text.find(file), std::string::npos) << recorder.boxes()[0].text;
    EXPECT_NE(recorder.boxes()[0].text.find(std::strerror(EFBIG)), std::string::npos) << recorder.boxes()[0].text;
    EXPECT_NE(recorder.boxes()[0].text.find("\r\nPlease report this error (unless the disk or file is read-only)"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(file), bytes);
    EXPECT_EQ(DirectoryNames(fs::path(file).parent_path()), names);

    // Shown anew, the day is what the file holds.
    const int flag = qdb_trip_flag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES);
    ASSERT_TRUE(LoadDayOnDisplay(file));
    EXPECT_NE(qdb_trip_flag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES), flag);
}

TEST_F(TripFlagsTest, AVirtualRouteSavesFlagsIntoTheMemberDaysOwnFile)
{
    ASSERT_FALSE(summary.virtual_route.empty());
    const fs::path company = fs::path(summary.virtual_route).parent_path();
    // The virtual route is loaded here only to get its line and route IDs for the day's file name.
    CurrentBaseFile = QDB_load_and_sort(summary.virtual_route.c_str());
    ASSERT_NE(CurrentBaseFile, nullptr) << qdb_error_message;
    // A day-list entry's file of the route names the date.
    const std::string dayName =
        qdb_filename(company.c_str(), qdb_line_ID(CurrentBaseFile), qdb_route_ID(CurrentBaseFile), 20201202);
    ASSERT_TRUE(LoadDayOnDisplay(dayName)) << qdb_error_message;
    ASSERT_GT(DayTripCount(CurrentBaseFile), 0);
    const int code = qdb_trip_company_code(CurrentBaseFile, 0);
    const bool before = qdb_trip_flag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES) == 1;
    // Both changes go to trip 0 of the assembled day, and neither may create a file under the
    // virtual route's name.
    ASSERT_TRUE(ToggleTripFlag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES));
    ASSERT_TRUE(SetTripFlagComment(CurrentBaseFile, 0, QDB_DONT_USE_TIMES, "checked"));
    EXPECT_FALSE(fs::exists(dayName)) << "no day file in the virtual route's name";

    // The member route's own base file holds the change.
    int found = 0;
    // Each member's own base file for the date is loaded and the trip matched by company code;
    // exactly one member must hold it.
    for (int rank = 0; rank < qdb_virtual_count(CurrentBaseFile); rank++) {
        const fs::path memberDir = company / qdb_virtual_basedir(CurrentBaseFile, rank);
        DayPtr member(qdb_load(qdb_filename(memberDir.c_str(), qdb_virtual_line_ID(CurrentBaseFile, rank),
                                            qdb_virtual_route_ID(CurrentBaseFile, rank), 20201202)));
        ASSERT_NE(member, nullptr) << qdb_error_message;
        for (int t = 0; t < qdb_nth(member.get()); t++) {
            if (qdb_trip_company_code(member.get(), t) != code)
                continue;
            found++;
            EXPECT_EQ(qdb_trip_flag(member.get(), t, QDB_DONT_USE_TIMES) == 1, !before);
            EXPECT_STREQ(qdb_trip_flag_comment(member.get(), t, QDB_DONT_USE_TIMES), "checked");
        }
    }
    EXPECT_EQ(found, 1);

    // Shown anew, the route's trip carries it.
    ASSERT_TRUE(LoadDayOnDisplay(dayName));
    EXPECT_EQ(qdb_trip_flag(CurrentBaseFile, 0, QDB_DONT_USE_TIMES) == 1, !before);
}

} // namespace
