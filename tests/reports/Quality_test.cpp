// The quality indicators: the group keys and labels of every grouping, and
// the performance index of every report per group over the generated sample
// company, equal to the report computed from the truth file over the
// group's days alone; a report whose definition could not be read keeps an
// empty column.
#include "ReportTruth.h"

#include "analysis/SampleRouteFixture.h"
#include "basics/Settings.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Scaleinfo.h"
#include "reports/Quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(QualityClusters, EveryGroupingGivesItsKey)
{
    struct Case {
        int cluster;
        std::int32_t date;
        std::int32_t key;
    };
    const Case cases[] = {
        {TREND_DAY, 20210303, 20210303},
        {TREND_WEEKDAY, 20210301, 0},            // a Monday
        {TREND_WEEKDAY, 20210307, 6},            // a Sunday
        {TREND_WEEK, 20210303, 20210301},        // labelled by its Monday
        {TREND_WEEK, 20210307, 20210301},
        {TREND_WEEK, 20210101, 20201228},        // ISO week 53 of 2020
        {TREND_MONTH, 20210331, 20210301},
        {TREND_MONTH_NUMBER, 20210115, 0},       // January of any year
        {TREND_MONTH_NUMBER, 20220120, 0},
        {TREND_MONTH_NUMBER, 20211231, 11},
        {TREND_QUARTER, 20210331, 20210101},
        {TREND_QUARTER, 20210401, 20210401},
        {TREND_QUARTER, 20211115, 20211001},
        {TREND_QUARTER_NUMBER, 20210630, 1},
        {TREND_QUARTER_NUMBER, 20211001, 3},
        {TREND_YEAR, 20210630, 20210101},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ComputeCluster(c.cluster, c.date), c.key) << TrendClusterNames[c.cluster] << " " << c.date;
}

TEST(QualityClusters, RowsOfThePrefilledGroupingsAreNamed)
{
    EXPECT_EQ(ClusterLabel(TREND_WEEKDAY, 0), "Monday");
    EXPECT_EQ(ClusterLabel(TREND_WEEKDAY, 6), "Sunday");
    EXPECT_EQ(ClusterLabel(TREND_MONTH_NUMBER, 0), "January");
    EXPECT_EQ(ClusterLabel(TREND_QUARTER_NUMBER, 3), "Fourth");
    EXPECT_EQ(ClusterLabel(TREND_WEEK, 20210301), "2021/03/01");
    EXPECT_EQ(TrendClusterLayoutOf(TREND_WEEKDAY).prefilledRows, 7);
    EXPECT_EQ(TrendClusterLayoutOf(TREND_MONTH_NUMBER).prefilledRows, 12);
    EXPECT_EQ(TrendClusterLayoutOf(TREND_QUARTER_NUMBER).prefilledRows, 4);
    EXPECT_EQ(TrendClusterLayoutOf(TREND_YEAR).prefilledRows, 0);
}

// A legend box: the series' palette colour, and from series 10 on a white
// hatch over it per ten series; the caller's pen and brush are left alone.
TEST(QualityLegend, EveryTenSeriesTheNextHatch)
{
    struct Case {
        int series;
        Colour colour;
        std::optional<BrushStyle> hatch;
    };
    const Case cases[] = {
        {0, ColorPalette[0], std::nullopt},
        {9, ColorPalette[9], std::nullopt},
        {10, ColorPalette[0], BrushStyle::BDiagonal},
        {19, ColorPalette[9], BrushStyle::BDiagonal},
        {23, ColorPalette[3], BrushStyle::Horizontal},
        {39, ColorPalette[9], BrushStyle::FDiagonal},
        {40, ColorPalette[0], std::nullopt}, // beyond 40 series the hatches come round again
        {51, ColorPalette[1], BrushStyle::BDiagonal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.series);
        RecordingCanvas canvas;
        canvas.pen = CanvasPen{clGreen, 3, PenStyle::Dash, PenMode::Copy};
        canvas.brush = CanvasBrush{clYellow, BrushStyle::Clear};
        DrawBox(canvas, 5, 7, c.series, 12);
        const std::vector<RecordingCanvas::Record> fills = canvas.recordsOf(RecordingCanvas::Op::FillRect);
        ASSERT_EQ(canvas.records.size(), fills.size());
        ASSERT_EQ(fills.size(), c.hatch ? 2u : 1u);
        for (const RecordingCanvas::Record &fill : fills)
            EXPECT_EQ(fill.rect, (CanvasRect{5, 7, 17, 19}));
        EXPECT_EQ(fills[0].brush, (CanvasBrush{c.colour, BrushStyle::Solid}));
        if (c.hatch) {
            EXPECT_EQ(fills[1].brush, (CanvasBrush{clWhite, *c.hatch}));
        }
        EXPECT_EQ(canvas.pen, (CanvasPen{clGreen, 3, PenStyle::Dash, PenMode::Copy}));
        EXPECT_EQ(canvas.brush, (CanvasBrush{clYellow, BrushStyle::Clear}));
    }
}

using QualitySample = sampletest::SampleRouteTest<29>;

TEST_F(QualitySample, EveryCellIsTheIndexOfItsGroupsDays)
{
    const reporttruth::Route route = reporttruth::ReadRoute(*records);
    std::vector<std::int32_t> dates;
    for (const auto &[date, day] : route.days)
        dates.push_back(date);
    const CollectInput input = Input(dates, false, true);

    std::vector<QualityReport> reports(3);
    reports[0].heading = "Sample";
    reports[0].loaded = true;
    reports[0].parameters = reporttruth::SampleParameters();
    reports[1].heading = "Unreadable"; // its definition could not be read
    reports[2].heading = "";
    reports[2].loaded = true; // the defaults

    for (const int cluster : {TREND_WEEK, TREND_WEEKDAY, TREND_DAY}) {
        SCOPED_TRACE(TrendClusterNames[cluster]);
        const QualityIndicators q = CollectQuality(input, reports, cluster);
        std::map<std::int32_t, std::vector<int>> groups;
        for (std::int32_t date : dates)
            groups[ComputeCluster(cluster, date)].push_back(date);
        ASSERT_GT(groups.size(), 2u);
        ASSERT_EQ(q.index.size(), 3u);
        EXPECT_TRUE(q.reference);
        for (std::size_t row = 0; row < q.keys.size(); ++row) {
            const auto group = groups.find(q.keys[row]);
            ASSERT_NE(group, groups.end()) << q.keys[row];
            for (const std::size_t report : {std::size_t{0}, std::size_t{2}}) {
                const ReportParameters &p = reports[report].parameters;
                const reporttruth::Expected expected = reporttruth::Score(
                    p, reporttruth::Accumulate(route, p, group->second, input.firstStop, input.lastStop));
                ASSERT_TRUE(q.index[report][row].has_value()) << q.keys[row];
                EXPECT_NEAR(*q.index[report][row], expected.index, 1e-3) << q.keys[row];
            }
            EXPECT_FALSE(q.index[1][row].has_value());
        }
        EXPECT_EQ(q.keys.size(), groups.size());

        TextTable table;
        FillQualityTable(q, table);
        EXPECT_EQ(table.colCount(), 4);
        EXPECT_EQ(table.rowCount(), 1 + static_cast<int>(q.keys.size()));
        EXPECT_EQ(table.cell(1, 0), "Sample");
        EXPECT_EQ(table.cell(2, 1), "");
        EXPECT_EQ(table.cell(0, 1), ClusterLabel(cluster, q.keys[0]));
        const char *corner = cluster == TREND_WEEKDAY ? "Day of the week \\ report" : "date [yyyymmdd] \\ report";
        EXPECT_EQ(table.cell(0, 0), corner);
    }
}

// The indicators of trips read ahead on the collection's workers are those
// of trips read on the walk.
TEST_F(QualitySample, TripsReadAheadOnWorkersGiveTheSameCells)
{
    const reporttruth::Route route = reporttruth::ReadRoute(*records);
    std::vector<std::int32_t> dates;
    for (const auto &[date, day] : route.days)
        dates.push_back(date);
    std::vector<QualityReport> reports(2);
    reports[0].loaded = reports[1].loaded = true;
    reports[0].parameters = reporttruth::SampleParameters();
    const CollectInput input = Input(dates, false, false);
    const QualityIndicators walked = CollectQuality(input, reports, TREND_DAY, nullptr, 0);
    const QualityIndicators ahead = CollectQuality(input, reports, TREND_DAY, nullptr, 2);
    ASSERT_GT(walked.keys.size(), 10u);
    EXPECT_EQ(walked.keys, ahead.keys);
    EXPECT_EQ(walked.index, ahead.index);
}

// The legend at the left edge of the graph: a box per shown report between
// the axes, its heading beside it; a heading wider than the legend leaves it
// is drawn in a font small enough to fit.
TEST_F(QualitySample, TheLegendsHeadingsFitBesideTheirBoxes)
{
    const reporttruth::Route route = reporttruth::ReadRoute(*records);
    std::vector<std::int32_t> dates;
    for (const auto &[date, day] : route.days)
        if (dates.size() < 3)
            dates.push_back(date);
    std::vector<QualityReport> reports(2);
    reports[0].heading = "Sample";
    reports[1].heading = "A much longer report name";
    for (QualityReport &report : reports)
        report.loaded = true;
    const QualityIndicators q = CollectQuality(Input(dates, false, true), reports, TREND_DAY);
    ASSERT_TRUE(q.reference);

    RecordingCanvas canvas(1000, 800);
    ZoomState horizontal, vertical;
    const int left = 10;
    DrawQualityGraph(canvas, q, {true, true}, &horizontal, &vertical, false, left, 10, 1000, 10, 10, 800);
    FitTextFont(canvas, "", -1, -1);
    const int legend = canvas.textWidth("WWWWWWWWW");
    const int graphFont = canvas.font.size;

    std::vector<RecordingCanvas::Record> boxes;
    for (const RecordingCanvas::Record &fill : canvas.recordsOf(RecordingCanvas::Op::FillRect))
        if (fill.rect.left == left)
            boxes.push_back(fill);
    ASSERT_EQ(boxes.size(), 2u);
    const int box = boxes[0].rect.width();
    EXPECT_GT(box, 0);
    for (const RecordingCanvas::Record &b : boxes) {
        EXPECT_EQ(b.rect.height(), box);
        EXPECT_GT(b.rect.top, 10);
        EXPECT_LT(b.rect.bottom, 800 - 10);
    }
    for (const std::string &heading : q.headings) {
        SCOPED_TRACE(heading);
        const std::vector<RecordingCanvas::Record> texts = canvas.recordsOf(RecordingCanvas::Op::Text);
        const auto drawn = std::find_if(texts.begin(), texts.end(),
                                        [&](const RecordingCanvas::Record &r) { return r.text == heading; });
        ASSERT_NE(drawn, texts.end());
        EXPECT_GT(drawn->from.x, left + box);
        EXPECT_LT(drawn->font.size, graphFont); // the long heading shrinks the font of both
        canvas.font = drawn->font;
        EXPECT_LE(canvas.textWidth(heading + " "), legend - box);
    }
}

// The step line of a report over the groups of weekdays: a level stroke per
// group with an index, over the group's slot less a quarter slot (at most
// the legend box) shared between its ends; from each stroke's end a line to
// the next group's stroke; a group without a trip breaks the line; a report
// not shown draws nothing. Indexes lie on the left scale, 100 at its top
// and 0 at its bottom. Each report in its palette colour.
TEST_F(QualitySample, EachReportsStepLineBreaksAtAGroupWithoutTrips)
{
    const reporttruth::Route route = reporttruth::ReadRoute(*records);
    std::vector<std::int32_t> dates;
    for (const auto &[date, day] : route.days)
        if (dates.size() < 3)
            dates.push_back(date);
    std::vector<QualityReport> reports(3);
    for (QualityReport &report : reports)
        report.loaded = true;
    QualityIndicators q = CollectQuality(Input(dates, false, true), reports, TREND_WEEKDAY);
    ASSERT_TRUE(q.reference);
    ASSERT_EQ(q.keys.size(), 7u);
    const std::nullopt_t none = std::nullopt;
    // Monday 80, Tuesday 60, no trip on Wednesday, Thursday 40, Friday 20, none at the weekend.
    q.index = {{80.0f, 60.0f, none, 40.0f, 20.0f, none, none},
               {50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f},
               {10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f}};

    RecordingCanvas canvas(1000, 800);
    ZoomState horizontal, vertical;
    const int left = 10;
    DrawQualityGraph(canvas, q, {true, true, false}, &horizontal, &vertical, false, left, 10, 1000, 10, 10, 800);
    std::vector<RecordingCanvas::Record> lines[3];
    std::vector<RecordingCanvas::Record> level; // black and level

    for (const RecordingCanvas::Record &line : canvas.recordsOf(RecordingCanvas::Op::Line)) {
        for (int report = 0; report < 3; ++report)
            if (line.pen.colour == ColorPalette[report])
                lines[report].push_back(line);
        if (line.pen.colour == clBlack && line.from.y == line.to.y)
            level.push_back(line);
    }
    EXPECT_TRUE(lines[2].empty()); // not shown

    // Two strokes give the slot width and the inset.
    const std::vector<RecordingCanvas::Record> &steps = lines[0];
    ASSERT_EQ(steps.size(), 6u);
    int box = 0;
    for (const RecordingCanvas::Record &fill : canvas.recordsOf(RecordingCanvas::Op::FillRect))
        if (fill.rect.left == left && fill.brush.colour == ColorPalette[0])
            box = fill.rect.width();
    ASSERT_GT(box, 0);
    const int slot = lines[1][2].from.x - lines[1][0].from.x; // Monday's and Tuesday's strokes
    ASSERT_GT(slot, 20);
    const int inset = std::min(slot / 4, box);
    const int start = steps[0].from.x - inset / 2; // Monday's slot
    const auto strokeFrom = [&](int group) { return start + group * slot + inset / 2; };
    const auto strokeTo = [&](int group) { return start + (group + 1) * slot - inset / 2; };
    const int y80 = steps[0].from.y, y60 = steps[1].to.y, y40 = steps[3].from.y, y20 = steps[4].to.y;

    struct Expected {
        const char *what;
        int fromX, fromY, toX, toY;
    };
    const Expected expected[] = {
        {"Monday", strokeFrom(0), y80, strokeTo(0), y80},
        {"Monday to Tuesday", strokeTo(0), y80, strokeFrom(1), y60},
        {"Tuesday", strokeFrom(1), y60, strokeTo(1), y60},
        // Wednesday had no trip: nothing from Tuesday to Thursday.
        {"Thursday", strokeFrom(3), y40, strokeTo(3), y40},
        {"Thursday to Friday", strokeTo(3), y40, strokeFrom(4), y20},
        {"Friday", strokeFrom(4), y20, strokeTo(4), y20},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_NEAR(steps[i].from.x, expected[i].fromX, 1);
        EXPECT_EQ(steps[i].from.y, expected[i].fromY);
        EXPECT_NEAR(steps[i].to.x, expected[i].toX, 1);
        EXPECT_EQ(steps[i].to.y, expected[i].toY);
        EXPECT_GT(steps[i].pen.width, 1); // thick
    }
    // Equal steps of the index are equal steps on the scale, higher above;
    // 0 on the bottom axis.
    EXPECT_LT(y80, y60);
    EXPECT_NEAR(y60 - y80, y40 - y60, 1);
    EXPECT_NEAR(y40 - y60, y20 - y40, 1);
    // The left scale's ticks, left of the groups, run from 100 at the top to
    // 0 at the bottom.
    std::vector<RecordingCanvas::Record> ticks;
    std::copy_if(level.begin(), level.end(), std::back_inserter(ticks),
                 [&](const auto &line) { return std::max(line.from.x, line.to.x) <= start; });
    ASSERT_FALSE(ticks.empty());
    const auto [highest, lowest] = std::minmax_element(
        ticks.begin(), ticks.end(), [](const auto &a, const auto &b) { return a.from.y < b.from.y; });
    EXPECT_NEAR(y20 + (y20 - y40), lowest->from.y, 2);
    EXPECT_NEAR(y80 - (y60 - y80), highest->from.y, 2);

    // Every day of the week at 50, one line without a break.
    const std::vector<RecordingCanvas::Record> &fifty = lines[1];
    ASSERT_EQ(fifty.size(), 13u);
    for (const RecordingCanvas::Record &line : fifty)
        EXPECT_NEAR(line.from.y, (y80 + y20) / 2, 1);
    for (std::size_t i = 1; i < fifty.size(); ++i)
        EXPECT_EQ(fifty[i].from, fifty[i - 1].to) << i;
    EXPECT_NEAR(fifty.back().to.x, strokeTo(6), 1);
}

} // namespace
