// The speed analysis on small hand-built days: the table's layout, every
// definition's speeds in the cells, missing times and stretches of no
// duration left out, the percentile rows, the once-per-run question, and the
// graph on a recording canvas.
#include "analysis/SpeedTab.h"

#include "StopTimesRoute.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Statistics.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace stoptimes;
using testing_support::MessageRecorder;

namespace {

constexpr int DAY1 = 20080617;
constexpr int DAY2 = 20080618;
constexpr int T0600 = 6 * 3600;

// Stops 1 .. 3 (B, C, D at 600, 1500 and 2100 m): columns 1 B (no stretch
// ends there), 2 C (B to C, 900 m), 3 D (C to D, 600 m), 4 Total (1500 m).
constexpr int FIRST = 1, LAST = 3;
constexpr int COL_C = 2, COL_D = 3, COL_TOTAL = 4;
constexpr int ROW1 = SPEED_FIXED_ROWS; // the first trip's row

// Day 1: trip 1 runs each stretch in 60 s, dwells 20 s, 5 s TDMA; trip 2 in
// 90 s, 30 s, 10 s TDMA; trip 3 is trip 1 ten minutes later without its
// arrival at C.
void WriteDay1(Route &route)
{
    std::vector<TripSpec> trips = {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600, 90, 30, 10)},
                                   {RegularTrip(T0600 + 1200)}};
    trips[2].stops[2].maa = M;
    route.Write(MakeDay(DAY1, trips));
}

class SpeedTabTest : public ::testing::Test {
protected:
    void SetUp() override { WriteDay1(route); }

    int Collect(SpeedAnalysis &analysis, int type, bool counted = false)
    {
        analysis.SetSpeedType(type, "speed");
        CollectInput input = route.Input(FIRST, LAST);
        input.usePercentageCounting = counted;
        return analysis.Collect(input, 1000, RouteTolerance{});
    }

    Route route;
};

TEST_F(SpeedTabTest, TableLaysOutStopsDistancesAndStatisticsRows)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 3);
    const TextTable &t = analysis.Table();
    ASSERT_EQ(t.colCount(), 5);
    ASSERT_EQ(t.rowCount(), SPEED_FIXED_ROWS + 3);
    const std::vector<std::string> row0 = {"", "B", "C", "D", "Total"};
    const std::vector<std::string> row1 = {"Date and MLT[B]", "1500m", "600m", "0m", "1500m"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(t.cell(c, 0), row0[c]) << c;
        EXPECT_EQ(t.cell(c, 1), row1[c]) << c;
    }
    EXPECT_EQ(t.cell(0, 2), "15% value");
    EXPECT_EQ(t.cell(0, 3), "50% value");
    EXPECT_EQ(t.cell(0, 4), "85% value");
    EXPECT_EQ(t.cell(0, ROW1), "2008/06/17 06:00:00");
    EXPECT_EQ(t.cell(0, ROW1 + 2), "2008/06/17 06:20:00");
    // The first stop's column stays empty in the trip rows.
    for (int row = ROW1; row < t.rowCount(); ++row)
        EXPECT_EQ(t.cell(1, row), "");
    EXPECT_EQ(analysis.InfoLabel(), "Data about 3 trips collected.");
    // A cell leads to the stop that ends its stretch; "Total" to the last stop.
    EXPECT_EQ(analysis.CellStop(1), 1);
    EXPECT_EQ(analysis.CellStop(COL_C), 2);
    EXPECT_EQ(analysis.CellStop(COL_TOTAL), 3);
}

TEST_F(SpeedTabTest, EachDefinitionGivesItsSpeedsPerStretchAndOverTheSection)
{
    struct Case {
        const char *name;
        int type;
        int row, column;
        const char *expected; // km/h
    };
    const Case cases[] = {
        // Trip 1: B to C takes 80 s departure to departure, 60 s running.
        {"operational ends at the departure", SPEED_OPERATIONAL, ROW1, COL_C, "40.5"},
        {"operational of the last stretch ends at the arrival", SPEED_OPERATIONAL, ROW1, COL_D, "36.0"},
        {"operational over the section", SPEED_OPERATIONAL, ROW1, COL_TOTAL, "38.6"}, // 1500 m in 140 s
        {"passing leaves out the dwell", SPEED_PASSING, ROW1, COL_C, "54.0"},
        {"passing over the section", SPEED_PASSING, ROW1, COL_TOTAL, "45.0"},
        {"company leaves out the delay", SPEED_COMPANY, ROW1, COL_C, "43.2"},    // 75 s
        {"company over the section", SPEED_COMPANY, ROW1, COL_TOTAL, "41.5"},    // 130 s
        {"running leaves out dwell and delay", SPEED_RUNNING, ROW1, COL_C, "58.9"}, // 55 s
        {"running over the section", SPEED_RUNNING, ROW1, COL_TOTAL, "49.1"},    // 110 s
        {"maximum ends at the arrival", SPEED_MAXIMUM, ROW1, COL_C, "54.0"},
        {"maximum over the section", SPEED_MAXIMUM, ROW1, COL_TOTAL, "38.6"},
        // Trip 2.
        {"the slower trip", SPEED_OPERATIONAL, ROW1 + 1, COL_C, "27.0"},
        // Trip 3 has no arrival at C.
        {"operational does not need the arrival", SPEED_OPERATIONAL, ROW1 + 2, COL_C, "40.5"},
        {"passing into a missing arrival", SPEED_PASSING, ROW1 + 2, COL_C, ""},
        {"passing out of it", SPEED_PASSING, ROW1 + 2, COL_D, "36.0"},
        {"passing over the section with it", SPEED_PASSING, ROW1 + 2, COL_TOTAL, ""},
        {"maximum into it", SPEED_MAXIMUM, ROW1 + 2, COL_C, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpeedAnalysis analysis;
        ASSERT_EQ(Collect(analysis, c.type), 3);
        EXPECT_EQ(analysis.Table().cell(c.column, c.row), c.expected);
    }
}

// A stretch's length may differ a little from day to day (within the route
// tolerance): each day's trips take that day's length, even with the same
// seconds as a trip of another day.
TEST_F(SpeedTabTest, ADayWithALongerStretchGivesItsOwnSpeeds)
{
    builder::BaseFileDescription day2 = MakeDay(DAY2, {{RegularTrip(T0600)}});
    day2.modules[3].distance = 2130; // C to D 630 m instead of 600
    route.Write(day2);
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 4);
    const TextTable &t = analysis.Table();
    ASSERT_EQ(t.cell(0, ROW1 + 3), "2008/06/18 06:00:00");
    // Day 1's trip 1 and day 2's trip: 80 s to C, 60 s from C to D's arrival, 140 s in all.
    EXPECT_EQ(t.cell(COL_C, ROW1), "40.5");
    EXPECT_EQ(t.cell(COL_D, ROW1), "36.0");
    EXPECT_EQ(t.cell(COL_TOTAL, ROW1), "38.6");
    EXPECT_EQ(t.cell(COL_C, ROW1 + 3), "40.5");
    EXPECT_EQ(t.cell(COL_D, ROW1 + 3), "37.8");     // 630 m in 60 s
    EXPECT_EQ(t.cell(COL_TOTAL, ROW1 + 3), "39.3"); // 1530 m in 140 s
    EXPECT_DOUBLE_EQ(analysis.StatisticsAt(3).speeds.maximum, 630 * 3.6 / 60);
}

TEST_F(SpeedTabTest, StatisticsCountOnlyTheTripsWithASpeed)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_PASSING), 3);
    const SpeedStatistics &c = analysis.StatisticsAt(2); // stretch B to C
    ASSERT_EQ(c.speeds.count, 2);
    EXPECT_DOUBLE_EQ(c.speeds.Mean(), (54.0 + 36.0) / 2);
    EXPECT_DOUBLE_EQ(c.speeds.maximum, 54.0);
    EXPECT_DOUBLE_EQ(c.speeds.minimum, 36.0);
    EXPECT_EQ(analysis.StatisticsAt(3).speeds.count, 3);
    EXPECT_EQ(analysis.StatisticsAt(4).speeds.count, 2); // the section
}

TEST_F(SpeedTabTest, CalculatedRowsSpreadAFixedZAroundTheMean)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 3);
    // B to C: 40.5, 27.0 and 40.5 km/h.
    const SpeedStatistics &s = analysis.StatisticsAt(2);
    const double spread = 1.04 * SDev(3, 108.0, 40.5 * 40.5 * 2 + 27.0 * 27.0);
    EXPECT_DOUBLE_EQ(s.p50, 36.0);
    EXPECT_NEAR(s.p15, 36.0 - spread, 1e-9);
    EXPECT_NEAR(s.p85, 36.0 + spread, 1e-9);
    const TextTable &t = analysis.Table();
    EXPECT_EQ(t.cell(COL_C, 2), DoubleToCell(36.0 - spread, 1));
    EXPECT_EQ(t.cell(COL_C, 3), "36.0");
    EXPECT_EQ(t.cell(COL_C, 4), DoubleToCell(36.0 + spread, 1));
}

TEST_F(SpeedTabTest, CountedRowsArePercentilesOfTheColumn)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_PASSING, true), 3);
    // B to C: 54.0 and 36.0 (trip 3 has none).
    const double values[] = {36.0, 54.0};
    const SpeedStatistics &s = analysis.StatisticsAt(2);
    EXPECT_DOUBLE_EQ(s.p15, Percentile(values, 2, 0.15));
    EXPECT_DOUBLE_EQ(s.p50, Percentile(values, 2, 0.5));
    EXPECT_DOUBLE_EQ(s.p85, Percentile(values, 2, 0.85));
}

TEST_F(SpeedTabTest, OneTripGivesEqualRows)
{
    Route single;
    single.Write(MakeDay(DAY1, {{RegularTrip(T0600)}}));
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_OPERATIONAL, "Operational speed");
    ASSERT_EQ(analysis.Collect(single.Input(FIRST, LAST), 1000, RouteTolerance{}), 1);
    const SpeedStatistics &s = analysis.StatisticsAt(2);
    EXPECT_EQ(s.p15, s.p50);
    EXPECT_EQ(s.p85, s.p50);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 1 trip collected.");
}

// Navy bars from the 15 % to the 85 % value, as the graph drew them.
std::size_t NavyBars(const RecordingCanvas &canvas)
{
    std::size_t bars = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::FillRect))
        bars += r.brush.colour == clNavy;
    return bars;
}

TEST_F(SpeedTabTest, OneTripDrawsNoBar)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 3);
    RecordingCanvas three(800, 600);
    analysis.DrawImage(three, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    EXPECT_EQ(NavyBars(three), 3u); // C, D and the section

    Route single;
    single.Write(MakeDay(DAY1, {{RegularTrip(T0600)}}));
    ASSERT_EQ(analysis.Collect(single.Input(FIRST, LAST), 1000, RouteTolerance{}), 1);
    RecordingCanvas one(800, 600);
    analysis.DrawImage(one, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    EXPECT_EQ(NavyBars(one), 0u);
}

TEST_F(SpeedTabTest, GraphIsCutAt200)
{
    Route fast;
    fast.Write(MakeDay(DAY1, {{RegularTrip(T0600, 10)}})); // 900 m in 10 s: 324 km/h
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_PASSING, "Passing speed");
    ASSERT_EQ(analysis.Collect(fast.Input(FIRST, LAST), 1000, RouteTolerance{}), 1);
    ASSERT_EQ(analysis.Table().cell(COL_C, ROW1), "324.0");
    RecordingCanvas canvas(800, 600);
    analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    bool labelled200 = false;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text)) {
        const std::optional<double> number = CellToDouble(r.text);
        if (!number)
            continue;
        labelled200 = labelled200 || *number == 200;
        EXPECT_LE(*number, 200) << r.text;
    }
    EXPECT_TRUE(labelled200);
}

// The speed scale spans the speeds as the table shows them, rounded out to
// tens: with a unit of 1743 m, B to C in 60 s runs at 30.98, shown 31.0,
// which takes the scale up to 40 where the raw speed would stop at 30.
TEST_F(SpeedTabTest, GraphSpansTheSpeedsShown)
{
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_PASSING, "Passing speed");
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1743, RouteTolerance{}), 3);
    const TableNumbers &numbers = analysis.Numbers();
    double lowest = 1e9, highest = -1e9;
    for (int column = 0; column < numbers.Columns(); ++column)
        for (int row = 0; row < numbers.Rows(); ++row)
            if (const std::optional<double> speed = numbers.Value(column, row)) {
                lowest = std::min(lowest, *speed);
                highest = std::max(highest, *speed);
            }
    EXPECT_EQ(lowest, 13.8);  // C to D in 90 s: 13.77
    EXPECT_EQ(highest, 31.0); // B to C in 60 s: 30.98
    RecordingCanvas canvas(800, 600);
    analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    // The value axis is labelled every ten from 10 to 40 (the header's
    // numbers are counts and times below 40).
    std::vector<double> labels;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        if (const std::optional<double> number = CellToDouble(r.text))
            labels.push_back(*number);
    const auto labelled = [&labels](double value) {
        return std::find(labels.begin(), labels.end(), value) != labels.end();
    };
    EXPECT_TRUE(labelled(10));
    EXPECT_TRUE(labelled(40));
    EXPECT_FALSE(labelled(50));
}

TEST_F(SpeedTabTest, AStretchOfNoDurationHasNoSpeed)
{
    Route zero;
    std::vector<TripSpec> trips = {{RegularTrip(T0600)}};
    trips[0].stops[2].maa = trips[0].stops[1].mla; // arrives at C as it leaves B
    zero.Write(MakeDay(DAY1, trips));
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_PASSING, "Passing speed");
    ASSERT_EQ(analysis.Collect(zero.Input(FIRST, LAST), 1000, RouteTolerance{}), 1);
    EXPECT_EQ(analysis.Table().cell(COL_C, ROW1), "");
    EXPECT_EQ(analysis.StatisticsAt(2).speeds.count, 0);
    EXPECT_EQ(analysis.Table().cell(COL_C, 3), ""); // no 50 % value either
}

// Without a length a stretch has no speed, however long its trips take:
// with no distance unit none has one; a stop without a distance leaves
// empty the stretches it ends or starts and the whole section.
TEST_F(SpeedTabTest, AStretchWithoutALengthHasNoSpeed)
{
    struct Case {
        const char *name;
        int missingDistanceAt; // a module, or -1
        int distanceUnit;
        bool c, d, total; // whether the column has speeds
    };
    const Case cases[] = {
        {"no distance unit", -1, 0, false, false, false},
        {"a negative distance unit", -1, -1000, false, false, false},
        {"no distance at stop D", 3, 1000, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Route own;
        builder::BaseFileDescription day = MakeDay(DAY1, {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600)}});
        if (c.missingDistanceAt >= 0)
            day.modules[static_cast<std::size_t>(c.missingDistanceAt)].distance = builder::MISSING;
        own.Write(day);
        SpeedAnalysis analysis;
        analysis.SetSpeedType(SPEED_OPERATIONAL, "Operational speed");
        ASSERT_EQ(analysis.Collect(own.Input(FIRST, LAST), c.distanceUnit, RouteTolerance{}), 2);
        const bool has[] = {c.c, c.d, c.total};
        const int columns[] = {COL_C, COL_D, COL_TOTAL};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("column " + std::to_string(columns[i]));
            for (int row = ROW1; row < ROW1 + 2; ++row)
                EXPECT_EQ(analysis.Table().cell(columns[i], row).empty(), !has[i]);
            EXPECT_EQ(analysis.StatisticsAt(FIRST + 1 + i).speeds.count, has[i] ? 2 : 0);
        }
    }
}

TEST_F(SpeedTabTest, MilesPerHourWithTheMileUnit)
{
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_PASSING, "Passing speed");
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1609, RouteTolerance{}), 3);
    EXPECT_EQ(analysis.Table().cell(COL_C, ROW1), DoubleToCell(900 * 3600.0 / 1609 / 60, 1));
}

TEST_F(SpeedTabTest, ImpossibleDeviationIsAskedOnceAndSkipsTheTrips)
{
    std::vector<TripSpec> trips = {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600)}, {RegularTrip(T0600 + 1200)}};
    trips[0].stops[LAST].maa = trips[0].stops[LAST].mat + 10001;
    trips[1].stops[LAST].maa = trips[1].stops[LAST].mat - 10001;
    route.Write(MakeDay(DAY2, trips));

    MessageRecorder messages;
    messages.Script({ANSWER_YES});
    SpeedAnalysis analysis;
    EXPECT_EQ(Collect(analysis, SPEED_OPERATIONAL), 4);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Error");
    EXPECT_NE(messages.boxes()[0].text.find("Stop D\nTrip  2008/06/18 06:00:00"), std::string::npos)
        << messages.boxes()[0].text;
    EXPECT_NE(messages.boxes()[0].text.find("Continue collecting (ignoring trips with this problem) ?"),
              std::string::npos);
    EXPECT_EQ(analysis.Table().cell(0, ROW1 + 3), "2008/06/18 06:20:00");

    // The next run asks again.
    messages.clear();
    messages.Script({ANSWER_YES});
    EXPECT_EQ(Collect(analysis, SPEED_OPERATIONAL), 4);
    EXPECT_EQ(messages.boxes().size(), 1u);
}

TEST_F(SpeedTabTest, TitlesNameTheSpeed)
{
    SpeedAnalysis analysis;
    analysis.SetSpeedType(SPEED_COMPANY, "company speed");
    EXPECT_EQ(analysis.Title(0), "Company speed (min, 15%, mean, 85% and max)");
    EXPECT_EQ(analysis.Title(1), "Mean, 15%, 85% and individual Company speeds");
}

TEST_F(SpeedTabTest, GraphDrawsOneFigurePerStretchAndTheSection)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 3);
    RecordingCanvas canvas(800, 600);
    GraphView view;
    analysis.DrawImage(canvas, view, true, 10, 10, 800, 10, 10, 600);
    EXPECT_GT(canvas.count(RecordingCanvas::Op::Line), 0u);
    EXPECT_GT(canvas.count(RecordingCanvas::Op::FillRect) + canvas.count(RecordingCanvas::Op::Rectangle), 0u);

    // Tab 1 adds a green tick for every trip's speed.
    RecordingCanvas ticks(800, 600);
    view.tab = 1;
    analysis.DrawImage(ticks, view, true, 10, 10, 800, 10, 10, 600);
    std::size_t green = 0;
    for (const RecordingCanvas::Record &r : ticks.records)
        green += r.pen.colour == clGreen;
    EXPECT_GT(green, 0u);

    // Proportional spacing and box-and-whiskers draw too, one box per figure.
    for (const bool proportional : {false, true}) {
        RecordingCanvas boxes(800, 600);
        GraphView boxed;
        boxed.proportionalSpacing = proportional;
        boxed.boxAndWhiskers = true;
        analysis.DrawImage(boxes, boxed, true, 10, 10, 800, 10, 10, 600);
        EXPECT_GE(boxes.count(RecordingCanvas::Op::Rectangle), 3u) << proportional; // C, D and the section
    }

    // Nothing at all while a collection runs.
    RecordingCanvas busy(800, 600);
    Collecting = true;
    analysis.DrawImage(busy, view, true, 10, 10, 800, 10, 10, 600);
    Collecting = false;
    EXPECT_TRUE(busy.records.empty());
}

TEST_F(SpeedTabTest, GraphWithoutTripsDrawsOnlyItsFrame)
{
    SpeedAnalysis analysis;
    ASSERT_EQ(Collect(analysis, SPEED_OPERATIONAL), 3);
    RecordingCanvas full(800, 600);
    analysis.DrawImage(full, GraphView{}, true, 10, 10, 800, 10, 10, 600);

    CollectInput input = route.Input(FIRST, LAST);
    input.earliestDeparture = 20 * 3600; // no trip departs this late
    ASSERT_EQ(analysis.Collect(input, 1000, RouteTolerance{}), 0);
    RecordingCanvas empty(800, 600);
    analysis.DrawImage(empty, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    EXPECT_FALSE(empty.records.empty());
    EXPECT_LT(empty.records.size(), full.records.size());
}

// Stop B placed beyond the route's last stop (9000 m; H lies at 4800 m): a
// trip over A .. H no longer reaches B by position, so its records do not
// make one row over the section A .. E, and its speeds are read stretch by
// stretch, from its records where the accessors would read them and else as
// the accessors give them. B's arrival and departure are then missing, its
// TDMA (read by its rank) is not. Worked out by hand from the trips' times:
// trip 1 runs 60 s, dwells 20 s, 5 s TDMA; trip 2 runs 90 s, dwells 30 s,
// 10 s TDMA; C to D is 600 m, D to E 900 m, A to E 3000 m.
TEST(SpeedTabStretchByStretch, AStopOutsideTheTripsReachLeavesOnlyItsStretchesEmpty)
{
    Route odd;
    builder::BaseFileDescription day =
        MakeDay(DAY1, {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600, 90, 30, 10)}});
    day.modules[1].distance = 9000;
    odd.Write(day);
    {
        const char *file = qdb_filename(odd.source.lineRouteDirectory.c_str(), "12", "3", DAY1);
        ASSERT_NE(file, nullptr);
        RouteDayPtr loaded(qdb_load(file));
        ASSERT_NE(loaded, nullptr) << qdb_error_message;
        ObjectRecords records;
        records.BeginRun();
        records.Trip(loaded.get(), 0, 0, 4, QDB_MODULE);
        ASSERT_EQ(records.Row(), nullptr); // the path under test
    }
    struct Case {
        const char *name;
        int type;
        int trip;
        // Columns C (C to D), D (D to E) and Total; A to B and B to C stay empty.
        const char *toD, *toE, *total;
    };
    const Case cases[] = {
        {"operational", SPEED_OPERATIONAL, 0, "27.0", "54.0", "36.0"}, // 80 s, 60 s to the arrival, 300 s
        {"operational", SPEED_OPERATIONAL, 1, "18.0", "36.0", "24.0"}, // 120 s, 90 s, 450 s
        {"passing", SPEED_PASSING, 0, "36.0", "54.0", ""},             // 60 s, 60 s; B's runs missing
        {"passing", SPEED_PASSING, 1, "24.0", "36.0", ""},
        {"company", SPEED_COMPANY, 0, "28.8", "58.9", "38.6"},         // 75 s, 55 s, 300 - 4 x 5 s
        {"company", SPEED_COMPANY, 1, "19.6", "40.5", "26.3"},         // 110 s, 80 s, 450 - 4 x 10 s
        {"running", SPEED_RUNNING, 0, "39.3", "58.9", ""},             // 55 s, 55 s
        {"running", SPEED_RUNNING, 1, "27.0", "40.5", ""},             // 80 s, 80 s
        {"maximum", SPEED_MAXIMUM, 0, "36.0", "54.0", "36.0"},         // 60 s, 60 s, 300 s
        {"maximum", SPEED_MAXIMUM, 1, "24.0", "36.0", "24.0"},         // 90 s, 90 s, 450 s
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", trip " + std::to_string(c.trip + 1));
        SpeedAnalysis analysis;
        analysis.SetSpeedType(c.type, c.name);
        // B's stretch is negative: the day must still be the same route as itself.
        ASSERT_EQ(analysis.Collect(odd.Input(0, 4), 1000, RouteTolerance{}), 2);
        const TextTable &t = analysis.Table();
        const int row = SPEED_FIXED_ROWS + c.trip;
        const std::vector<std::string> expected = {"", "", "", c.toD, c.toE, c.total}; // A, B, C, D, E, Total
        for (int column = 1; column <= 6; ++column)
            EXPECT_EQ(t.cell(column, row), expected[static_cast<std::size_t>(column - 1)]) << "column " << column;
    }
}

} // namespace
