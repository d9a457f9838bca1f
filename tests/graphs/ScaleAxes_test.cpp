// The drawing side of the coordinate object: tick steps, tick labels, axis
// titles, fitted fonts, text blocks, the header block and the axes as drawn
// on a RecordingCanvas (10 pixels per character, 20 per line).
#include "ScaleinfoTestSupport.h"

#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace scaletest;
using testing_support::MessageRecorder;
using testing_support::ProgramAborted;
using testing_support::TempDir;
using Op = RecordingCanvas::Op;

namespace {

// Fixture with a graph day loaded into a temporary directory and the route directory pointed at
// it. It also holds a graph built once with free 0..100 bottom and left scales, on which tests
// call step and label methods or which they rebuild with other arguments.
class ScaleAxes : public testing::Test {
protected:
    void SetUp() override
    {
        GraphArgs a;
        a.bottom = {FREE, 0, 100, ""};
        a.left = {FREE, 0, 100, ""};
        graph = BuildGraph(canvas, day.get(), a);
        // Drawing done while building is discarded, so each test only sees records its own calls
        // cause.
        canvas.records.clear();
    }
    // Tests switch the distance unit to miles; restoring the kilometre globals keeps that from
    // leaking into later tests.
    void TearDown() override
    {
        DistanceUnit = 1000;
        DistanceUnitName = "km";
    }

    // Declared first because day and routeDirectory are initialised from it, and members are
    // initialised in declaration order.
    TempDir dir;
    DayPtr day = LoadGraphDay(dir);
    LineRouteDirectoryScope routeDirectory{dir.path()};
    RecordingCanvas canvas = GraphCanvas();
    std::unique_ptr<scaleinfo> graph;
};

// One row of the step table: a scale kind, the span hi - lo, and the tick step expected for it.
struct StepCase {
    const char *name;
    scalekind kind;
    float range;
    float step;
};

TEST_F(ScaleAxes, TickStepFollowsTheNameIdAndTheRange)
{
    // Time of day steps from 3600 through 1800, 300 and 120 down to 60 as the span shrinks, and
    // delays use 30, 10 or 5. A map span of 350 still gets 100 while 340 drops to 10. Passenger
    // distance switches from 50 to 10 between 100 and 99.
    const StepCase cases[] = {
        {"time of day over 8000 s", 0x0707, 8000, 1800},
        {"time of day over a whole day", 0x0707, 86400, 3600},
        {"time of day over 1200 s", 0x0707, 1200, 300},
        {"time of day over 1000 s", 0x0707, 1000, 120},
        {"time of day below 300 s", 0x0707, 200, 60},
        {"delays over 100 s", 0x0f0f, 100, 30},
        {"delays over 50 s", 0x0f0f, 50, 10},
        {"delays over 20 s", 0x0f0f, 20, 5},
        {"deviations over 20 s keep a minute", 0x1313, 20, 60},
        {"map over 12000", 0x0909, 12000, 1000},
        {"map over 350", 0x0909, 350, 100},
        {"map over 340", 0x0909, 340, 10},
        {"map over 0.5", 0x0909, 0.5f, 0.1f},
        {"free scale over 35", FREE, 35, 10},
        {"stops", 0x0101, 4, 1},
        {"distance by the unit", 0x0606, 3000, 1000},
        {"passengers", 0x0c0c, 300, 5},
        {"passenger distance from 100", 0x0d0d, 100, 50},
        {"passenger distance below 100", 0x0d0d, 99, 10},
        {"speed", 0x1414, 80, 10},
        {"percentage", 0x1616, 100, 5},
        {"no scale", 0, 100, 0},
    };
    for (const StepCase &c : cases) {
        scaleinfo::scale s;
        s.kind = c.kind;
        // The span is laid from 1000 up, so the step is checked against hi - lo rather than
        // zero-based values; for example range 8000 gives hi 9000 and step 1800.
        s.lo = 1000;
        s.hi = 1000 + c.range;
        EXPECT_FLOAT_EQ(graph->stepsize(s, true), c.step) << c.name;
    }
    // stepsize aborts for kind 0x0a0a while the recorder is in scope, which surfaces as
    // ProgramAborted.
    MessageRecorder recorder;
    scaleinfo::scale headway;
    headway.kind = 0x0a0a;
    EXPECT_THROW(graph->stepsize(headway, true), ProgramAborted);
}

struct LabelCase {
    const char *name;
    scalekind kind;
    float value;
    const char *text;
};

TEST_F(ScaleAxes, TickLabelsFollowTheNameId)
{
    // Date labels read from this summary: index 1 gives the second date, while index 2 or -1 lies
    // outside da_Dates and gives ten spaces.
    DaysUsed summary;
    summary.da_Dates = {"20080616", "20080617"};
    graph->daysused = &summary;
    // Stop labels truncate the value, so 2.7 gives index 2, short name C. 27000 s of day is 07:30,
    // 600 s of section time is 10 minutes, and a 75 s delay is 01:15. Trip numbers count from 1
    // padded to three characters, and passenger distance pads to four.
    const LabelCase cases[] = {
        {"no scale", 0, 5, ""},
        {"stop short name", 0x0101, 2.7f, "C"},
        {"object short name", 0x0303, 4, "E"},
        {"trip at its departure", 0x20404, 1, "06:20"},
        {"trip number 1-based", 0x0505, 0, "  1"},
        {"distance in units", 0x0606, 2500, "2"},
        {"time of day", 0x0707, 27000, "07:30"},
        {"section time in minutes", 0x0808, 600, "10"},
        {"deviation in minutes", 0x1313, -300, "-5"},
        {"map coordinate", 0x0909, -12.9f, "-12"},
        {"delay as mm:ss", 0x0f0f, 75, "01:15"},
        {"passengers", 0x0c0c, 40, " 40"},
        {"passenger distance", 0x0d0d, 5, "   5"},
        {"date from the summary", 0x0e0e, 1, "20080617"},
        {"date beyond the summary", 0x0e0e, 2, "          "},
        {"negative date index", 0x0e0e, -1, "          "},
        {"speed", 0x1414, 25, " 25"},
        {"percentage", 0x1616, 50, " 50%"},
        {"weekday", 0x1a1a, 0, "Monday"},
        {"month", 0x1b1b, 11, "December"},
        {"quarter", 0x1c1c, 3, "Fourth"},
    };
    for (const LabelCase &c : cases)
        EXPECT_EQ(graph->label(c.kind, c.value), c.text) << c.name;

    // A weekday of 7, a quarter of -1 and any label for kind 0x0a0a abort.
    MessageRecorder recorder;
    EXPECT_THROW(graph->label(0x1a1a, 7), ProgramAborted) << "no eighth weekday";
    EXPECT_THROW(graph->label(0x1c1c, -1), ProgramAborted);
    EXPECT_THROW(graph->label(0x0a0a, 60), ProgramAborted);
}

TEST_F(ScaleAxes, MapAndFreeTickLabelsShowTheDecimalsOfTheirStep)
{
    // step is the tick step given to label; its decimals decide how many the label shows.
    struct Case {
        const char *name;
        scalekind kind;
        float value;
        double step;
        const char *text;
    };
    // A step of 1 or 10 shows the integer part truncated toward zero, so -12.9 gives -12, and 0.1,
    // 0.01 and 0.001 show one, two and three decimals. Float noise such as 0.30000001 and a value
    // just below zero still print 0.3 and 0.0.
    const Case cases[] = {
        {"whole step: the integer part", 0x0909, -12.9f, 1, "-12"},
        {"step 10", 0x0909, 1234.5f, 10, "1234"},
        {"tenths", 0x0909, 0.3f, 0.1, "0.3"},
        {"tenth added up with an error", 0x0909, 0.30000001f, 0.1, "0.3"},
        {"zero in tenths", 0x0909, 0, 0.1, "0.0"},
        {"a hair below zero is no -0.0", 0x0909, -1e-7f, 0.1, "0.0"},
        {"negative tenths", 0x0909, -0.7f, 0.1, "-0.7"},
        {"hundredths", 0x0909, 0.25f, 0.01, "0.25"},
        {"thousandths of a large value", 0x0909, 1234.567f, 0.001, "1234.567"},
        {"free scale in tenths", FREE, 1, 0.1, "1.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(graph->label(c.kind, c.value, c.step), c.text) << c.name;
}

TEST_F(ScaleAxes, AxisTitlesFollowTheNameIdAndTheDistanceUnit)
{
    // The 0x10000000 bit, used below to ask for grid lines, leaves the title of a time scale
    // unchanged; free scales get a single space.
    EXPECT_EQ(scaleinfo::scalename(0x0101), "stop");
    EXPECT_EQ(scaleinfo::scalename(0x20404), "trip MLT [hh:mm]");
    EXPECT_EQ(scaleinfo::scalename(0x10000707), "time [hh:mm]");
    EXPECT_EQ(scaleinfo::scalename(0x1212), "late <-    punctuality deviations [minutes]    -> early");
    EXPECT_EQ(scaleinfo::scalename(0x1313), "early <-    punctuality deviations [minutes]   -> late");
    EXPECT_EQ(scaleinfo::scalename(0x0606), "distance [km]");
    EXPECT_EQ(scaleinfo::scalename(0x1414), "speed [km/h]");
    EXPECT_EQ(scaleinfo::scalename(0x0d0d), "passenger kilometers [pkm]");
    EXPECT_EQ(scaleinfo::scalename(FREE), " ");
    // Titles take the global distance unit and its name, so both distance titles change here;
    // TearDown restores kilometres.
    DistanceUnit = 1609;
    DistanceUnitName = "mile";
    EXPECT_EQ(scaleinfo::scalename(0x0d0d), "passenger miles [passengermile]");
    EXPECT_EQ(scaleinfo::scalename(0x0606), "distance [mile]");
}

// Each case starts from Courier at size 33 and expects Arial at the size where XXXX fits, -1
// meaning no limit. The sizes match n pixels per character and 2n per line at size n: width 25
// allows 6 (24 pixels) but not 7 (28). Height 11 allows 5 (10 pixels), and 30 by 8 is bound by the
// height to 4. Nothing fitting stops at 1.
TEST(GraphTexts, FitTextFontShrinksUntilTheTextFits)
{
    struct Case {
        const char *name;
        int maxWidth, maxHeight;
        int size;
    } cases[] = {
        {"no limits", -1, -1, 10},
        {"width 25 for four characters", 25, -1, 6},
        {"height 11", -1, 11, 5},
        {"both", 30, 8, 4},
        {"nothing fits", 1, 1, 1},
    };
    RecordingCanvas canvas = GraphCanvas();
    for (const Case &c : cases) {
        canvas.font.name = "Courier";
        canvas.font.size = 33;
        FitTextFont(canvas, "XXXX", c.maxWidth, c.maxHeight);
        EXPECT_EQ(canvas.font.size, c.size) << c.name;
        EXPECT_EQ(canvas.font.name, "Arial") << c.name;
    }
}

TEST(GraphTexts, TextBlockAlignsItsLinesWithinTheWidest)
{
    RecordingCanvas canvas = GraphCanvas();
    // Starts at -1 so the test shows the call overwrites it even when only measuring.
    int height = -1;
    // With drawing off the call returns the widest line's width, abcd at 40 pixels, reports height
    // 0 and draws nothing.
    EXPECT_EQ(DrawTextBlock(canvas, 100, 50, "ab\nabcd\n", false, &height, ALIGN_RIGHT), 40);
    EXPECT_EQ(height, 0) << "only measured";
    EXPECT_EQ(canvas.count(Op::Text), 0u);
    // The expected x assumes the three constants run from 1 upwards, giving ab offsets of 0, 10
    // and 20: none, half and all of the 20 pixels it is narrower than abcd.
    for (int align : {ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT}) {
        canvas.records.clear();
        // The trailing newline makes a third, empty line, so texts stand at y 50, 70 and 90 and
        // the height is 60.
        EXPECT_EQ(DrawTextBlock(canvas, 100, 50, "ab\nabcd\n", true, &height, align), 40);
        EXPECT_EQ(height, 60);
        const auto texts = canvas.recordsOf(Op::Text);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].from, (CanvasPoint{100 + 10 * (align - 1), 50})) << align;
        EXPECT_EQ(texts[1].from, (CanvasPoint{100, 70}));
        EXPECT_EQ(texts[2].text, "");
        EXPECT_EQ(texts[2].from.y, 90);
    }
}

// The header as three rows of characters: every text at column x / 10 of
// row (y - top) / 20.
std::vector<std::string> HeaderRows(const RecordingCanvas &canvas, int top)
{
    std::vector<std::string> rows(3);
    for (const auto &r : canvas.recordsOf(Op::Text)) {
        // A text off the 10-pixel grid would not map onto a character column.
        EXPECT_EQ(r.from.x % 10, 0) << r.text;
        const std::size_t row = static_cast<std::size_t>((r.from.y - top) / 20);
        const std::size_t column = static_cast<std::size_t>(r.from.x / 10);
        // Texts below the third row and empty texts are skipped.
        if (row >= rows.size() || r.text.empty())
            continue;
        std::string &line = rows[row];
        if (line.size() < column + r.text.size())
            line.resize(column + r.text.size(), ' ');
        // Only non-space characters are written, so a padded text never blanks a neighbour placed
        // earlier.
        for (std::size_t i = 0; i < r.text.size(); ++i)
            if (r.text[i] != ' ')
                line[column + i] = r.text[i];
    }
    for (std::string &line : rows)
        line.erase(line.find_last_not_of(' ') + 1);
    return rows;
}

// A row from texts at columns.
std::string Row(std::initializer_list<std::pair<int, const char *>> parts)
{
    // Merges parts as HeaderRows merges texts, so a part's spaces never blank a character already
    // placed.
    std::string line;
    for (const auto &[column, text] : parts) {
        const std::string t = text;
        if (line.size() < column + t.size())
            line.resize(column + t.size(), ' ');
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] != ' ')
                line[column + i] = t[i];
    }
    return line;
}

DaysUsed HeaderSummary()
{
    // Three weekdays, Monday to Wednesday, with 200 trips scheduled, 150 used and 20 excluded.
    // da_PercentageCounting 1 shows (Count); the next test uses 0 for (Calc) and -1 for no mode.
    DaysUsed d;
    d.da_Company = "Quelbar Transport";
    d.da_Line = "12";
    d.da_Route = "3";
    d.da_FromStopName = "Central Station";
    d.da_UntilStopName = "Airport";
    d.da_FromTime = 6 * 3600;
    d.da_UntilTime = 9 * 3600;
    d.da_DayCount = 3;
    d.da_FirstDate = 20080616;
    d.da_LastDate = 20080618;
    d.da_DayCounts = {1, 1, 1, 0, 0, 0, 0};
    d.da_TripsScheduled = 200;
    d.da_TripsUsed = 150;
    d.da_TripsExcluded = 20;
    d.da_PercentageCounting = 1;
    return d;
}

TEST(GraphHeader, ColumnsSideBySideWithTheirExactTexts)
{
    RecordingCanvas canvas = GraphCanvas();
    const DaysUsed d = HeaderSummary();
    // Drawn with its top at 100, the header ends at 1300 pixels, the 130 columns reached by
    // (Count) at column 123.
    const int right = DrawGraphHeader(canvas, 0, 100, &d, true);
    EXPECT_EQ(right, 1300);
    // Measuring at another top, without drawing, must give the same right edge.
    EXPECT_EQ(DrawGraphHeader(canvas, 0, 0, &d, false), right) << "measuring gives the same edge";
    // Percentages are of trips scheduled: 150 of 200 gives 75 and 20 of 200 gives 10. Day counts
    // under the weekday names pad to three characters, and the total stands at column 90.
    const std::vector<std::string> expected = {
        Row({{0, "Company: "}, {14, "Quelbar Transport"}, {40, "Departure "}, {50, "times"},
             {60, "Dates: 2008/06/16 until 2008/06/18"}, {99, "Trips scheduled: "}, {116, "200 "},
             {123, "(Count)"}}),
        Row({{0, "Line: "}, {7, "12"}, {14, "From: "}, {20, "Central Station"}, {40, "From: "}, {50, "06:00"},
             {60, "Mon"}, {64, "Tue"}, {68, "Wed"}, {72, "Thu"}, {76, "Fri"}, {80, "Sat"}, {84, "Sun"},
             {88, "Total"}, {99, "Trips used: "}, {116, "150 "}, {120, "("}, {121, "75"}, {123, "%)"}}),
        Row({{0, "Route: "}, {8, "3"}, {14, "To: "}, {20, "Airport"}, {40, "Until: "}, {50, "09:00"},
             {60, "  1"}, {64, "  1"}, {68, "  1"}, {72, "  0"}, {76, "  0"}, {80, "  0"}, {84, "  0"},
             {90, "3"}, {99, "Trips excluded: "}, {117, "20 "}, {120, "("}, {121, "10"}, {123, "%)"}}),
    };
    EXPECT_EQ(HeaderRows(canvas, 100), expected);
}

TEST(GraphHeader, DateLineModeAndExclusions)
{
    RecordingCanvas canvas = GraphCanvas();
    DaysUsed d = HeaderSummary();
    // A single day gives the Date: form, da_NoExclusions drops the excluded row and its opening
    // bracket, and counting 0 shows (Calc).
    d.da_DayCount = 1;
    d.da_NoExclusions = 1;
    d.da_PercentageCounting = 0;
    DrawGraphHeader(canvas, 0, 0, &d, true);
    std::vector<std::string> rows = HeaderRows(canvas, 0);
    EXPECT_NE(rows[0].find("Date: 2008/06/16  "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("(Calc)"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("150 (75%)"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].find("Trips excluded"), std::string::npos) << rows[2];
    EXPECT_EQ(rows[2].find("("), std::string::npos) << "one \"(\" less";

    canvas.records.clear();
    // An empty summary with counting -1 reports that no usable trips were found and shows no mode.
    // Its percentages of zero scheduled trips print as (0%).
    d = DaysUsed();
    d.da_PercentageCounting = -1;
    DrawGraphHeader(canvas, 0, 0, &d, true);
    rows = HeaderRows(canvas, 0);
    EXPECT_NE(rows[0].find("No useable trips found"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("Trips scheduled: 0"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[0].find("(C"), std::string::npos) << "no mode";
    EXPECT_NE(rows[1].find(" 0 (0%)"), std::string::npos) << "0 percent of nothing: " << rows[1];
    EXPECT_NE(rows[2].find(" 0 (0%)"), std::string::npos) << rows[2];
}

// ---- Axes as drawn -------------------------------------------------------------------

std::vector<RecordingCanvas::Record> LinesAt(const RecordingCanvas &canvas, int x)
{
    // Vertical lines with both ends at x.
    std::vector<RecordingCanvas::Record> found;
    for (const auto &r : canvas.recordsOf(Op::Line))
        if (r.from.x == x && r.to.x == x)
            found.push_back(r);
    return found;
}

TEST_F(ScaleAxes, TimeAxisTicksAlternateLongAndShortWithLabelsBelow)
{
    GraphArgs a;
    a.bottom = {0x0707, 6 * 3600, 10 * 3600, ""};
    a.left = {FREE, 0, 100, ""};
    graph = BuildGraph(canvas, day.get(), a);
    // Index 1 is the bottom axis here; ticks hang down from its y.
    const int y = graph->axispos(1);
    // Ticks are vertical lines starting on the axis and running down; the 30-pixel ones fall on
    // full hours and the 10-pixel ones on half hours.
    std::vector<int> lengths;
    for (const auto &r : canvas.recordsOf(Op::Line))
        if (r.from.x == r.to.x && r.from.y == y && r.to.y > y)
            lengths.push_back(r.to.y - y);
    // 14400 s: a tick every 1800 s from 06:00 to 10:00.
    EXPECT_EQ(lengths, (std::vector<int>{30, 10, 30, 10, 30, 10, 30, 10, 30}));
    std::vector<std::string> labels;
    // Tick labels are the texts less than 40 pixels below the axis.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.from.y > y && r.from.y < y + 40)
            labels.push_back(r.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"06:00", "06:30", "07:00", "07:30", "08:00", "08:30", "09:00",
                                                "09:30", "10:00"}));
    // The axis title from scalename must be drawn as well.
    const auto texts = Texts(canvas);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "time [hh:mm]"), texts.end());
}

// A whole day of times on a narrow graph, across or along it, and many dates
// turned under a short axis: the labels of close ticks are thinned so that
// none overlaps another, while the first tick keeps its label.
TEST_F(ScaleAxes, ZoomedOutLabelsAreThinnedSoThatNoneOverlaps)
{
    DaysUsed summary;
    summary.da_TripsUsed = 1;
    // 40 dates: 20080601 to 20080630, then 20080701 to 20080710.
    for (int i = 0; i < 40; ++i)
        summary.da_Dates.push_back(std::to_string(i < 30 ? 20080601 + i : 20080701 + i - 30));
    struct Case {
        const char *name;
        bool horizontal;
        CanvasSize panel;
        scalekind kind;
        float max;
        const char *first;
    };
    // Across, time labels lie side by side under a 170-pixel-wide panel, and along, they stack on
    // a 190-pixel-high one. Dates run under a 200-pixel axis. 26 hours of time run past midnight.
    const Case cases[] = {
        {"times across", true, {170, 300}, 0x0707, 26 * 3600, "00:00"},
        {"times along", false, {300, 190}, 0x0707, 26 * 3600, "00:00"},
        {"dates", true, {200, 400}, 0x0e0e, 39, "20080601"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas narrow = GraphCanvas(c.panel.width, c.panel.height);
        GraphArgs a;
        a.panel = c.panel;
        a.xB = c.panel.width;
        a.yA = c.panel.height;
        (c.horizontal ? a.bottom : a.left) = {c.kind, 0, c.max, ""};
        (c.horizontal ? a.left : a.bottom) = {FREE, 0, 1, ""};
        // Only the date case gets the summary, since its labels come from da_Dates.
        const bool dates = NameIdOf(c.kind) == SCALE_DATE;
        if (dates)
            a.summary = &summary;
        graph = BuildGraph(narrow, day.get(), a);

        std::vector<CanvasRect> labels;
        std::vector<std::string> texts;
        // Labels are picked by their text: turned texts starting with 2008 for dates, any text
        // with a colon for times. textRect gives the space each covers, turned or not.
        for (const auto &r : narrow.recordsOf(Op::Text))
            if (dates ? r.font.turned && r.text.rfind("2008", 0) == 0 : r.text.find(':') != std::string::npos) {
                labels.push_back(narrow.textRect(r));
                texts.push_back(r.text);
            }
        ASSERT_GT(labels.size(), 1u);
        EXPECT_EQ(texts.front(), c.first);
        // Every pair is compared, not only neighbours, so a label skipping over its neighbour onto
        // a third would still fail.
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j])) << texts[i] << " and " << texts[j];
    }
}

TEST_F(ScaleAxes, ReversedAndEmptyHorizontalScalesStillEndTheirTicks)
{
    // Values from right to left: ticks from 100 down to 0, the first at the left.
    GraphArgs a;
    a.bottom = {FREE, 100, 0, ""};
    a.left = {FREE, 0, 100, ""};
    graph = BuildGraph(canvas, day.get(), a);
    std::vector<std::string> labels;
    const int y = graph->axispos(1);
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.from.y > y && r.from.y < y + 40)
            labels.push_back(r.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"}));

    // A distance scale running backwards from 0 to -1 m (a route without positions).
    a.bottom = {0x0606, 0, -1, ""};
    canvas.records.clear();
    graph = BuildGraph(canvas, day.get(), a);
    // Only the presence of line records is checked here, not their positions.
    EXPECT_GT(canvas.count(Op::Line), 0u);
}

TEST_F(ScaleAxes, DateLabelsAreTurnedAndAllTheirTicksShort)
{
    DaysUsed summary;
    summary.da_TripsUsed = 1;
    summary.da_Dates = {"20080616", "20080617", "20080618", "20080619"};
    GraphArgs a;
    // Four dates on a 0..3 scale give one tick per date.
    a.bottom = {0x0e0e, 0, 3, ""};
    a.left = {FREE, 0, 100, ""};
    a.summary = &summary;
    graph = BuildGraph(canvas, day.get(), a);
    const int y = graph->axispos(1);
    int ticks = 0;
    for (const auto &r : canvas.recordsOf(Op::Line))
        if (r.from.x == r.to.x && r.from.y == y && r.to.y > y) {
            ++ticks;
            // Date ticks are all one space long, 10 pixels here, instead of alternating long and
            // short as times do.
            EXPECT_EQ(r.to.y - y, canvas.textWidth(" ")) << "short";
        }
    EXPECT_EQ(ticks, 4);
    int turned = 0;
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.font.turned && r.text.rfind("200806", 0) == 0) {
            ++turned;
            // The turned labels start below the axis, so their text runs upwards from the foot
            // toward it.
            EXPECT_GT(r.from.y, y) << "below the axis, reading upwards from its foot";
        }
    EXPECT_EQ(turned, 4);
    // The canvas font is left unturned after the turned labels are drawn.
    EXPECT_FALSE(canvas.font.turned);
}

TEST_F(ScaleAxes, GridLinesLeaveOutADrawnLeftOrRightAxis)
{
    // Grid at every tick of the bottom scale; its first tick stands on the left axis.
    GraphArgs a;
    // The free 0..30 span gets a step of 10, so grid lines are wanted at 0, 10, 20 and 30.
    a.bottom = {0x10000000 | FREE, 0, 30, ""};
    a.left = {FREE, 0, 100, ""};
    graph = BuildGraph(canvas, day.get(), a);
    // A grid line runs from the bottom axis up to axispos(0) less scales[2].labelspace, which the
    // expectations call the space kept above the plot.
    auto gridLinesAt = [&](int x) {
        const int gridTop = graph->axispos(0) - graph->scales[2].labelspace;
        std::vector<RecordingCanvas::Record> grid;
        for (const auto &r : LinesAt(canvas, x))
            if (r.from.y == graph->axispos(1) && r.to.y == gridTop)
                grid.push_back(r);
        return grid;
    };
    // Tick 0 stands on the left axis at axispos(2) and gets no grid line there, while tick 10 gets
    // one.
    EXPECT_EQ(gridLinesAt(graph->axispos(2)).size(), 0u) << "not over the left axis";
    EXPECT_EQ(gridLinesAt(graph->topix(1, 10)).size(), 1u) << "up through the space kept above the plot";

    // Without a left axis the grid line stands there.
    canvas.records.clear();
    // With the left scale emptied and a right scale set instead, the tick at axispos(2) gets its
    // grid line.
    a.left = {};
    a.right = {FREE, 0, 100, ""};
    graph = BuildGraph(canvas, day.get(), a);
    EXPECT_EQ(gridLinesAt(graph->axispos(2)).size(), 1u);
}

TEST_F(ScaleAxes, StopAxisTicksAtEveryStopShownWhateverTheZoom)
{
    ZoomState zoom = ZoomState::FromNumbers(4, 1, 1);
    zoom.ScrollTo(50);
    GraphArgs a;
    // A top scale of stops. By the expected span only stops C and D lie inside it, so only they
    // are labelled.
    a.top = {0x10101, 0, 4, ""};
    a.left = {FREE, 0, 100, ""};
    a.xZoom = &zoom;
    graph = BuildGraph(canvas, day.get(), a);
    // Zoom 1.5 in the middle shows 500 .. 2500 m: stops B (400 m) and E (3000 m) fall outside.
    EXPECT_NEAR(graph->scales[0].lo, 500, 1);
    EXPECT_NEAR(graph->scales[0].hi, 2500, 1);
    std::vector<std::string> labels;
    const int y = graph->axispos(0);
    // Stop labels are the one-character texts less than 60 pixels above the top axis.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.from.y < y && r.from.y > y - 60 && r.text.size() == 1)
            labels.push_back(r.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"C", "D"}));
}

TEST_F(ScaleAxes, VerticalAxisLabelsStandLeftOfTheirTicksWithATurnedTitle)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    // A 0..100 percentage scale gets a step of 5, hence 21 labels, with avg as its unit text.
    a.left = {0x1616, 0, 100, "avg"};
    graph = BuildGraph(canvas, day.get(), a);
    const int x = graph->axispos(2);
    std::map<int, std::string> labelsByY;
    // Unturned texts left of the axis that contain a percent sign are the tick labels. Keyed by y,
    // the largest y holds 0 % and the smallest 100 %, padded to four characters.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (!r.font.turned && r.from.x < x && r.text.find('%') != std::string::npos)
            labelsByY[r.from.y] = r.text;
    ASSERT_EQ(labelsByY.size(), 21u) << "every 5 %";
    EXPECT_EQ(labelsByY.rbegin()->second, "  0%");
    EXPECT_EQ(labelsByY.begin()->second, "100%");
    bool title = false;
    // The title is drawn turned, starting at the graph's left edge.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.text == "Percentage [%]") {
            title = true;
            EXPECT_TRUE(r.font.turned);
            EXPECT_EQ(r.from.x, graph->leftedge);
        }
    EXPECT_TRUE(title);
    bool unit = false;
    // The unit text stands 10 pixels above scales[2].nonepos.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.text == "avg") {
            unit = true;
            EXPECT_EQ(r.from.y, graph->scales[2].nonepos - 10);
        }
    EXPECT_TRUE(unit);
}

} // namespace
