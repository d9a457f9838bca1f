// The passenger-count analyses on a small route whose counts the test gives:
// the cases where a rule decides a cell (a trip that did not count, a missing
// count, the ends of the section, a calculated 15 % below zero, a trip never
// counted, boardings at the last stop, occupancy over the section, distance
// headings in miles), and both analyses' graphs as a planner reads them.
#include "analysis/PassDayTab.h"
#include "analysis/PassengerTab.h"

#include "CanvasChecks.h"
#include "StopTimesRoute.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Scaleinfo.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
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


// A distance heading in another unit than the kilometre gives thousandths
// of it: with the mile (1609 m) the 900 m from B to C read 0.559, the 600 m
// from C to D 0.372 (372.9 thousandths, the part below cut off).
TEST_F(PassengerTest, DistanceHeadingsInThousandthsOfTheUnit)
{
    PassengerAnalysis analysis;
    analysis.SetBalanced(false);
    ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1609, RouteTolerance{}), 3);
    const TextTable &table = analysis.Table();
    EXPECT_EQ(table.cell(analysis.ColumnOf(PassengerColumnKind::Boardings, 2), 0), "0.559m");
    EXPECT_EQ(table.cell(analysis.ColumnOf(PassengerColumnKind::Boardings, 3), 0), "0.372m");
    EXPECT_EQ(table.cell(analysis.TotalColumn(PassengerColumnKind::Boardings), 0), "1500m");
}

// ---- The graphs as a planner reads them ------------------------------------
//
// Per graph and tab its title, its lines and their colours, its bars with
// their colours and extents and its markers. Every expected value is written
// out from the graphs' rules and the counts of each test, never taken from
// the drawing code.

using Record = RecordingCanvas::Record;
using Op = RecordingCanvas::Op;
using canvaschecks::Distinct;
using canvaschecks::Level;
using canvaschecks::Segment;
using canvaschecks::Segments;

using canvaschecks::HasText;

// The centres of tick markers: a stroke in colour right after a wider white
// one at the same height around the same centre.
std::vector<std::pair<int, int>> Ticks(const RecordingCanvas &canvas, Colour colour)
{
    std::vector<std::pair<int, int>> ticks;
    const std::vector<Record> lines = canvas.recordsOf(Op::Line);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Record &white = lines[i - 1], &tick = lines[i];
        if (white.pen.colour == clWhite && tick.pen.colour == colour && tick.from.y == tick.to.y &&
            white.from.y == tick.from.y && white.from.x + white.to.x == tick.from.x + tick.to.x)
            ticks.emplace_back((tick.from.x + tick.to.x) / 2, tick.from.y);
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// The tips of the red arrows: the end of a vertical shaft that reaches down
// to it (up arrows) or up to it (down arrows).
std::vector<std::pair<int, int>> ArrowTips(const RecordingCanvas &canvas, bool up)
{
    std::vector<std::pair<int, int>> tips;
    for (const Record &r : canvas.recordsOf(Op::Line))
        if (r.pen.colour == clRed && r.pen.width == 1 && r.from.x == r.to.x &&
            (up ? r.from.y < r.to.y : r.from.y > r.to.y))
            tips.emplace_back(r.to.x, r.to.y);
    std::sort(tips.begin(), tips.end());
    return tips;
}

// Two counted trips over B .. D, the second with twice the first's counts:
// boardings A 4, B 2, C 3, D 5; alightings B 1, C 1, D 2, then on to H; so
// loads on leaving B 5, C 7, D 10 (and 10, 14, 20). With percentage
// counting the 50 % of two values is their mean and the 85 % lies on their
// line at 1.2 of the way from the smaller (Percentile below n - 1/2 of n).
class PassengerGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<int> on = {4, 2, 3, 5, 0, 0, 0, 0}, off = {0, 1, 1, 2, 1, 1, 1, 7};
        std::vector<int> on2, off2;
        for (std::size_t s = 0; s < on.size(); ++s) {
            on2.push_back(2 * on[s]);
            off2.push_back(2 * off[s]);
        }
        route.Write(Day(DAY1, {{T0600, true, on, off}, {T0600 + 600, true, on2, off2}}));
        CollectInput input = route.Input(FIRST, LAST);
        input.usePercentageCounting = true;
        analysis.SetBalanced(false);
        ASSERT_EQ(analysis.Collect(input, 1000, RouteTolerance{}), 2);
    }

    void Draw(int tab, bool boxAndWhiskers = false)
    {
        canvas = RecordingCanvas(1000, 800);
        GraphView view;
        view.tab = tab;
        view.boxAndWhiskers = boxAndWhiskers;
        analysis.DrawImage(canvas, view, true, false, 10, 10, 1000, 10, 10, 800);
        graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
    }

    int X(int stop) const { return graph->topix(0, static_cast<float>(stop)); }
    int Y(double count) const { return graph->topix(2, static_cast<float>(count)); }

    stoptimes::Route route;
    MessageRecorder recorder;
    PassengerAnalysis analysis;
    RecordingCanvas canvas;
    scaleinfo *graph = nullptr;
};

// Alightings (not at the first stop) in yellow left of their stop,
// boardings (not at the last) in purple right of it, each a bar from the
// axis to its 50 % value with red arrows at its largest and smallest value
// and a blue star at its 85 % value, the totals likewise at "Total"; the
// 85 % loads as a thick blue step line, the 50 % load profile in thick
// black; above the plot each stretch's share of the passenger distance.
TEST_F(PassengerGraphTest, CountsAtStopsBarsArrowsStarsAndLoadLines)
{
    Draw(0);
    EXPECT_TRUE(HasText(canvas, "Unbalanced passenger counts (min, mean, 85% and max)"));
    // Loads 7.5 over 900 m and 10.5 over 600 m: 6750 and 6300.
    EXPECT_TRUE(HasText(canvas, "51.7"));
    EXPECT_TRUE(HasText(canvas, "48.3"));
    const int total = graph->scales[0].nonepos;
    const int s = std::min((X(LAST) - X(FIRST)) / (LAST - FIRST + 1), canvas.textWidth("XXXXXX"));
    const int sixth = s / 6;
    struct Counts {
        const char *what;
        int x; // the bar's centre
        Colour colour;
        double smallest, fifty, eightyFive, largest;
    };
    const Colour yellow = RgbColour(208, 208, 0);
    const Counts expected[] = {
        {"alightings at C", X(2) - sixth, yellow, 1, 1.5, 2.2, 2},
        {"alightings at D", X(3) - sixth, yellow, 2, 3, 4.4, 4},
        {"alightings in total", total - sixth, yellow, 3, 4.5, 6.6, 6},
        {"boardings at B", X(1) + sixth, clPurple, 2, 3, 4.4, 4},
        {"boardings at C", X(2) + sixth, clPurple, 3, 4.5, 6.6, 6},
        {"boardings in total", total + sixth, clPurple, 5, 7.5, 11, 10},
    };
    std::vector<std::pair<int, int>> up, down, stars;
    for (const Counts &e : expected) {
        SCOPED_TRACE(e.what);
        int bars = 0;
        for (const Record &r : canvas.recordsOf(Op::FillRect))
            if ((r.rect.left + r.rect.right) / 2 == e.x && r.brush.colour != clWhite) {
                ++bars;
                EXPECT_EQ(r.brush.colour, e.colour);
                EXPECT_EQ(r.rect.top, Y(e.fifty));
                EXPECT_EQ(r.rect.bottom, Y(0));
            }
        EXPECT_EQ(bars, 1);
        up.emplace_back(e.x, Y(e.largest));
        down.emplace_back(e.x, Y(e.smallest));
        stars.emplace_back(e.x, Y(e.eightyFive));
    }
    std::sort(up.begin(), up.end());
    std::sort(down.begin(), down.end());
    std::sort(stars.begin(), stars.end());
    EXPECT_EQ(ArrowTips(canvas, true), up);
    EXPECT_EQ(ArrowTips(canvas, false), down);
    std::vector<std::pair<int, int>> starCentres;
    for (const Segment &line : Level(Distinct(Segments(canvas, clBlue, false))))
        starCentres.emplace_back((std::get<0>(line) + std::get<2>(line)) / 2, std::get<1>(line));
    EXPECT_EQ(starCentres, stars);

    // The 85 % loads leaving B, C and D: 11, 15.4 and 22, as steps.
    EXPECT_EQ(Segments(canvas, clBlue, true), (std::vector<Segment>{{X(1), Y(11), X(2), Y(11)},
                                                                   {X(2), Y(15.4), X(2), Y(11)},
                                                                   {X(2), Y(15.4), X(3), Y(15.4)},
                                                                   {X(3), Y(22), X(3), Y(15.4)}}));
    // The 50 % load: 7.5 leaving B; at C down to 10.5 - 4.5 boarding, up to
    // 10.5; at D down to 15 - 7.5 boarding, and there it ends.
    EXPECT_EQ(Segments(canvas, clBlack, true), (std::vector<Segment>{{X(1) + sixth, Y(7.5), X(2) - sixth, Y(7.5)},
                                                                    {X(2) - sixth, Y(7.5), X(2) - sixth, Y(6)},
                                                                    {X(2) - sixth, Y(6), X(2) + sixth, Y(6)},
                                                                    {X(2) + sixth, Y(10.5), X(2) + sixth, Y(6)},
                                                                    {X(2) + sixth, Y(10.5), X(3) - sixth, Y(10.5)},
                                                                    {X(3) - sixth, Y(10.5), X(3) - sixth, Y(7.5)}}));
    EXPECT_TRUE(Segments(canvas, clTeal, false).empty());
}

// With box and whiskers the counts are boxes a fifth of s from the stop,
// from the 15 % to the 85 % value, a stroke at the 50 % value and whiskers
// to the smallest and largest; no bars, arrows or stars.
TEST_F(PassengerGraphTest, CountsAtStopsBoxesAndWhiskers)
{
    Draw(0, true);
    const int total = graph->scales[0].nonepos;
    const int s = std::min((X(LAST) - X(FIRST)) / (LAST - FIRST + 1), canvas.textWidth("XXXXXX"));
    const int fifth = s / 5;
    struct Counts {
        const char *what;
        int x;
        double smallest, fifteen, fifty, eightyFive, largest;
    };
    // 15 %: 0.2 of the way below the smaller of the two values.
    const Counts expected[] = {
        {"alightings at C", X(2) - fifth, 1, 0.8, 1.5, 2.2, 2},
        {"alightings at D", X(3) - fifth, 2, 1.6, 3, 4.4, 4},
        {"alightings in total", total - fifth, 3, 2.4, 4.5, 6.6, 6},
        {"boardings at B", X(1) + fifth, 2, 1.6, 3, 4.4, 4},
        {"boardings at C", X(2) + fifth, 3, 2.4, 4.5, 6.6, 6},
        {"boardings in total", total + fifth, 5, 4, 7.5, 11, 10},
    };
    const std::vector<Segment> thin = Segments(canvas, clBlack, false);
    const auto has = [&](const Segment &line) { return std::find(thin.begin(), thin.end(), line) != thin.end(); };
    std::size_t boxes = 0;
    for (const Counts &e : expected) {
        SCOPED_TRACE(e.what);
        int found = 0;
        for (const Record &r : canvas.recordsOf(Op::Rectangle))
            if ((r.rect.left + r.rect.right) / 2 == e.x) {
                ++found;
                EXPECT_EQ(std::min(r.rect.top, r.rect.bottom), Y(e.eightyFive));
                EXPECT_EQ(std::max(r.rect.top, r.rect.bottom), Y(e.fifteen));
                const int w = (r.rect.right - r.rect.left) / 2;
                EXPECT_TRUE(has({e.x - w, Y(e.fifty), e.x + w, Y(e.fifty)})) << "the 50 % stroke";
            }
        EXPECT_EQ(found, 1);
        boxes += found;
        EXPECT_TRUE(has({e.x, Y(e.eightyFive), e.x, Y(e.largest)}) || has({e.x, Y(e.largest), e.x, Y(e.eightyFive)}))
            << "the upper whisker";
        EXPECT_TRUE(has({e.x, Y(e.fifteen), e.x, Y(e.smallest)}) || has({e.x, Y(e.smallest), e.x, Y(e.fifteen)}))
            << "the lower whisker";
    }
    EXPECT_EQ(canvas.count(Op::Rectangle), boxes);
    for (const Record &r : canvas.recordsOf(Op::FillRect))
        EXPECT_TRUE(r.brush.colour != RgbColour(208, 208, 0) && r.brush.colour != clPurple);
    EXPECT_TRUE(ArrowTips(canvas, true).empty());
    EXPECT_TRUE(Segments(canvas, clBlue, false).empty());
    EXPECT_FALSE(Segments(canvas, clBlue, true).empty()); // the 85 % loads stay
}

// Every trip's load profile in teal, every trip's counts as black ticks
// (alightings left of the stop, boardings right of it but at the last
// stop), beside the statistics of tab 0.
TEST_F(PassengerGraphTest, CountsAtStopsEveryTripsProfileAndTicks)
{
    Draw(1);
    EXPECT_TRUE(HasText(canvas, "Mean, 85% and individual unbalanced passenger counts"));
    const int total = graph->scales[0].nonepos;
    const int s = std::min((X(LAST) - X(FIRST)) / (LAST - FIRST + 1), canvas.textWidth("XXXXXX"));
    const int sixth = s / 6;
    // Loads leaving B, C, D and boardings at C, D of the trip (twice them for the second).
    std::vector<Segment> profiles;
    for (int f : {1, 2})
        for (const Segment &line : std::vector<Segment>{{X(1) + sixth, Y(5 * f), X(2) - sixth, Y(5 * f)},
                                                        {X(2) - sixth, Y(5 * f), X(2) - sixth, Y(4 * f)},
                                                        {X(2) - sixth, Y(4 * f), X(2) + sixth, Y(4 * f)},
                                                        {X(2) + sixth, Y(7 * f), X(2) + sixth, Y(4 * f)},
                                                        {X(2) + sixth, Y(7 * f), X(3) - sixth, Y(7 * f)},
                                                        {X(3) - sixth, Y(7 * f), X(3) - sixth, Y(5 * f)}})
            profiles.push_back(line);
    std::sort(profiles.begin(), profiles.end());
    EXPECT_EQ(Segments(canvas, clTeal, false), profiles);

    std::vector<std::pair<int, int>> ticks;
    for (int f : {1, 2}) {
        // Alightings B 1, C 1, D 2, total 3; boardings B 2, C 3, total 5.
        for (const auto &[x, count] : std::vector<std::pair<int, int>>{
                 {X(1) - sixth, 1}, {X(2) - sixth, 1}, {X(3) - sixth, 2}, {total - sixth, 3},
                 {X(1) + sixth, 2}, {X(2) + sixth, 3}, {total + sixth, 5}})
            ticks.emplace_back(x, Y(count * f));
    }
    std::sort(ticks.begin(), ticks.end());
    EXPECT_EQ(Ticks(canvas, clBlack), ticks);
    EXPECT_FALSE(Segments(canvas, clBlue, true).empty()); // the 85 % loads on this tab too
}

// The trips of the departure window side by side: one bar per trip at its
// statistic, yellow, purple for boardings, red for an estimate; a trip
// never counted gets a red cross on the bottom axis and the days each trip
// was counted stand above the plot; on tab 1 every day's own value (not an
// estimate) is a green tick. The title names the quantity, "Balanced" or
// "Unbalanced" before it.
TEST_F(PassengerTest, TripQuantitiesBarsCrossesTicksAndTitles)
{
    // The counts of the fixture: the first trip counted on both days, the
    // second on none, the third on the first day.
    const Colour yellow = RgbColour(208, 208, 0), purple = RgbColour(128, 0, 128), red = RgbColour(255, 0, 0);
    struct Bar {
        int trip;
        double value;
        Colour colour;
    };
    struct Case {
        TripQuantity quantity;
        int tab;
        bool balanced;
        const char *title;
        std::vector<Bar> bars;
        std::vector<std::pair<int, double>> ticks; // trip, value
    } cases[] = {
        {TripQuantity::UnlinkedTrips, 0, false,
         "Unbalanced unlinked passenger trips per vehicle trip (estimated mean  2.5)",
         {{0, 0, yellow}, {1, 2.5, red}, {2, 5, yellow}}, {}},
        {TripQuantity::UnlinkedTrips, 1, false,
         "Unbalanced unlinked passenger trips per vehicle trip (estimated mean  2.5)",
         {{0, 0, yellow}, {1, 2.5, red}, {2, 5, yellow}}, {{0, 0}, {2, 5}}},
        // Boardings within the section: none on the first trip, 5 at D on the third.
        {TripQuantity::MaximumBoardings, 0, false, "Unbalanced maximum boarding passengers at any stop per trip",
         {{0, 0, purple}, {2, 5, purple}}, {}},
        {TripQuantity::MaximumBoardings, 0, true, "Balanced maximum boarding passengers at any stop per trip", {}, {}},
        {TripQuantity::MaximumAlightings, 0, false, "Unbalanced maximum alighting passengers at any stop per trip",
         {}, {}},
        {TripQuantity::MaximumLoad, 0, false, "Unbalanced mean maximum load", {}, {}},
        {TripQuantity::MaximumLoad, 1, true, "Balanced mean and individual maximum load", {}, {}},
        {TripQuantity::AverageOccupancy, 0, false, "Unbalanced mean average occupancy", {}, {}},
        {TripQuantity::AverageOccupancy, 1, false, "Unbalanced mean and individual average occupancy", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        PassDayAnalysis analysis;
        analysis.SetBalanced(c.balanced);
        ASSERT_EQ(analysis.Collect(route.Input(FIRST, LAST), 1000, "km"), 3);
        RecordingCanvas canvas(1000, 800);
        GraphView view;
        view.tab = c.tab;
        analysis.DrawImage(canvas, view, c.quantity, false, 10, 10, 1000, 10, 10, 800);
        scaleinfo *graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(HasText(canvas, c.title));
        // Trips along the bottom scale, counts up the left one.
        const auto x = [&](int trip) { return graph->topix(1, static_cast<float>(trip)); };
        const auto y = [&](double value) { return graph->topix(2, static_cast<float>(value)); };

        // The days each trip was counted: 2, 0 and 1, centred on the trip.
        for (const auto &[trip, days] : {std::pair{0, "2"}, std::pair{1, "0"}, std::pair{2, "1"}}) {
            bool found = false;
            for (const Record &r : canvas.recordsOf(Op::Text))
                found = found || (r.text == days && r.from.x + canvas.textWidth(days) / 2 == x(trip));
            EXPECT_TRUE(found) << "trip " << trip;
        }
        // The trip never counted: a red cross standing on the bottom axis.
        std::vector<int> crossBottoms;
        for (const Segment &line : Segments(canvas, red, true))
            if (std::get<0>(line) < x(1) && std::get<2>(line) > x(1))
                crossBottoms.push_back(std::max(std::get<1>(line), std::get<3>(line)));
        ASSERT_FALSE(crossBottoms.empty());
        for (int bottom : crossBottoms)
            EXPECT_EQ(bottom, graph->axispos(1));
        EXPECT_EQ(graph->axispos(1), y(0));

        if (!c.bars.empty()) {
            std::vector<Bar> bars;
            for (const Record &r : canvas.recordsOf(Op::FillRect))
                if (r.brush.colour == yellow || r.brush.colour == purple || r.brush.colour == red) {
                    EXPECT_EQ(r.rect.bottom, y(0));
                    int trip = -1;
                    for (int t = 0; t < 3; ++t)
                        if ((r.rect.left + r.rect.right) / 2 == x(t))
                            trip = t;
                    bars.push_back({trip, static_cast<double>(r.rect.top), r.brush.colour});
                }
            ASSERT_EQ(bars.size(), c.bars.size());
            for (std::size_t i = 0; i < bars.size(); ++i) {
                EXPECT_EQ(bars[i].trip, c.bars[i].trip);
                EXPECT_EQ(bars[i].value, y(c.bars[i].value)) << "trip " << c.bars[i].trip;
                EXPECT_EQ(bars[i].colour, c.bars[i].colour) << "trip " << c.bars[i].trip;
            }
        }
        if (c.tab == 1 && !c.ticks.empty()) {
            std::vector<std::pair<int, int>> ticks;
            for (const auto &[trip, value] : c.ticks)
                ticks.emplace_back(x(trip), y(value));
            std::sort(ticks.begin(), ticks.end());
            EXPECT_EQ(Ticks(canvas, RgbColour(0, 128, 0)), ticks);
        }
    }
}

} // namespace
