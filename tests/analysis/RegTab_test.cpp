// Irregularity at stops and of trips on tiny hand-made days: the trip
// before, values on and off the headway, what cannot be computed, the
// irregularity classes, the track bar, the trip columns, rows and cells of
// the time-of-day analysis, and both analyses' graphs.
#include "analysis/RegDayTab.h"
#include "analysis/RegTab.h"

#include "AnalysisTestSupport.h"
#include "CanvasChecks.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace analysistest;
using RegTab::TimesUsed;
using testing_support::MessageRecorder;

namespace {

constexpr int MODULES = 3;
constexpr int DATE = 20080617;
constexpr int M = builder::MISSING;
constexpr int SIX = 6 * 3600;

// One trip: its scheduled departure at module 0 (two minutes from stop to
// stop, arrival 20 s before departure), how late it runs everywhere, and
// what is missing or flagged.
struct TripPlan {
    int leaves = SIX;
    int late = 0;
    bool dontUseTimes = false;
    int missingAt = -1; // module without recorded times
};

builder::BaseFileDescription Day(int date, const std::vector<TripPlan> &trips)
{
    builder::BaseFileDescription d;
    d.date = date;
    AddModules(d, MODULES);
    int id = 1;
    for (const TripPlan &plan : trips) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.flags = {true, false, plan.dontUseTimes, false};
        trip.stops.resize(MODULES);
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            stop.mlt = plan.leaves + 120 * m;
            stop.mat = m == 0 ? stop.mlt : stop.mlt - 20;
            stop.maa = m == plan.missingAt ? M : stop.mat + plan.late;
            stop.mla = m == plan.missingAt ? M : stop.mlt + plan.late;
        }
        d.trips.push_back(trip);
    }
    return d;
}

int Show(RegTab::Regularity &analysis, const std::vector<Qdb_handle> &days, bool counting = false)
{
    return analysis.Show(
        [&](const CollectFunction &callback, DaysUsed &summary) {
            return OfferTrips(days, 0, MODULES - 1, counting, callback, summary);
        },
        RouteTolerance{0.05f, 10});
}

std::vector<std::string> Row(const TextTable &table, int row)
{
    std::vector<std::string> cells;
    for (int column = 0; column < table.colCount(); ++column)
        cells.push_back(table.cell(column, row));
    return cells;
}

TEST(RegTabIrregularity, OnOffAndWithoutAHeadway)
{
    struct Case {
        const char *name;
        int actual, scheduled;
        std::optional<double> expected;
    } cases[] = {
        {"on the headway", 600, 600, 0.0},
        {"half of it", 300, 600, 50.0},
        {"one and a half", 900, 600, 50.0},
        {"overtaken: the vehicle before came later", -60, 600, 110.0},
        {"a tenth late", 660, 600, 10.0},
        {"scheduled at one moment", 30, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegTab::Irregularity(c.actual, c.scheduled), c.expected);
    }
    // A missing time at either trip.
    EXPECT_EQ(RegTab::HeadwayIrregularity(1000, 1000, 400, 400), 0.0);
    for (int missing = 0; missing < 4; ++missing) {
        int t[4] = {1000, 1000, 400, 400};
        t[missing] = -1;
        EXPECT_FALSE(RegTab::HeadwayIrregularity(t[0], t[1], t[2], t[3])) << missing;
    }
}

TEST(RegTabIrregularity, ClassesAtTheirBounds)
{
    const std::vector<std::int32_t> bounds = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    struct Case {
        double value;
        int expected;
    } cases[] = {{-0.1, 0}, {0, 1}, {9.99, 1}, {10, 2}, {90, 10}, {99.99, 10}, {100, 10}, {250, 10}};
    for (const Case &c : cases)
        EXPECT_EQ(RegTab::IrregularityClass(bounds, c.value), c.expected) << c.value;
}

class RegTabTest : public ::testing::Test {
protected:
    DayFiles files;
};

TEST_F(RegTabTest, RowsOnlyForTripsWithAUsableTripBefore)
{
    // 06:00 first (no row), 06:10 on its headway, 06:20 flagged (its own row
    // is there: the collector, not the analysis, refuses flagged trips),
    // 06:30 after the flagged one (no row), 06:40 half a headway late,
    // 06:50 missing its times at module 1.
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600}, {SIX + 1200, 0, true}, {SIX + 1800},
                                        {SIX + 2400, 300}, {SIX + 3000, 300, false, 1}}));
    RegTab::Regularity analysis;
    analysis.view.times = TimesUsed::ArrivalAndDeparture;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 4);
    const TextTable &table = analysis.Table();
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(table, 0), (Cells{"Date and MLT[0 A]", "0 A", "0 L", "1 A", "1 L", "2 A", "2 L"}));
    EXPECT_EQ(Row(table, 2), (Cells{"2008/06/17 06:10:00", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"}));
    EXPECT_EQ(Row(table, 3), (Cells{"2008/06/17 06:20:00", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"}));
    EXPECT_EQ(Row(table, 4), (Cells{"2008/06/17 06:40:00", "50.0", "50.0", "50.0", "50.0", "50.0", "50.0"}));
    EXPECT_EQ(Row(table, 5), (Cells{"2008/06/17 06:50:00", "0.0", "0.0", "", "", "0.0", "0.0"}));
    // Means over the values there are: module 1 has one fewer.
    EXPECT_EQ(Row(table, 1), (Cells{"50% value", "12.5", "12.5", "16.7", "16.7", "12.5", "12.5"}));
    EXPECT_EQ(analysis.Statistics(1).arrival.count, 3);
    EXPECT_EQ(analysis.Statistics(1).departure.count, 3);
    EXPECT_DOUBLE_EQ(analysis.Statistics(1).arrival.maximum, 50.0);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 4 trips collected.");
}

// With detectors the objects are no longer stops one after the other: a
// stop's times come from the trip's records one by one, a beacon's passing
// from the accessors, each set against the same object of the trip before.
TEST_F(RegTabTest, DetectorsBetweenTheStops)
{
    // 06:10 and 06:20 a minute late and on time: 660 s and 540 s after the
    // one before on a 600 s headway everywhere, 06:20 without times at
    // module 1; a beacon half-way from module 0 to 1, passed 60 s after
    // leaving module 0.
    builder::BaseFileDescription d = Day(DATE, {{SIX}, {SIX + 600, 60}, {SIX + 1200, 0, false, 1}});
    d.beacons = {{71, 300}};
    const int late[] = {0, 60, 0};
    for (std::size_t t = 0; t < d.trips.size(); ++t)
        d.trips[t].mpma = {SIX + 600 * static_cast<int>(t) + 60 + late[t]};
    DayPtr day = files.Write(d);
    RegTab::Regularity analysis;
    analysis.view.includeDetectors = true;
    analysis.view.times = TimesUsed::ArrivalAndDeparture;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 2);
    ASSERT_EQ(analysis.DataColumns(), 8); // module 0, the beacon, modules 1 and 2
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(analysis.Table(), 2),
              (Cells{"2008/06/17 06:10:00", "10.0", "10.0", "10.0", "10.0", "10.0", "10.0", "10.0", "10.0"}));
    EXPECT_EQ(Row(analysis.Table(), 3),
              (Cells{"2008/06/17 06:20:00", "10.0", "10.0", "10.0", "10.0", "", "", "10.0", "10.0"}));
    EXPECT_EQ(analysis.Statistics(2).arrival.count, 1); // module 1
    EXPECT_EQ(analysis.Statistics(1).departure.count, 2); // the beacon
}

TEST_F(RegTabTest, TripsScheduledAtOneMomentGiveEmptyCellsAndCountNothing)
{
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX, 45}, {SIX + 600, 45}}));
    RegTab::Regularity analysis;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}, true), 2);
    const TextTable &table = analysis.Table();
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(table, 2), (Cells{"2008/06/17 06:00:00", "", "", ""}));
    EXPECT_EQ(Row(table, 3), (Cells{"2008/06/17 06:10:00", "0.0", "0.0", "0.0"}));
    EXPECT_EQ(Row(table, 1), (Cells{"50% value", "0.0", "0.0", "0.0"}));
    EXPECT_EQ(analysis.Statistics(0).departure.count, 1);
}

TEST_F(RegTabTest, MixedTimesUseTheArrivalAtTheLastStopOnly)
{
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600, 60}}));
    RegTab::Regularity analysis;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 1);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(analysis.Table(), 0), (Cells{"Date and MLT[0 L]", "0 L", "1 L", "2 A"}));
    EXPECT_EQ(Row(analysis.Table(), 2), (Cells{"2008/06/17 06:10:00", "10.0", "10.0", "10.0"}));
    EXPECT_EQ(analysis.Title(RegTab::TAB_MEAN_MAX), "Irregularity (mean, max)");
    EXPECT_EQ(analysis.Title(RegTab::TAB_ALL_TRIPS), "Individual irregularity and mean");
}

TEST_F(RegTabTest, ClassCountsOfAColumn)
{
    // Headways of 600 s off by 0, 60, 300, 600 and 900 s: 0, 10, 50, 100, 150 %.
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600}, {SIX + 1200, 60}, {SIX + 1800, 360},
                                        {SIX + 2400, 960}, {SIX + 3000, 1860}}));
    RegTab::Regularity analysis;
    analysis.view.times = TimesUsed::Departure;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 5);
    const std::vector<std::int32_t> bounds = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    // 100 and 150 % fall into the last class, the one from 90 on.
    EXPECT_EQ(analysis.ClassCounts(1, bounds), (std::vector<int>{0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2}));
}

// The distribution at the track bar's column: a box per class with a
// value, as high as its share, from its lower bound to its upper one.
TEST_F(RegTabTest, GraphsOfTheCollectedValues)
{
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600}, {SIX + 1200, 60}, {SIX + 1800, 360},
                                        {SIX + 2400, 960}, {SIX + 3000, 1860}}));
    RegTab::Regularity analysis(nullptr, files.Opener());
    analysis.view.times = TimesUsed::Departure;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 5);
    const std::vector<std::int32_t> bounds = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    auto draw = [&](int tab, RecordingCanvas &canvas) {
        GraphView view;
        view.tab = tab;
        analysis.DrawImage(canvas, view, bounds, false, 10, 10, 1000, 10, 10, 800);
    };

    RecordingCanvas distribution;
    draw(RegTab::TAB_DISTRIBUTION, distribution);
    scaleinfo *graph = analysis.Graph();
    ASSERT_NE(graph, nullptr);
    std::vector<CanvasRect> boxes;
    for (const RecordingCanvas::Record &r : distribution.recordsOf(RecordingCanvas::Op::FillRect))
        if (r.rect.bottom == graph->topix(2, 0) && r.brush.colour != clWhite)
            boxes.push_back(r.rect);
    std::sort(boxes.begin(), boxes.end(), [](const CanvasRect &a, const CanvasRect &b) { return a.left < b.left; });
    ASSERT_EQ(boxes.size(), 4u); // 0 .. 10, 10 .. 20, 50 .. 60, from 90 on
    EXPECT_EQ(boxes[0].left, graph->topix(0, 0));
    EXPECT_EQ(boxes[0].top, graph->topix(2, 20));
    EXPECT_EQ(boxes[1].left, graph->topix(0, 10));
    EXPECT_EQ(boxes[2].left, graph->topix(0, 50));
    EXPECT_EQ(boxes[3].left, graph->topix(0, 90));
    EXPECT_EQ(boxes[3].top, graph->topix(2, 40));
    EXPECT_EQ(boxes[3].right, graph->axispos(3) - distribution.textWidth(" ") / 2);

    // The largest values in red and every trip in green, the 50 % line in black.
    for (int tab : {RegTab::TAB_MEAN_MAX, RegTab::TAB_ALL_TRIPS}) {
        RecordingCanvas canvas;
        draw(tab, canvas);
        int red = 0, green = 0, black = 0;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line)) {
            red += r.pen.colour == clRed ? 1 : 0;
            green += r.pen.colour == clGreen ? 1 : 0;
            black += r.pen.colour == clBlack && r.pen.width > 1 ? 1 : 0;
        }
        EXPECT_EQ(red, tab == RegTab::TAB_MEAN_MAX ? MODULES - 1 : 0) << tab;
        EXPECT_EQ(green, tab == RegTab::TAB_ALL_TRIPS ? 5 * (MODULES - 1) : 0) << tab;
        EXPECT_GE(black, MODULES - 1) << tab;
    }
}

TEST_F(RegTabTest, TrackBarKeepsTheStopWhenColumnsDoubleAndHalve)
{
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600}}));
    RegTab::Regularity analysis;
    MessageRecorder none;
    ASSERT_EQ(Show(analysis, {day.get()}), 1);
    EXPECT_EQ(analysis.TrackBarMaximum(), 2);
    analysis.SetTrackBarPosition(1);
    analysis.view.times = TimesUsed::ArrivalAndDeparture;
    ASSERT_EQ(Show(analysis, {day.get()}), 1);
    EXPECT_EQ(analysis.TrackBarMaximum(), 5);
    EXPECT_EQ(analysis.TrackBarPosition(), 3); // stop 1, its departure column
    analysis.view.times = TimesUsed::Mixed;
    ASSERT_EQ(Show(analysis, {day.get()}), 1);
    EXPECT_EQ(analysis.TrackBarPosition(), 1);
}

// ---- Irregularity of trips by time of day ----------------------------------

int ShowDay(RegDayTab::TripRegularity &analysis, const std::vector<Qdb_handle> &days, int earliest = 0)
{
    return analysis.Show(
        [&](const CollectFunction &callback, DaysUsed &summary) {
            return OfferTrips(days, 0, MODULES - 1, false, callback, summary);
        },
        earliest, 108000, RouteTolerance{0.05f, 10});
}

TEST_F(RegTabTest, TripColumnsLeaveOutTheFirstTripOfTheWindow)
{
    DayPtr day = files.Write(Day(DATE, {{SIX - 600}, {SIX}, {SIX + 600}, {SIX + 1500}}));
    RegDayTab::TripRegularity analysis;
    MessageRecorder none;
    ASSERT_EQ(ShowDay(analysis, {day.get()}, SIX), 3);
    using Cells = std::vector<std::string>;
    // The 05:50 trip is before the window, so 06:00 has a column; the window's
    // first trip would not have had one.
    EXPECT_EQ(Row(analysis.Table(), 0), (Cells{"Date \\ trip", "06:00:00", "06:10:00", "06:25:00"}));
    ASSERT_EQ(analysis.Columns().size(), 3u);
    EXPECT_DOUBLE_EQ(analysis.Columns()[2].scheduledHeadway, 900);
    EXPECT_DOUBLE_EQ(analysis.LargestHeadway(), 900);

    ASSERT_EQ(ShowDay(analysis, {day.get()}, SIX - 600), 3);
    EXPECT_EQ(Row(analysis.Table(), 0), (Cells{"Date \\ trip", "06:00:00", "06:10:00", "06:25:00"}));
}

TEST_F(RegTabTest, TripValuesOfTheThreeTypes)
{
    // Two trips a date: 06:10 on its headway of 600 s, 06:25 300 s late on
    // its 900 s: 1200 s after the one before.
    DayPtr first = files.Write(Day(DATE, {{SIX}, {SIX + 600}, {SIX + 1500, 300}}));
    DayPtr second = files.Write(Day(DATE + 1, {{SIX}, {SIX + 600, 60}, {SIX + 1500}}));
    struct Case {
        RegDayTab::RegularityType type;
        std::vector<std::string> first, second;
    } cases[] = {
        {RegDayTab::RegularityType::AbsoluteIrregularity,
         {"2008/06/17", "0.0", "33.3"}, {"2008/06/18", "10.0", "6.7"}},
        {RegDayTab::RegularityType::SignedIrregularity,
         {"2008/06/17", "0.0", "33.3"}, {"2008/06/18", "10.0", "-6.7"}},
        {RegDayTab::RegularityType::ExpectedWaitingTime,
         {"2008/06/17", "300.0", "600.0"}, {"2008/06/18", "330.0", "420.0"}},
    };
    for (const Case &c : cases) {
        RegDayTab::TripRegularity analysis;
        analysis.type = c.type;
        MessageRecorder none;
        ASSERT_EQ(ShowDay(analysis, {first.get(), second.get()}), 4);
        const TextTable &table = analysis.Table();
        ASSERT_EQ(table.rowCount(), 4);
        EXPECT_EQ(Row(table, 2), c.first);
        EXPECT_EQ(Row(table, 3), c.second);
    }
}

// The scheduled headways as red ticks at each trip (halved into the
// scheduled waiting time), the 50 % values as black steps.
TEST_F(RegTabTest, TripGraphsShowHeadwaysAndSteps)
{
    DayPtr day = files.Write(Day(DATE, {{SIX}, {SIX + 600}, {SIX + 1500, 300}, {SIX + 2100}}));
    for (RegDayTab::RegularityType type :
         {RegDayTab::RegularityType::AbsoluteIrregularity, RegDayTab::RegularityType::ExpectedWaitingTime}) {
        const bool waiting = type == RegDayTab::RegularityType::ExpectedWaitingTime;
        RegDayTab::TripRegularity analysis(nullptr, files.Opener());
        analysis.type = type;
        MessageRecorder none;
        ASSERT_EQ(ShowDay(analysis, {day.get()}), 3);
        ASSERT_EQ(analysis.Columns().size(), 3u);
        GraphView view;
        view.tab = RegDayTab::TAB_HEADWAY;
        RecordingCanvas canvas;
        analysis.DrawImage(canvas, view, false, 10, 10, 1000, 10, 10, 800);
        scaleinfo *graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
        for (const RegDayTab::TripColumn &c : analysis.Columns()) {
            const int y = graph->topix(2, static_cast<float>(waiting ? c.scheduledHeadway / 2 : c.scheduledHeadway));
            const int x = graph->topix(0, static_cast<float>(c.trip));
            bool tick = false;
            for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
                tick = tick || (r.pen.colour == clRed && r.from.y == y && r.to.y == y &&
                                std::min(r.from.x, r.to.x) <= x && std::max(r.from.x, r.to.x) >= x);
            EXPECT_TRUE(tick) << c.text;
        }

        // Every column has a value: one step each, from half-way to half-way.
        view.tab = RegDayTab::TAB_MEAN_MAX;
        RecordingCanvas steps;
        analysis.DrawImage(steps, view, false, 10, 10, 1000, 10, 10, 800);
        graph = analysis.Graph();
        std::vector<RecordingCanvas::Record> flat;
        for (const RecordingCanvas::Record &r : steps.recordsOf(RecordingCanvas::Op::Line))
            if (r.pen.colour == clBlack && r.pen.width > 1 && r.from.y == r.to.y && r.from.x != r.to.x)
                flat.push_back(r);
        ASSERT_EQ(flat.size(), 3u);
        const RegDayTab::TripColumn &middle = analysis.Columns()[1];
        EXPECT_EQ(flat[1].from.y, graph->topix(2, static_cast<float>(*middle.fifty)));
        EXPECT_EQ(flat[1].from.x, (graph->topix(0, static_cast<float>(analysis.Columns()[0].trip)) +
                                   graph->topix(0, static_cast<float>(middle.trip))) / 2);
    }
}

// Over days written as a line route's base files, collected as the program
// collects (trips flagged against the use of their times refused).
class RegDayTabRoute : public collectortest::CollectorFixture {
protected:
    void Write(int date, const std::vector<TripPlan> &trips)
    {
        builder::BaseFileDescription d = Day(date, trips);
        d.company = "Quelbar Transport";
        d.line = collectortest::LINE;
        d.route = collectortest::ROUTE;
        WriteDay(d);
    }
};

TEST_F(RegDayTabRoute, WithoutATripCountedTheColumnsComeFromTheFirstSelectedDay)
{
    Write(DATE, {{SIX, 0, true}, {SIX + 600, 0, true}, {SIX + 1200, 0, true}});
    Write(DATE + 1, {{SIX, 0, true}, {SIX + 900, 0, true}});
    ChooseRoute(MODULES, DATE);
    SelectDays({DATE, DATE + 1});
    RegDayTab::TripRegularity analysis;
    MessageRecorder none;
    EXPECT_EQ(analysis.Show(input, RouteTolerance{}), 0);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(Row(analysis.Table(), 0), (Cells{"MLT | TTT [0]", "06:10:00", "06:20:00"}));
    EXPECT_EQ(analysis.Table().rowCount(), RegDayTab::FIXED_ROWS + 1);
    EXPECT_NE(analysis.ReferenceDay(), nullptr);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 0 trips collected.");
}

TEST_F(RegDayTabRoute, ADayWithAnotherTimetableIsAskedAboutOnce)
{
    Write(DATE, {{SIX}, {SIX + 600}, {SIX + 1200}});
    Write(DATE + 1, {{SIX}, {SIX + 300}, {SIX + 600}, {SIX + 900}});
    ChooseRoute(MODULES, DATE);
    SelectDays({DATE, DATE + 1});
    for (int answer : {ANSWER_YES, ANSWER_NO}) {
        RegDayTab::TripRegularity analysis;
        MessageRecorder messages;
        messages.Script({answer});
        // Yes skips 06:05 and 06:15 (asked once); No ends the run there.
        EXPECT_EQ(analysis.Show(input, RouteTolerance{}), answer == ANSWER_YES ? 3 : 2);
        ASSERT_EQ(messages.boxes().size(), 1u);
        EXPECT_EQ(messages.boxes()[0].text, "Time table differs between 2008/06/17 and 2008/06/18\n"
                                            "Continue collecting (ignoring days with differing time tables) ?");
    }
}

TEST(RegDayTabValue, StopsWithoutAHeadwayAreLeftOut)
{
    using RegDayTab::RegularityType;
    using H = RegDayTab::StopHeadway;
    const std::vector<H> mixed = {{600, 600}, {-1, 600}, {30, 0}, {900, 600}};
    EXPECT_EQ(RegDayTab::TripValue(mixed, RegularityType::AbsoluteIrregularity), 25.0);
    EXPECT_EQ(RegDayTab::TripValue(mixed, RegularityType::SignedIrregularity), 25.0);
    // (600² + 30² + 900²) / (2 x 1530)
    EXPECT_DOUBLE_EQ(*RegDayTab::TripValue(mixed, RegularityType::ExpectedWaitingTime),
                     (360000.0 + 900.0 + 810000.0) / 3060.0);
    const std::vector<H> none = {{-1, 600}, {-1, 0}};
    for (RegularityType type : {RegularityType::AbsoluteIrregularity, RegularityType::SignedIrregularity,
                                RegularityType::ExpectedWaitingTime})
        EXPECT_FALSE(RegDayTab::TripValue(none, type));
    // Even headways: half of one.
    EXPECT_EQ(RegDayTab::TripValue({{600, 600}, {600, 600}}, RegularityType::ExpectedWaitingTime), 300.0);
}

// ---- The graphs as a planner reads them ------------------------------------
//
// Per graph and tab its title, its lines and their colours, its markers and
// the distribution's boxes with their extents and colours. Every expected
// value is written out from the graphs' rules and the small days of each
// test, never taken from the drawing code.

using Record = RecordingCanvas::Record;
using Op = RecordingCanvas::Op;

bool Thick(const Record &r)
{
    return r.pen.width > 1;
}

using canvaschecks::HasText;

using canvaschecks::Level;
using canvaschecks::Segment;
using canvaschecks::Segments;

// The tips of the thin red arrows: the lower end of a vertical shaft that
// reaches down to it (up arrows), or its upper end (down arrows).
std::vector<CanvasPoint> ArrowTips(const RecordingCanvas &canvas, bool up)
{
    std::vector<CanvasPoint> tips;
    for (const Record &r : canvas.recordsOf(Op::Line))
        if (r.pen.colour == clRed && !Thick(r) && r.from.x == r.to.x && (up ? r.from.y < r.to.y : r.from.y > r.to.y))
            tips.push_back(r.to);
    std::sort(tips.begin(), tips.end(), [](CanvasPoint a, CanvasPoint b) {
        return std::tie(a.x, a.y) < std::tie(b.x, b.y);
    });
    return tips;
}

std::vector<CanvasPoint> Sorted(std::vector<CanvasPoint> points)
{
    std::sort(points.begin(), points.end(), [](CanvasPoint a, CanvasPoint b) {
        return std::tie(a.x, a.y) < std::tie(b.x, b.y);
    });
    return points;
}

// ---- Irregularity at stops -------------------------------------------------

class RegTabDraw : public ::testing::Test {
protected:
    void Collect(const std::vector<TripPlan> &trips, RegTab::TimesUsed times)
    {
        day = files.Write(Day(DATE, trips));
        analysis.view.times = times;
        MessageRecorder none;
        ASSERT_GT(analysis.Show(
                      [&](const CollectFunction &callback, DaysUsed &summary) {
                          return OfferTrips({day.get()}, 0, MODULES - 1, false, callback, summary);
                      },
                      RouteTolerance{0.05f, 10}),
                  0);
    }

    void Draw(int tab)
    {
        canvas = RecordingCanvas(1000, 800);
        GraphView view;
        view.tab = tab;
        analysis.DrawImage(canvas, view, classes, false, 10, 10, 1000, 10, 10, 800);
        graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
    }

    int X(double object) const { return graph->topix(0, static_cast<float>(object)); }
    int Y(double percent) const { return graph->topix(2, static_cast<float>(percent)); }

    DayFiles files;
    DayPtr day;
    RegTab::Regularity analysis{nullptr, files.Opener()};
    const std::vector<std::int32_t> classes{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    RecordingCanvas canvas;
    scaleinfo *graph = nullptr;
};

// Trips ten minutes apart, each late by its own seconds at every stop, so
// that a trip's irregularity is the change of lateness from the trip before
// in percent of 600 s, the same at the three stops: 10, 20 and 50 %.
TEST_F(RegTabDraw, MeanAndLargestLinesAndEveryTripsLine)
{
    ASSERT_NO_FATAL_FAILURE(
        Collect({{SIX}, {SIX + 600, 60}, {SIX + 1200, 180}, {SIX + 1800, -120}}, RegTab::TimesUsed::Departure));
    // Values 10, 20, 50 at every stop: largest 50, mean 80 / 3.
    const double mean = 80.0 / 3;
    struct Tab {
        int tab;
        const char *title;
        std::vector<Segment> red;   // thin
        std::vector<Segment> green; // thin
    };
    Draw(RegTab::TAB_MEAN_MAX);
    const auto line = [&](double percent) {
        return std::vector<Segment>{{X(0), Y(percent), X(1), Y(percent)}, {X(1), Y(percent), X(2), Y(percent)}};
    };
    const auto lines = [&](std::initializer_list<double> percents) {
        std::vector<Segment> all;
        for (double p : percents)
            for (const Segment &s : line(p))
                all.push_back(s);
        std::sort(all.begin(), all.end());
        return all;
    };
    const Tab tabs[] = {
        {RegTab::TAB_MEAN_MAX, "Departure irregularity (mean, max)", line(50), {}},
        {RegTab::TAB_ALL_TRIPS, "Individual departure irregularity and mean", {}, lines({10, 20, 50})},
    };
    for (const Tab &t : tabs) {
        SCOPED_TRACE(t.title);
        Draw(t.tab);
        EXPECT_TRUE(HasText(canvas, t.title));
        EXPECT_EQ(Segments(canvas, clRed, false), t.red);
        EXPECT_EQ(Segments(canvas, clGreen, false), t.green);
        // Both end with the 50 % values as a thick black line.
        EXPECT_EQ(Segments(canvas, clBlack, true), line(mean));
    }
}

// The distribution at the track bar's stop: the values in whole percents
// as the table shows them, in the classes 0 .. 10, 10 .. 20, ..., the last
// from 90 % on; a box per class as high as its share, from its lower bound
// to its upper one (less half a blank), the last to the right axis line,
// green at 0 % turning red towards 100 %.
TEST_F(RegTabDraw, DistributionBoxesTheirExtentsAndColours)
{
    // Departures at stop 1: on the headway (0 %), one minute late on it
    // (10 %), ten (100 %), one minute on a headway of 601 s (9.98 %, shown
    // as 10.0), and 15 minutes (150 %).
    ASSERT_NO_FATAL_FAILURE(Collect({{SIX},
                                     {SIX + 600},
                                     {SIX + 1200, 60},
                                     {SIX + 1800, 660},
                                     {SIX + 2401, 720},
                                     {SIX + 3001, 1620}},
                                    RegTab::TimesUsed::Departure));
    analysis.SetTrackBarPosition(1);
    Draw(RegTab::TAB_DISTRIBUTION);
    EXPECT_TRUE(HasText(canvas, "Probability distribution of departure irregularity at stop Stop 1"));
    const int blank = canvas.textWidth(" ");
    struct Box {
        const char *classes;
        int from, until; // percent; -1: to the right axis line
        int share;       // percent of the five values
        Colour colour;   // FloatToColor of the lower bound, red at 100, blue at -100
    };
    const Box expected[] = {
        {"0 .. 10: 0 %", 0, 10, 20, RgbColour(0, 255, 0)},
        {"10 .. 20: 10 % and 9.98 %", 10, 20, 40, RgbColour(50, 255, 0)},
        {"from 90 on: 100 % and 150 %", 90, -1, 40, RgbColour(255, 52, 0)},
    };
    std::vector<Record> boxes;
    for (const Record &r : canvas.recordsOf(Op::FillRect))
        if (r.rect.bottom == Y(0) && r.brush.colour != clWhite)
            boxes.push_back(r);
    std::sort(boxes.begin(), boxes.end(), [](const Record &a, const Record &b) { return a.rect.left < b.rect.left; });
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box &e = expected[i];
        SCOPED_TRACE(e.classes);
        EXPECT_EQ(boxes[i].rect.left, X(e.from));
        EXPECT_EQ(boxes[i].rect.right, (e.until < 0 ? graph->axispos(3) : X(e.until)) - blank / 2);
        EXPECT_EQ(boxes[i].rect.top, Y(e.share));
        EXPECT_EQ(boxes[i].brush.colour, e.colour);
    }
}

// ---- Irregularity of trips by time of day ----------------------------------

class RegDayTabDraw : public ::testing::Test {
protected:
    // Two dates of five trips ten minutes apart, the third flagged against
    // the use of its times, so that the fourth has no usable trip before it
    // and no value; the fifth runs 300 s late on the first date (a headway
    // of 900 s, +50 %) and 120 s early on the second (480 s, -20 %).
    void Collect(RegDayTab::RegularityType type)
    {
        for (const int late : {300, -120})
            days.push_back(files.Write(
                Day(DATE + static_cast<int>(days.size()),
                    {{SIX}, {SIX + 600}, {SIX + 1200, 0, true}, {SIX + 1800}, {SIX + 2400, late}})));
        analysis.type = type;
        MessageRecorder none;
        ASSERT_EQ(analysis.Show(
                      [&](const CollectFunction &callback, DaysUsed &summary) {
                          std::vector<Qdb_handle> handles;
                          for (const DayPtr &d : days)
                              handles.push_back(d.get());
                          return OfferTrips(handles, 0, MODULES - 1, false, callback, summary);
                      },
                      0, 108000, RouteTolerance{0.05f, 10}),
                  6); // trips 1, 2 and 4 of each date
        ASSERT_EQ(analysis.Columns().size(), 4u); // trips 1 to 4
    }

    void Draw(int tab)
    {
        canvas = RecordingCanvas(1000, 800);
        GraphView view;
        view.tab = tab;
        analysis.DrawImage(canvas, view, false, 10, 10, 1000, 10, 10, 800);
        graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
    }

    int X(int trip) const { return graph->topix(0, static_cast<float>(trip)); }
    int Y(double value) const { return graph->topix(2, static_cast<float>(value)); }
    // Half-way between two trips, where a step of the 50 % line ends.
    int Between(int a, int b) const { return (X(a) + X(b)) / 2; }

    DayFiles files;
    std::vector<DayPtr> days;
    RegDayTab::TripRegularity analysis{nullptr, files.Opener()};
    RecordingCanvas canvas;
    scaleinfo *graph = nullptr;
};

// The scheduled headways (600 s for every trip) as thick red ticks, halved
// into the scheduled waiting time.
TEST_F(RegDayTabDraw, ScheduledHeadwaysAsRedTicks)
{
    struct Case {
        RegDayTab::RegularityType type;
        const char *title;
        double tick; // seconds
    } cases[] = {
        {RegDayTab::RegularityType::AbsoluteIrregularity, "Scheduled headway (averaged over all stops)", 600},
        {RegDayTab::RegularityType::ExpectedWaitingTime, "Scheduled passenger waiting times", 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        days.clear();
        ASSERT_NO_FATAL_FAILURE(Collect(c.type));
        Draw(RegDayTab::TAB_HEADWAY);
        EXPECT_TRUE(HasText(canvas, c.title));
        std::vector<int> ticks;
        for (const Segment &s : Level(Segments(canvas, clRed, true))) {
            EXPECT_EQ(std::get<1>(s), Y(c.tick));
            ticks.push_back((std::get<0>(s) + std::get<2>(s)) / 2);
        }
        EXPECT_EQ(ticks, (std::vector<int>{X(1), X(2), X(3), X(4)}));
    }
}

// Per trip its largest value (up arrow) and, for the signed irregularity,
// its smallest (down arrow); a trip without a value gets a red cross on the
// bottom axis line, where the value scale begins; the 50 % values (the
// means) as thick black steps, broken at the trip without one. Every
// date's value as a green tick on the individual tab.
TEST_F(RegDayTabDraw, LargestSmallestCrossStepsAndTicks)
{
    using Type = RegDayTab::RegularityType;
    struct Case {
        Type type;
        int tab;
        const char *title;
        double bottom;                   // the value scale's lower end
        double fifth;                    // the fifth trip's 50 % value
        std::vector<double> up, down;    // arrows of the trips numbered 1, 2 and 4
        std::vector<double> fifthTicks;  // the fifth trip's ticks
    } cases[] = {
        {Type::AbsoluteIrregularity, RegDayTab::TAB_MEAN_MAX, "Absolute irregularity (mean, max)", 0, 35,
         {0, 0, 50}, {}, {}},
        {Type::SignedIrregularity, RegDayTab::TAB_MEAN_MAX, "Irregularity (mean, max)", -100, 15,
         {0, 0, 50}, {0, 0, -20}, {}},
        {Type::AbsoluteIrregularity, RegDayTab::TAB_ALL, "Absolute mean and individual irregularity", 0, 35,
         {}, {}, {20, 50}},
        {Type::SignedIrregularity, RegDayTab::TAB_ALL, "Mean and individual irregularity", -100, 15,
         {}, {}, {-20, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        days.clear();
        ASSERT_NO_FATAL_FAILURE(Collect(c.type));
        Draw(c.tab);
        EXPECT_TRUE(HasText(canvas, c.title));

        const auto points = [&](const std::vector<double> &values) {
            std::vector<CanvasPoint> p;
            const int trips[] = {1, 2, 4};
            for (std::size_t i = 0; i < values.size(); ++i)
                p.push_back({X(trips[i]), Y(values[i])});
            return Sorted(p);
        };
        EXPECT_EQ(ArrowTips(canvas, true), points(c.up));
        EXPECT_EQ(ArrowTips(canvas, false), points(c.down));

        // The cross stands on the bottom axis line at the fourth trip (the
        // trip numbered 3), only on the tab of the largest values.
        std::vector<int> crossBottoms;
        for (const Segment &s : Segments(canvas, clRed, true))
            if (std::get<0>(s) < X(3) && std::get<2>(s) > X(3))
                crossBottoms.push_back(std::max(std::get<1>(s), std::get<3>(s)));
        if (c.tab == RegDayTab::TAB_MEAN_MAX) {
            ASSERT_FALSE(crossBottoms.empty());
            for (int bottom : crossBottoms)
                EXPECT_EQ(bottom, Y(c.bottom));
        } else {
            EXPECT_TRUE(crossBottoms.empty());
        }

        const std::vector<Segment> steps = {{X(1), Y(0), Between(1, 2), Y(0)},
                                            {Between(1, 2), Y(0), Between(2, 3), Y(0)},
                                            {Between(3, 4), Y(c.fifth), X(4), Y(c.fifth)}};
        EXPECT_EQ(Level(Segments(canvas, clBlack, true)), steps);

        // Ticks: two dates of 0 for trips 1 and 2, the fifth trip's two.
        std::vector<CanvasPoint> ticks;
        for (const Segment &s : Level(Segments(canvas, clGreen, false)))
            ticks.push_back({(std::get<0>(s) + std::get<2>(s)) / 2, std::get<1>(s)});
        std::vector<CanvasPoint> expectedTicks;
        if (!c.fifthTicks.empty())
            expectedTicks = {{X(1), Y(0)}, {X(1), Y(0)}, {X(2), Y(0)}, {X(2), Y(0)},
                             {X(4), Y(c.fifthTicks[0])}, {X(4), Y(c.fifthTicks[1])}};
        EXPECT_EQ(Sorted(ticks), Sorted(expectedTicks));
    }
}

} // namespace
