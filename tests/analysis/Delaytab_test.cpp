// The delays analysis on small hand-built days: the table's columns for each
// choice of quantities, the values and statistics per stop with missing
// times left out, the always calculated percentage row, where a cell leads,
// and the graph on a recording canvas.
#include "analysis/Delaytab.h"

#include "StopTimesRoute.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace stoptimes;

namespace {

// The day's date as a yyyymmdd number; the first trip's row shows it as "2008/06/17" in column 0.
constexpr int DAY1 = 20080617;
// Seconds after midnight: 6 * 3600 = 21600, which the table shows as 06:00.
constexpr int T0600 = 6 * 3600;
// Rows 0 to 3 hold the column names, the quantity kinds, the 50% value and the 85% value, so trip
// rows start after them.
constexpr int ROW1 = DELAY_FIXED_ROWS; // the first trip's row

// Trip 1 dwells 20 s at every stop with 5 s TDMA into it; trip 2 30 s and
// 10 s; trip 3 is trip 1 later without TDMA into E (4) and without its
// departure from F (5).
class DelaytabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<TripSpec> trips = {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600, 90, 30, 10)},
                                       {RegularTrip(T0600 + 1200)}};
        // Takes away the third trip's TDMA into E (stop 4), so its delay cell is empty and
        // DelayAt(4) counts only two values.
        trips[2].stops[4].tdma = M16;
        // Takes away the third trip's departure from F (stop 5), so its dwell time there is
        // missing.
        trips[2].stops[5].mla = M;
        route.Write(MakeDay(DAY1, trips));
    }

    // SetQuantities must come before Collect, because the columns are built from the chosen
    // quantities. The 0.85 attainability gives the "85% value" row and the z used in the
    // percentage value.
    int Collect(DelayAnalysis &analysis, DelayQuantities quantities, int first, int last, bool counted = false)
    {
        analysis.SetQuantities(quantities);
        CollectInput input = route.Input(first, last);
        input.usePercentageCounting = counted;
        input.companyAttainability = 0.85f;
        // Returns the number of trips collected, which is 3 for this day.
        return analysis.Collect(input);
    }

    Route route;
};

// Reads one row across every column; TextTable::cell takes the column first and the row second.
std::vector<std::string> Row(const TextTable &t, int row)
{
    std::vector<std::string> cells;
    for (int c = 0; c < t.colCount(); ++c)
        cells.push_back(t.cell(c, row));
    return cells;
}

// Stops 3 to 6 are named D to G. Column 0's header names the first stop that has a column, so it
// reads E when only delays are shown.
TEST_F(DelaytabTest, ColumnsFollowTheChosenQuantities)
{
    struct Case {
        const char *name;
        DelayQuantities quantities;
        std::vector<std::string> names, kinds;
    };
    const Case cases[] = {
        {"delays only: no column for the first stop", DelayQuantities::DelaysBetweenStops,
         {"Date and MLT[E]", "E", "F", "G"}, {"", "TDMA", "TDMA", "TDMA"}},
        {"dwell times only", DelayQuantities::DwellTimes, {"Date and MLT[D]", "D", "E", "F", "G"},
         {"", "TSSA", "TSSA", "TSSA", "TSSA"}},
        {"both: dwell, then delay and dwell of each later stop", DelayQuantities::Both,
         {"Date and MLT[D]", "D", "E", "E", "F", "F", "G", "G"},
         {"", "TSSA", "TDMA", "TSSA", "TDMA", "TSSA", "TDMA", "TSSA"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelayAnalysis analysis;
        // The three trips of SetUp are all collected whatever the chosen quantities.
        ASSERT_EQ(Collect(analysis, c.quantities, 3, 6), 3);
        EXPECT_EQ(Row(analysis.Table(), 0), c.names);
        EXPECT_EQ(Row(analysis.Table(), 1), c.kinds);
        EXPECT_EQ(analysis.Table().cell(0, 2), "50% value");
        EXPECT_EQ(analysis.Table().cell(0, 3), "85% value");
        EXPECT_EQ(analysis.Table().cell(0, ROW1), "2008/06/17 06:00");
    }
}

// CellTarget maps a table column to a stop and a trip grid column. Delay columns lead to grid
// column 8 and dwell columns to grid column 5. With Both, column 2 is E's delay, so it leads to
// stop 4 and grid column 8.
TEST_F(DelaytabTest, CellsLeadToTheirStopAndTripGridColumn)
{
    struct Case {
        const char *name;
        DelayQuantities quantities;
        int column;
        int stop, gridColumn;
    };
    const Case cases[] = {
        {"delays only, first column", DelayQuantities::DelaysBetweenStops, 1, 4, 8},
        {"delays only, last column", DelayQuantities::DelaysBetweenStops, 3, 6, 8},
        {"dwell only, first column", DelayQuantities::DwellTimes, 1, 3, 5},
        {"both, dwell at the first stop", DelayQuantities::Both, 1, 3, 5},
        {"both, delay into the next", DelayQuantities::Both, 2, 4, 8},
        {"both, dwell there", DelayQuantities::Both, 3, 4, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelayAnalysis analysis;
        ASSERT_EQ(Collect(analysis, c.quantities, 3, 6), 3);
        const DelayCellTarget target = analysis.CellTarget(c.column);
        EXPECT_EQ(target.stop, c.stop);
        EXPECT_EQ(target.tripGridColumn, c.gridColumn);
    }
}

TEST_F(DelaytabTest, MissingValuesStayOutOfCellsAndStatistics)
{
    DelayAnalysis analysis;
    ASSERT_EQ(Collect(analysis, DelayQuantities::Both, 3, 6), 3);
    const TextTable &t = analysis.Table();
    // The column indexes are looked up rather than hard-coded, because they move with the chosen
    // quantities.
    const int delayE = analysis.DelayColumn(4), dwellF = analysis.DwellColumn(5);
    EXPECT_EQ(t.cell(delayE, ROW1), "5");
    EXPECT_EQ(t.cell(delayE, ROW1 + 1), "10");
    EXPECT_EQ(t.cell(delayE, ROW1 + 2), "");
    EXPECT_EQ(t.cell(dwellF, ROW1 + 2), "");

    const DelayStatistics &delay = analysis.DelayAt(4);
    // Only two values count, because the third trip's delay into E was removed in SetUp.
    ASSERT_EQ(delay.values.count, 2);
    // The mean is (5 + 10) / 2 = 7.5.
    EXPECT_DOUBLE_EQ(delay.mean, 7.5);
    EXPECT_EQ(delay.values.maximum, 10);
    const double z = PercentileZ(0.85f); // the summary keeps the attainability as a float
    // SDev is given n = 2, a sum of 5 + 10 = 15 and a sum of squares of 25 + 100 = 125. The
    // percentage value is the mean plus z standard deviations.
    EXPECT_NEAR(delay.percentage, 7.5 + z * SDev(2, 15, 125), 1e-9);
    EXPECT_EQ(t.cell(delayE, 2), "8"); // 7.5 rounded half up
    // The 85% row rounds the same way as the mean: it adds 0.5 and truncates.
    EXPECT_EQ(t.cell(delayE, 3), std::to_string(static_cast<int>(std::trunc(delay.percentage + 0.5))));

    // F's dwell times are 20 and 30 once the third trip's missing departure is left out, so the
    // mean is 25.
    EXPECT_EQ(analysis.DwellAt(5).values.count, 2);
    EXPECT_DOUBLE_EQ(analysis.DwellAt(5).mean, 25);
    // D has three dwell times but no delays, since it is the section's first stop.
    EXPECT_EQ(analysis.DwellAt(3).values.count, 3);
    EXPECT_EQ(analysis.DelayAt(3).values.count, 0); // the first stop has no delay
}

// Every trip's cells for each choice of quantities: each stop's delay into it
// and dwell there in its own column, an empty cell where the trip has none.
TEST_F(DelaytabTest, EveryCellHoldsItsStopsValueForEachChoiceOfQuantities)
{
    struct Values {
        int dwell, delay;
    };
    // Expected values per trip, matching SetUp; the third trip repeats the first.
    const Values trips[] = {{20, 5}, {30, 10}, {20, 5}};
    struct Case {
        const char *name;
        DelayQuantities quantities;
        int dataColumns;
    };
    // Delays only: E, F and G give 3 columns. Dwell times only: D to G give 4. Both: D's dwell
    // plus a delay and a dwell for each of E, F and G give 7.
    const Case cases[] = {{"delays only", DelayQuantities::DelaysBetweenStops, 3},
                          {"dwell times only", DelayQuantities::DwellTimes, 4},
                          {"both", DelayQuantities::Both, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DelayAnalysis analysis;
        ASSERT_EQ(Collect(analysis, c.quantities, 3, 6), 3);
        const TextTable &t = analysis.Table();
        EXPECT_EQ(t.colCount(), DELAY_FIXED_COLS + c.dataColumns);
        for (int trip = 0; trip < 3; ++trip)
            for (int stop = 3; stop <= 6; ++stop) {
                SCOPED_TRACE("trip " + std::to_string(trip) + ", stop " + std::to_string(stop));
                // These are exactly the two values removed in SetUp.
                const bool noDelay = trip == 2 && stop == 4;
                const bool noDwell = trip == 2 && stop == 5;
                // A negative column means the stop has no such column under this choice, for
                // example D's delay, so the check is skipped.
                if (const int column = analysis.DelayColumn(stop); column >= 0) {
                    EXPECT_EQ(t.cell(column, ROW1 + trip), noDelay ? "" : std::to_string(trips[trip].delay));
                }
                if (const int column = analysis.DwellColumn(stop); column >= 0) {
                    EXPECT_EQ(t.cell(column, ROW1 + trip), noDwell ? "" : std::to_string(trips[trip].dwell));
                }
            }
    }
}

// Even when percentage counting is requested, the summary reports it as off, and the percentage
// value and row 3 match the calculated ones.
TEST_F(DelaytabTest, PercentageValueIsAlwaysCalculated)
{
    DelayAnalysis calculated, counted;
    ASSERT_EQ(Collect(calculated, DelayQuantities::Both, 3, 6, false), 3);
    ASSERT_EQ(Collect(counted, DelayQuantities::Both, 3, 6, true), 3);
    EXPECT_EQ(counted.Summary().da_PercentageCounting, 0);
    EXPECT_EQ(counted.DwellAt(4).percentage, calculated.DwellAt(4).percentage);
    EXPECT_EQ(counted.Table().cell(counted.DwellColumn(4), 3), calculated.Table().cell(calculated.DwellColumn(4), 3));
}

// Identical trips give a standard deviation of zero, so the percentage value equals the mean of 5.
TEST_F(DelaytabTest, EqualValuesGiveEqualMeanAndPercentageValue)
{
    Route equal;
    equal.Write(MakeDay(DAY1, {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600)}}));
    DelayAnalysis analysis;
    analysis.SetQuantities(DelayQuantities::Both);
    // Input(0, 7) covers stops 0 to 7 on this two-trip day.
    ASSERT_EQ(analysis.Collect(equal.Input(0, 7)), 2);
    EXPECT_EQ(analysis.DelayAt(5).mean, 5);
    EXPECT_EQ(analysis.DelayAt(5).percentage, 5);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 2 trips collected.");
}

TEST(DelayGraphTabCaption, NamesTheAttainability)
{
    // The caption's percentage comes from the attainability: 0.85 gives 85% and 0.5 gives 50%.
    EXPECT_EQ(DelayGraphTabCaption(0.85f), "Graph with mean, 85% and max");
    EXPECT_EQ(DelayGraphTabCaption(0.5f), "Graph with mean, 50% and max");
}

// Time cells start at column 1, since column 0 holds dates. They start at row 2, the statistics
// rows, since row 1 holds kinds. The third argument set to false makes any cell a non-time cell.
TEST_F(DelaytabTest, TimeCellsAreTheDataColumnsFromRowTwo)
{
    DelayAnalysis analysis;
    ASSERT_EQ(Collect(analysis, DelayQuantities::Both, 3, 6), 3);
    EXPECT_TRUE(analysis.IsTimeCell(1, 2, true));
    EXPECT_TRUE(analysis.IsTimeCell(5, ROW1, true));
    EXPECT_FALSE(analysis.IsTimeCell(0, ROW1, true));
    EXPECT_FALSE(analysis.IsTimeCell(1, 1, true));
    EXPECT_FALSE(analysis.IsTimeCell(1, ROW1, false));
}

// Tab 0 draws the statistics, recognised by their purple fill. Tab 1 draws every individual value,
// recognised by its green pen.
TEST_F(DelaytabTest, GraphDrawsTheStatisticsOrEveryValue)
{
    DelayAnalysis analysis;
    ASSERT_EQ(Collect(analysis, DelayQuantities::Both, 3, 6), 3);
    EXPECT_EQ(analysis.Title(0), "Delays (mean, 85%, max)");
    EXPECT_EQ(analysis.Title(1), "Individual delays, mean, 85%");

    GraphView view;
    RecordingCanvas statistics(800, 600);
    analysis.DrawImage(statistics, view, true, 10, 10, 800, 10, 10, 600);
    std::size_t purple = 0;
    for (const RecordingCanvas::Record &r : statistics.records)
        purple += r.brush.colour == clPurple;
    EXPECT_GT(purple, 0u);

    view.tab = 1;
    RecordingCanvas every(800, 600);
    analysis.DrawImage(every, view, true, 10, 10, 800, 10, 10, 600);
    std::size_t green = 0;
    for (const RecordingCanvas::Record &r : every.records)
        green += r.pen.colour == clGreen;
    EXPECT_GT(green, 0u);
}

// Zoomed in both directions, the markers and bars are cut at the plot's
// edges: none is drawn among the stop names below the axis or over the
// value labels beside it.
TEST_F(DelaytabTest, ZoomedMarkersStayInsideThePlot)
{
    DelayAnalysis analysis;
    ASSERT_EQ(Collect(analysis, DelayQuantities::Both, 3, 6), 3);
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        // The zoom is set and scrolled on both axes, so that part of the data lies outside the
        // visible range.
        ZoomState horizontal = ZoomState::FromNumbers(12, 1, 3);
        ZoomState vertical = ZoomState::FromNumbers(12, 1, 6);
        horizontal.ScrollTo(40);
        vertical.ScrollTo(60);
        GraphView view;
        view.tab = tab;
        view.horizontal = &horizontal;
        view.vertical = &vertical;
        RecordingCanvas canvas(800, 600);
        analysis.DrawImage(canvas, view, true, 10, 10, 800, 10, 10, 600);
        // Scale 1 is the stop axis and scale 2 is the value axis. Their pixel ends can run either
        // way, hence the min and max.
        const scaleinfo::scale &xs = analysis.Graph()->scales[1];
        const scaleinfo::scale &ys = analysis.Graph()->scales[2];
        // The + 1 makes right and bottom one past the last plot pixel, matching the clip
        // rectangles compared below.
        const CanvasRect plot{std::min(xs.pixstart, xs.pixend), std::min(ys.pixstart, ys.pixend),
                              std::max(xs.pixstart, xs.pixend) + 1, std::max(ys.pixstart, ys.pixend) + 1};
        std::size_t markers = 0;
        for (const RecordingCanvas::Record &r : canvas.records) {
            // Text records are skipped, so stop names and value labels in these colours do not
            // count as markers.
            const bool marker = r.op != RecordingCanvas::Op::Text &&
                                (r.brush.colour == clPurple || r.brush.colour == clTeal || r.pen.colour == clGreen);
            if (!marker)
                continue;
            ++markers;
            EXPECT_GE(r.clip.left, plot.left);
            EXPECT_GE(r.clip.top, plot.top);
            EXPECT_LE(r.clip.right, plot.right);
            EXPECT_LE(r.clip.bottom, plot.bottom);
        }
        EXPECT_GT(markers, 0u);
        // After drawing, the clip rectangle is back to the whole 800 × 600 canvas.
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 800, 600}));
    }
}

// The value scale reaches the highest value the table shows, rounded up
// to the minute: the delays' or the dwell times' as chosen, never the delay
// into the section's first stop, which has no column.
TEST(DelaytabScale, ReachesTheHighestValueShown)
{
    std::vector<TripSpec> trips = {{RegularTrip(T0600)}, {RegularTrip(T0600 + 600)}};
    // The highest delay shown is 130 s, which rounds up to 180.
    trips[0].stops[4].tdma = 130;
    // The highest dwell time shown is 250 s, which rounds up to 300.
    trips[1].stops[5].maa -= 230; // dwells 250 s
    // Stop 3 is the section's first stop, so this 900 s delay has no column and must not lift the
    // scale.
    trips[1].stops[3].tdma = 900;
    Route route;
    route.Write(MakeDay(DAY1, trips));
    const struct {
        DelayQuantities quantities;
        float top;
    } cases[] = {
        {DelayQuantities::DelaysBetweenStops, 180},
        {DelayQuantities::DwellTimes, 300},
        {DelayQuantities::Both, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.quantities));
        DelayAnalysis analysis;
        analysis.SetQuantities(c.quantities);
        ASSERT_EQ(analysis.Collect(route.Input(3, 6)), 2);
        RecordingCanvas canvas(800, 600);
        analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 800, 10, 10, 600);
        ASSERT_NE(analysis.Graph(), nullptr);
        const scaleinfo::scale &values = analysis.Graph()->scales[2];
        // The scale may run either way, so its top is the larger of its two ends.
        EXPECT_EQ(std::max(values.fulllo, values.fullhi), c.top);
    }
}

TEST_F(DelaytabTest, ASingleStopDrawsWithoutDividingByZero)
{
    DelayAnalysis analysis;
    // With a single stop, only E's dwell time remains: one fixed column plus one data column.
    ASSERT_EQ(Collect(analysis, DelayQuantities::Both, 4, 4), 3);
    EXPECT_EQ(analysis.Table().colCount(), 2); // only the dwell time at E
    RecordingCanvas canvas(800, 600);
    // There is only one x position here, yet drawing must still record output.
    analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 800, 10, 10, 600);
    EXPECT_FALSE(canvas.records.empty());
}

} // namespace
