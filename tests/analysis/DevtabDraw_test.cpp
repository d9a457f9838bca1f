// Punctuality deviations drawn on a recording canvas: the statistics lines,
// the individual trips, the class distribution, box and whiskers, and when
// nothing is drawn.
#include "analysis/Devtab.h"

#include "AnalysisTestSupport.h"
#include "graphs/GraphDrawing.h"
#include "graphs/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace analysistest;
using Devtab::TimesUsed;

namespace {

constexpr int MODULES = 4;
constexpr int DATE = 20080617;

// Modules every 600 m, two minutes apart; each trip departs and arrives
// late by its own seconds at every stop, one trip every ten minutes.
builder::BaseFileDescription Day(const std::vector<int> &lateness)
{
    builder::BaseFileDescription d;
    d.date = DATE;
    AddModules(d, MODULES);
    for (std::size_t t = 0; t < lateness.size(); ++t) {
        builder::TripDescription trip;
        trip.trip_id = static_cast<int>(t) + 1;
        trip.flags = {true, false, false, false};
        trip.stops.resize(MODULES);
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            stop.mlt = 6 * 3600 + 600 * static_cast<int>(t) + 120 * m;
            stop.mat = stop.mlt - 20;
            stop.maa = stop.mat + lateness[t];
            stop.mla = stop.mlt + lateness[t];
        }
        d.trips.push_back(trip);
    }
    return d;
}

class DevtabDrawTest : public ::testing::Test {
protected:
    void Collect(const std::vector<int> &lateness) { Collect(Day(lateness), !lateness.empty()); }
    void Collect(const builder::BaseFileDescription &description, bool offered = true)
    {
        day = files.Write(description);
        std::vector<Qdb_handle> days;
        if (offered)
            days.push_back(day.get());
        deviations.Show(
            [&](const CollectFunction &callback, DaysUsed &summary) {
                return OfferTrips(days, 0, MODULES - 1, false, callback, summary);
            },
            RouteTolerance{});
    }

    void Draw(int tab)
    {
        canvas = RecordingCanvas(1000, 800);
        canvas.font.size = 10;
        GraphView view;
        view.tab = tab;
        view.boxAndWhiskers = boxAndWhiskers;
        view.horizontal = &xZoom;
        view.vertical = &yZoom;
        deviations.DrawImage(canvas, view, classes, true, 10, 10, 1000, 10, 10, 800);
    }

    std::vector<RecordingCanvas::Record> LinesIn(Colour colour) const
    {
        std::vector<RecordingCanvas::Record> lines;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
            if (r.pen.colour == colour)
                lines.push_back(r);
        return lines;
    }

    bool HasText(const std::string &text) const
    {
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
            if (r.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    DayFiles files;
    DayPtr day;
    Devtab::Deviations deviations{nullptr, files.Opener()};
    std::vector<std::int32_t> classes{-60, 0, 60, 180};
    bool boxAndWhiskers = false;
    ZoomState xZoom = ZoomState::FromNumbers(8, 1, 0);
    ZoomState yZoom = ZoomState::FromNumbers(6, 1, 0);
    RecordingCanvas canvas;
};

// Mixed times: one column per stop. Maximum and minimum in red, 15 % and
// 85 % in blue, the mean in black, each a line through the stops.
TEST_F(DevtabDrawTest, StatisticsLinesThroughEveryStop)
{
    Collect({-30, 30, 90});
    Draw(Devtab::TAB_STATISTICS);
    scaleinfo *graph = deviations.Graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(HasText("Punctuality deviations (min, 15%, mean, 85%, max)"));
    EXPECT_EQ(LinesIn(clRed).size(), 2u * (MODULES - 1));
    EXPECT_EQ(LinesIn(clBlue).size(), 2u * (MODULES - 1));
    const std::vector<RecordingCanvas::Record> mean = LinesIn(clBlack);
    ASSERT_GE(mean.size(), static_cast<std::size_t>(MODULES - 1));
    // The last black lines are the mean: 30 s late at every stop.
    const std::vector<RecordingCanvas::Record> meanLine(mean.end() - (MODULES - 1), mean.end());
    for (int m = 0; m < MODULES - 1; ++m) {
        EXPECT_EQ(meanLine[m].from, (CanvasPoint{graph->topix(1, m), graph->topix(2, 30)}));
        EXPECT_EQ(meanLine[m].to, (CanvasPoint{graph->topix(1, m + 1), graph->topix(2, 30)}));
    }
    EXPECT_GT(meanLine[0].pen.width, 1);
    // Late lies below early.
    EXPECT_GT(graph->topix(2, 90), graph->topix(2, -30));
    EXPECT_TRUE(LinesIn(clGreen).empty());
}

TEST_F(DevtabDrawTest, IndividualTripsInGreen)
{
    Collect({-30, 30, 90});
    Draw(Devtab::TAB_ALL_TRIPS);
    EXPECT_TRUE(HasText("Individual punctuality deviations, 15%, mean and 85%"));
    EXPECT_EQ(LinesIn(clGreen).size(), 3u * (MODULES - 1));
    EXPECT_TRUE(LinesIn(clRed).empty());

    // Two columns per stop: arrival left of the stop, departure right of it.
    deviations.view.times = TimesUsed::ArrivalAndDeparture;
    Collect({-30, 30, 90});
    Draw(Devtab::TAB_ALL_TRIPS);
    EXPECT_TRUE(HasText("Individual arrival and departure punctuality deviations"));
    EXPECT_EQ(LinesIn(clGreen).size(), 3u * (2 * MODULES - 1));
}

// The class of a value is the one that starts at the last bound at or
// below it: -61 below -60, 0 and 0 from 0, 60 from 60.
TEST_F(DevtabDrawTest, DistributionOverThePunctualityClasses)
{
    Collect({0, -61, 0, 60});
    deviations.SetTrackBarPosition(1);
    Draw(Devtab::TAB_DISTRIBUTION);
    scaleinfo *graph = deviations.Graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(HasText("Probability distribution of departure punctuality deviation at stop Stop 1"));
    std::vector<CanvasRect> boxes;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::FillRect))
        if (r.rect.bottom == graph->topix(2, 0) && r.brush.colour != clWhite)
            boxes.push_back(r.rect);
    std::sort(boxes.begin(), boxes.end(), [](const CanvasRect &a, const CanvasRect &b) { return a.left < b.left; });
    ASSERT_EQ(boxes.size(), 3u); // the empty classes draw nothing
    EXPECT_EQ(boxes[0].top, graph->topix(2, 25));
    EXPECT_EQ(boxes[0].left, graph->axispos(2));
    EXPECT_EQ(boxes[1].top, graph->topix(2, 50));
    EXPECT_EQ(boxes[1].left, graph->topix(1, 0));
    EXPECT_EQ(boxes[2].top, graph->topix(2, 25));
    EXPECT_EQ(boxes[2].left, graph->topix(1, 60));
}

// The value scale spans every number the table shows, rounded outwards to
// 300 s, and none it leaves out: each trip arrives at stop 1 early by 700 s
// more than it departs late, an arrival the mixed view does not show.
TEST_F(DevtabDrawTest, ValueScaleSpansTheNumbersShown)
{
    builder::BaseFileDescription early = Day({-30, 30, 90});
    for (builder::TripDescription &trip : early.trips)
        trip.stops[1].maa -= 700;
    const struct {
        TimesUsed times;
        int lowest, highest; // of the table's numbers
    } cases[] = {
        {TimesUsed::Mixed, -30, 90},
        {TimesUsed::Departure, -30, 90},
        {TimesUsed::Arrival, -730, 90},
        {TimesUsed::ArrivalAndDeparture, -730, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.times));
        deviations.view.times = c.times;
        Collect(early);
        const TableNumbers &numbers = deviations.Numbers();
        int lowest = 99999, highest = 0;
        for (int column = 0; column < numbers.Columns(); ++column)
            for (int row = 0; row < numbers.Rows(); ++row)
                if (const std::optional<double> value = numbers.Value(column, row)) {
                    lowest = std::min(lowest, static_cast<int>(*value));
                    highest = std::max(highest, static_cast<int>(*value));
                }
        EXPECT_EQ(lowest, c.lowest);
        EXPECT_EQ(highest, c.highest);
        Draw(Devtab::TAB_STATISTICS);
        ASSERT_NE(deviations.Graph(), nullptr);
        const scaleinfo::scale &values = deviations.Graph()->scales[2];
        EXPECT_EQ(std::min(values.fulllo, values.fullhi), c.lowest < -300 ? -900 : -300);
        EXPECT_EQ(std::max(values.fulllo, values.fullhi), 300);
    }
}

TEST_F(DevtabDrawTest, BoxAndWhiskersInPlaceOfLines)
{
    Collect({-30, 30, 90});
    boxAndWhiskers = true;
    Draw(Devtab::TAB_STATISTICS);
    EXPECT_EQ(canvas.count(RecordingCanvas::Op::Rectangle), static_cast<std::size_t>(MODULES));
    EXPECT_TRUE(LinesIn(clBlue).empty());
}

TEST_F(DevtabDrawTest, NothingOrOnlyTheAxes)
{
    // Before any collection: no reference day, nothing drawn.
    Draw(Devtab::TAB_STATISTICS);
    EXPECT_TRUE(canvas.records.empty());
    EXPECT_EQ(deviations.Graph(), nullptr);

    // While a collection runs, nothing either.
    Collect({10});
    Collecting = true;
    Draw(Devtab::TAB_STATISTICS);
    Collecting = false;
    EXPECT_TRUE(canvas.records.empty());

    // A run without trips: header and axes, no lines of data.
    deviations.Summary().da_TripsUsed = 0;
    Draw(Devtab::TAB_STATISTICS);
    EXPECT_TRUE(HasText("No qualifying trips selected"));
    EXPECT_TRUE(LinesIn(clBlue).empty());
}

// A value is drawn from the previous point; a missing one is bridged; an x
// off the bottom scale breaks the line.
TEST_F(DevtabDrawTest, DeviationSegments)
{
    Collect({10});
    Draw(Devtab::TAB_STATISTICS);
    scaleinfo &graph = *deviations.Graph();
    canvas.records.clear();
    int previous = 999999;
    const int x0 = graph.topix(1, 0), x1 = graph.topix(1, 1), x2 = graph.topix(1, 2);
    Devtab::DrawDeviationSegment(canvas, graph, previous, x0, 10);
    Devtab::DrawDeviationSegment(canvas, graph, previous, x1, 999999);
    Devtab::DrawDeviationSegment(canvas, graph, previous, x2, 20);
    EXPECT_EQ(previous, 20);
    Devtab::DrawDeviationSegment(canvas, graph, previous, -5000, 30);
    EXPECT_EQ(previous, 999999);
    Devtab::DrawDeviationSegment(canvas, graph, previous, x2, 40);
    const std::vector<RecordingCanvas::Record> lines = canvas.recordsOf(RecordingCanvas::Op::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].from, (CanvasPoint{x0, graph.topix(2, 10)}));
    EXPECT_EQ(lines[0].to, (CanvasPoint{x2, graph.topix(2, 20)}));
}

} // namespace
