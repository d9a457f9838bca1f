// The coordinate object's geometry: rounding, full ranges, zoom state and
// its arithmetic, the layout of the plot area, value-to-pixel mapping and
// the map background.
#include "ScaleinfoTestSupport.h"

#include "graphs/MapIni.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scaletest;
using testing_support::MessageRecorder;
using testing_support::ProgramAborted;
using testing_support::TempDir;
using Op = RecordingCanvas::Op;

namespace {

// The size the header was drawn at.
int HeaderFontSize(const RecordingCanvas &canvas)
{
    // Only the first text that matches this exact label counts, trailing space included.
    for (const auto &r : canvas.recordsOf(Op::Text))
        if (r.text == "Trips scheduled: ")
            return r.font.size;
    // Zero means no header text was drawn. Callers check for it with ASSERT_GT, because later sums
    // such as 3 * 2 * headerSize would otherwise come out as zero.
    return 0;
}

// One rounding case: a scale kind, the value to round, and what RoundDown and RoundUp must return
// for it.
struct RoundCase {
    const char *name;
    scalekind kind;
    float value;
    int down;
    int up;
};

// Worked cases: a time of day of 3601 with a 10-minute step (600 s) gives 3600 down and 4200 up,
// and a deviation of 299 with a 300 s step gives 0 and 300. Negative values go to the next step
// further from zero in both directions: -301 gives -600 for both. A float too large for int
// saturates at 2147483647 rather than wrapping.
const RoundCase roundCases[] = {
    {"percentage 5", 0x1616, 5, 0, 10},
    {"percentage -5 moves away from zero", 0x1616, -5, -10, -10},
    {"percentage on a step", 0x1616, 20, 20, 20},
    {"percentage fraction below a step", 0x1616, 19.9f, 10, 20},
    {"time of day by 10 minutes", 0x0707, 3601, 3600, 4200},
    {"time of day zero", 0x0707, 0, 0, 0},
    {"deviation -301 s by 5 minutes", 0x1313, -301, -600, -600},
    {"deviation 299 s", 0x1212, 299, 0, 300},
    {"distance by the unit (km)", 0x0606, 1500, 1000, 2000},
    {"passenger distance by 100", 0x0d0d, 150, 100, 200},
    {"trip number by 1", 0x0505, 3.7f, 3, 3},
    {"dwell time by a minute", 0x1010, 61, 60, 120},
    {"huge value saturates", 0x1616, 1e20f, 2147483647, 2147483647},
};

TEST(Scaleinfo, RoundDownAndUpGoToWholeStepsAwayFromZero)
{
    // Each check streams the case name, so a failure names the row.
    for (const RoundCase &c : roundCases) {
        EXPECT_EQ(RoundDown(c.kind, c.value), c.down) << c.name;
        EXPECT_EQ(RoundUp(c.kind, c.value), c.up) << c.name;
    }
}

TEST(Scaleinfo, RoundStepOfAnUnlistedValueTypeIsAProgramError)
{
    // The recorder stays in scope while the calls run. Here it is in place for the expected
    // ProgramAborted; elsewhere it also collects the message boxes that tests inspect.
    MessageRecorder recorder;
    // 0x0909 is the map kind that Labelrange passes through unchanged, and RoundStep has no step
    // for it. 0x0202 is missing from both functions.
    EXPECT_THROW(RoundStep(0x0909), ProgramAborted);
    EXPECT_THROW(RoundStep(0x0202), ProgramAborted);
}

// Members initialise in declaration order: dir must exist before day is written into it and before
// the route directory is pointed at it. Destruction runs in reverse, so LineRouteDirectory is
// restored before the temporary directory goes away.
class ScaleinfoDay : public testing::Test {
protected:
    TempDir dir;
    DayPtr day = LoadGraphDay(dir);
    LineRouteDirectoryScope routeDirectory{dir.path()};
    RecordingCanvas canvas = GraphCanvas();
};

// One full-range case: a kind, the given min and max, and the lo and hi that Labelrange must write
// back.
struct RangeCase {
    const char *name;
    scalekind kind;
    float min, max;
    float fulllo, fullhi;
};

TEST_F(ScaleinfoDay, LabelrangeFollowsTheNameId)
{
    // The ranges follow from the test day: five stops (0..4), three trips (0..2), a last stop at
    // 3000 m, and a time of day of 0..108000 s. Section time 601 rounds up to 660, and passengers
    // 41 to 50. Weekdays, months and quarters ignore the given 3..4 and use their whole calendar
    // range. Map and free values come back as given.
    const RangeCase cases[] = {
        {"stops", 0x0101, 9, 9, 0, 4},
        {"objects", 0x0303, 9, 9, 0, 4},
        {"trips by MLT", 0x20404, 9, 9, 0, 2},
        {"trip numbers", 0x0505, 9, 9, 0, 2},
        {"distance to the last stop", 0x0606, 9, 9, 0, 3000},
        {"time of day", 0x0707, 9, 9, 0, 108000},
        {"section time rounded up", 0x0808, -100, 601, 0, 660},
        {"map unchanged", 0x0909, -3.5f, 12.25f, -3.5f, 12.25f},
        {"passengers", 0x0c0c, 0, 41, 0, 50},
        {"deviations both ways", 0x1313, -301, 299, -600, 300},
        {"percentage both ways", 0x1616, -5, 95, -10, 100},
        {"free unchanged", 0x1919, 7, 8, 7, 8},
        {"weekdays", 0x1a1a, 3, 4, 0, 6},
        {"months", 0x1b1b, 3, 4, 0, 11},
        {"quarters", 0x1c1c, 3, 4, 0, 3},
    };
    for (const RangeCase &c : cases) {
        // Both outputs start at -1, so a call that leaves them unwritten fails instead of matching
        // a zero case.
        float lo = -1, hi = -1;
        // The argument order is the lo pointer, min, max, then the hi pointer.
        Labelrange(day.get(), c.kind, &lo, c.min, c.max, &hi);
        EXPECT_EQ(lo, c.fulllo) << c.name;
        EXPECT_EQ(hi, c.fullhi) << c.name;
    }
    MessageRecorder recorder;
    float lo, hi;
    // An unlisted kind aborts; it does not return a range.
    EXPECT_THROW(Labelrange(day.get(), 0x0202, &lo, 0, 1, &hi), ProgramAborted);
}

TEST(ZoomState, HintAndButtonsKeepWithinTheTable)
{
    // FromNumbers(10, 2, 5) gives a table of 10, a step of 2 and index 5, as the hint shows. Two
    // presses go 5 → 7 → 9. A third press would reach 11, so it stops at 10.
    ZoomState z = ZoomState::FromNumbers(10, 2, 5);
    EXPECT_EQ(z.Hint(), "10 2 5");
    z.ZoomIn();
    z.ZoomIn();
    EXPECT_EQ(z.index, 9);
    z.ZoomIn();
    EXPECT_EQ(z.index, 10) << "clamped at the largest index";
    EXPECT_FALSE(z.CanZoomIn());
    // From 1, one step down would be -1, so the index stops at 0.
    z.SetIndex(1);
    z.ZoomOut();
    EXPECT_EQ(z.index, 0);
    EXPECT_FALSE(z.CanZoomOut());

    // A hint is three whole numbers. "40 1 30" is accepted but limited to 12 for both the table
    // size and the index.
    EXPECT_TRUE(z.SetHint("4 1 3"));
    EXPECT_EQ(z.Hint(), "4 1 3");
    EXPECT_TRUE(z.SetHint("40 1 30")) << "a larger table than there are factors is limited";
    EXPECT_EQ(z.Hint(), "12 1 12");
    // A hint with two fields, or with one that is not a number, returns false and changes nothing.
    EXPECT_FALSE(z.SetHint("3 1"));
    EXPECT_FALSE(z.SetHint("x 1 0"));
    EXPECT_EQ(z.Hint(), "12 1 12") << "a bad hint leaves the state";

    // The shift is position divided by maximum: 90 / 180 = 0.5. A position beyond the maximum is
    // clamped to it.
    z.scrollMaximum = 180;
    z.ScrollTo(90);
    EXPECT_FLOAT_EQ(z.Shift(), 0.5f);
    z.ScrollTo(500);
    EXPECT_EQ(z.scrollPosition, 180);
    // With a maximum of 0 there is no division, and the shift is 0.
    z.scrollMaximum = 0;
    z.ScrollTo(5);
    EXPECT_EQ(z.Shift(), 0.0f) << "a bar without range gives no shift";
}

TEST_F(ScaleinfoDay, PlotAreaWithoutHeaderOrTitleIsTheGivenPixelsLessTheMargins)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    const auto graph = BuildGraph(canvas, day.get(), a);
    // Character 10 pixels, line 20: x B less a line (980); left margin the
    // widest tick label "99" + a line + " -" (60); right margin "99 -" + a
    // line (60); 3 lines + " " (70) above and below. Each x scale keeps " "
    // (10) free at its right end, each y scale half a line at its top.
    EXPECT_EQ(graph->leftedge, 0);
    // Axis positions are indexed top (0), bottom (1), left (2) and right (3). Top and bottom are y
    // pixels; left and right are x pixels.
    EXPECT_EQ(graph->rightedge, 980);
    EXPECT_EQ(graph->axispos(2), 60);
    EXPECT_EQ(graph->axispos(3), 910);
    EXPECT_EQ(graph->axispos(1), 730);
    EXPECT_EQ(graph->axispos(0), 80);
    EXPECT_EQ(graph->topix(1, 0), 60);
    EXPECT_EQ(graph->topix(1, 100), 910);
    EXPECT_EQ(graph->topix(2, 0), 730);
    EXPECT_EQ(graph->topix(2, 100), 80);
    // 50 is halfway up the left scale: (730 + 80) / 2 = 405.
    EXPECT_EQ(graph->topix(2, 50), 405);
    // The first thing drawn is the white panel.
    ASSERT_FALSE(canvas.records.empty());
    // The panel is filled before anything else, so every later drawing lies on white.
    EXPECT_EQ(canvas.records.front().op, Op::FillRect);
    EXPECT_EQ(canvas.records.front().rect, (CanvasRect{0, 0, 1000, 800}));
    EXPECT_EQ(canvas.records.front().brush.colour, clWhite);
}

TEST_F(ScaleinfoDay, ClipToPlotKeepsBothAxesEndsAndStaysInsideTheClipItHad)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    const auto graph = BuildGraph(canvas, day.get(), a);
    // Bottom scale 60..910, left scale 730 (0) up to 80 (100).
    canvas.resetClip();
    // ClipToPlot returns the clip it found, here the whole canvas after the reset.
    EXPECT_EQ(graph->ClipToPlot(canvas, 1, 2), (CanvasRect{0, 0, 1000, 800}));
    // The clip's right and bottom edges are exclusive, so the axis pixels 910 and 730 become 911
    // and 731. Both axes stay inside the clip.
    EXPECT_EQ(canvas.clipRect(), (CanvasRect{60, 80, 911, 731}));

    // A narrower clip set before is narrowed further, never widened.
    canvas.setClipRect({100, 0, 1000, 500});
    EXPECT_EQ(graph->ClipToPlot(canvas, 1, 2), (CanvasRect{100, 0, 1000, 500}));
    // The result is the intersection of the two rectangles: left max(100, 60), top max(0, 80),
    // right min(1000, 911), bottom min(500, 731).
    EXPECT_EQ(canvas.clipRect(), (CanvasRect{100, 80, 911, 500}));
}

TEST_F(ScaleinfoDay, NoValueIsDrawnInTheKeptSpaceAtTheEndOfTheAxis)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    a.xSpare = 40;
    a.ySpare = 30;
    const auto graph = BuildGraph(canvas, day.get(), a);
    // NO_VALUE goes to the scale's nonepos, which lies in the spare space past the highest value
    // and before the end of the label space.
    const int x = graph->topix(1, NO_VALUE);
    EXPECT_EQ(x, graph->scales[1].nonepos);
    EXPECT_GT(x, graph->topix(1, 100));
    EXPECT_LT(x, graph->scales[1].pixend + graph->scales[1].labelspace);
    // On the y scale, higher values have smaller pixels, so the no-value place lies above the
    // pixel of 100.
    const int y = graph->topix(2, NO_VALUE);
    EXPECT_EQ(y, graph->scales[2].nonepos);
    EXPECT_LT(y, graph->topix(2, 100)) << "above the highest value";
    EXPECT_GE(y, graph->topix(2, 100) - graph->scales[2].labelspace);
    // Not a number is no value either; huge values stay far off the surface.
    EXPECT_EQ(graph->topix(1, std::nanf("")), graph->scales[1].nonepos);
    EXPECT_EQ(graph->topix(1, 1e30f), 1 << 20);
    EXPECT_EQ(graph->topix(1, -1e30f), -(1 << 20));
}

struct ZoomCase {
    const char *name;
    int index;
    int scrollPosition;
    float lo, hi;
};

TEST_F(ScaleinfoDay, HorizontalZoomAndShiftChooseThePartShown)
{
    // With three arguments, the scroll positions 0, 50 and 100 act as shifts of 0, 0.5 and 1. The
    // width shown is 100, 10 and 1 at indices 0, 6 and 12. The start is shift × (100 − width): 0.5
    // × 90 = 45 gives 45..55, and 0.5 × 99 = 49.5 gives 49.5..50.5. At index 0 the width is the
    // whole range, so the shift has no effect.
    const ZoomCase cases[] = {
        {"index 0 ignores the shift", 0, 70, 0, 100},
        {"index 6 in the middle", 6, 50, 45, 55},
        {"index 6 at the left", 6, 0, 0, 10},
        {"index 6 at the right", 6, 100, 90, 100},
        {"index 12 in the middle", 12, 50, 49.5f, 50.5f},
    };
    for (const ZoomCase &c : cases) {
        ZoomState zoom = ZoomState::FromNumbers(12, 1, c.index);
        zoom.ScrollTo(c.scrollPosition);
        GraphArgs a;
        a.bottom = {FREE, 0, 100, ""};
        a.left = {FREE, 0, 100, ""};
        a.xZoom = &zoom;
        const auto graph = BuildGraph(canvas, day.get(), a);
        EXPECT_NEAR(graph->scales[1].lo, c.lo, 1e-3) << c.name;
        EXPECT_NEAR(graph->scales[1].hi, c.hi, 1e-3) << c.name;
        // The pixel of lo maps back to the start of the part shown.
        EXPECT_NEAR(graph->pixtovalue(1, graph->topix(1, graph->scales[1].lo)), c.lo, 1e-3) << c.name;
    }
}

TEST_F(ScaleinfoDay, VerticalScrollBarAtTheTopShowsTheHighestPart)
{
    // With the plot's low end at y 800 (bottom), scroll position 0, the top of the bar, shows the
    // highest tenth, 90..100.
    ZoomState zoom = ZoomState::FromNumbers(12, 1, 6);
    zoom.ScrollTo(0);
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    a.yZoom = &zoom;
    auto graph = BuildGraph(canvas, day.get(), a);
    EXPECT_NEAR(graph->scales[2].lo, 90, 1e-3);
    EXPECT_NEAR(graph->scales[2].hi, 100, 1e-3);
    // Time running downwards (lo at the top): the bar's top shows the lowest part.
    a.yA = 0;
    a.yB = 800;
    graph = BuildGraph(canvas, day.get(), a);
    EXPECT_NEAR(graph->scales[2].lo, 0, 1e-3);
    EXPECT_NEAR(graph->scales[2].hi, 10, 1e-3);
}

TEST_F(ScaleinfoDay, WithoutZoomPanelsTheRecordsAreEmpty)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    const auto graph = BuildGraph(canvas, day.get(), a);
    // Without ZoomState pointers, the graph's own zoom records keep no panel, index 0 and shift 0.
    EXPECT_EQ(graph->xzoom.panel, nullptr);
    EXPECT_EQ(graph->xzoom.index, 0);
    EXPECT_EQ(graph->yzoom.shift, 0.0f);
    // The tolerance is one pixel's worth of value: 100 over the 850 pixels between 60 and 910.
    EXPECT_NEAR(graph->pixtovalue(1, graph->topix(1, 25)), 25, 100.0 / 850) << "within a pixel";
}

TEST_F(ScaleinfoDay, FittedScrollBarsFollowTheAxes)
{
    ZoomState horizontal = ZoomState::FromNumbers(4, 1, 2);
    // The fourth argument sets a scroll maximum of 180.
    ZoomState vertical = ZoomState::FromNumbers(10, 2, 0, 180);
    GraphArgs a;
    a.fitScrollBars = true;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    a.xZoom = &horizontal;
    a.yZoom = &vertical;
    const auto graph = BuildGraph(canvas, day.get(), a);
    EXPECT_TRUE(horizontal.scrollBarFitted);
    // The fitted horizontal bar runs from the left axis to the right axis.
    EXPECT_EQ(horizontal.scrollBarStart, graph->axispos(2));
    EXPECT_EQ(horizontal.scrollBarLength, graph->axispos(3) - graph->axispos(2));
    EXPECT_EQ(horizontal.scrollLargeChange, static_cast<int>(100 * 0.9 / 2.2f));
    EXPECT_TRUE(horizontal.scrollBarEnabled);
    EXPECT_TRUE(vertical.scrollBarFitted);
    // The vertical bar starts at the top axis, but never above y 48, and ends at the bottom axis.
    EXPECT_EQ(vertical.scrollBarStart, std::max(graph->axispos(0), 48));
    EXPECT_EQ(vertical.scrollBarLength, graph->axispos(1) - vertical.scrollBarStart);
    // 162 is nine tenths of the scroll maximum of 180.
    EXPECT_EQ(vertical.scrollLargeChange, 162);
    EXPECT_FALSE(vertical.scrollBarEnabled) << "nothing to scroll at zoom index 0";

    // Building again without fitting clears scrollBarFitted on the same state.
    a.fitScrollBars = false;
    BuildGraph(canvas, day.get(), a);
    EXPECT_FALSE(horizontal.scrollBarFitted);
}

TEST_F(ScaleinfoDay, StopSpacingPlacesStopsByDistanceAndTripSpacingByDeparture)
{
    GraphArgs a;
    // Top scale 0x10101 places stops by distance; bottom scale 0x0101 spaces them evenly. Stop C
    // (1000 m) lands a third of the way along the top scale but halfway along the bottom one.
    a.top = {0x10101, 0, 4, ""};
    a.bottom = {0x0101, 0, 4, ""};
    // The left scale (0x20404) places trips by their first departure. Each trip's pixel must equal
    // the right time scale's pixel for that departure time, for example trip 1 at 06:20.
    a.left = {0x20404, 6 * 3600, 7 * 3600, ""};
    a.right = {0x0707, 6 * 3600, 7 * 3600, ""};
    const auto graph = BuildGraph(canvas, day.get(), a);
    const int start = graph->topix(0, 0);
    const int length = graph->topix(0, 4) - start;
    for (int stop = 0; stop < 5; ++stop) {
        EXPECT_NEAR(graph->topix(0, static_cast<float>(stop)), start + length * STOP_DISTANCES[stop] / 3000.0, 1)
            << "spaced stop " << stop;
        EXPECT_NEAR(graph->topix(1, static_cast<float>(stop)), start + length * stop / 4.0, 1)
            << "evenly spaced stop " << stop;
    }
    for (int trip = 0; trip < 3; ++trip)
        EXPECT_EQ(graph->topix(2, static_cast<float>(trip)), graph->topix(3, static_cast<float>(TRIP_DEPARTURES[trip])))
            << "trip " << trip;
    // Index 3 has no trip, and index 7 has no stop; both go to their scale's no-value place.
    EXPECT_EQ(graph->topix(2, 3), graph->scales[2].nonepos) << "a trip the day does not have";
    EXPECT_EQ(graph->topix(0, 7), graph->scales[0].nonepos) << "a stop the route does not have";
}

TEST_F(ScaleinfoDay, TitleAndHeaderMoveThePlotDown)
{
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    // The plot top without title or header is the baseline for the shifts below.
    const int plainTop = BuildGraph(canvas, day.get(), a)->axispos(0);

    canvas.records.clear();
    a.title = "Line 12 route 3";
    const auto titled = BuildGraph(canvas, day.get(), a);
    const auto texts = canvas.recordsOf(Op::Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().text, "Line 12 route 3");
    EXPECT_TRUE(texts.front().font.style & FontItalic);
    EXPECT_EQ(texts.front().from.y, 0);
    // The title's width is scaled from the canvas font size to the title's font size, so that its
    // centre can be compared with x 500.
    const int titleWidth = canvas.textWidth("Line 12 route 3") * texts.front().font.size / canvas.font.size;
    EXPECT_NEAR(texts.front().from.x + titleWidth / 2, 500, texts.front().font.size) << "centred";
    // A line is twice the font size, so the title pushes the plot down by 1.5 title lines.
    EXPECT_EQ(titled->axispos(0), plainTop + 3 * 2 * texts.front().font.size / 2);
    // The italic style is set only while the title is drawn.
    EXPECT_EQ(canvas.font.style & FontItalic, 0u) << "style restored";

    // With 10 trips scheduled and 8 used, the header is drawn, smaller than the 10-pixel font, and
    // no "no trips" notice appears.
    DaysUsed summary;
    summary.da_TripsScheduled = 10;
    summary.da_TripsUsed = 8;
    canvas.records.clear();
    a.title = "";
    a.summary = &summary;
    const auto headed = BuildGraph(canvas, day.get(), a);
    const int headerSize = HeaderFontSize(canvas);
    ASSERT_GT(headerSize, 0);
    EXPECT_LT(headerSize, 10) << "made smaller until the header fits";
    // The header pushes the plot down by 3.5 lines of its own size.
    EXPECT_EQ(headed->axispos(0), plainTop + 7 * 2 * headerSize / 2);
    const auto drawn = Texts(canvas);
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "No qualifying trips selected"), drawn.end());
}

TEST_F(ScaleinfoDay, RunWithoutTripsSaysSoBetweenHeaderAndPlot)
{
    // A summary left at its defaults brings out the notice that no trips qualify.
    DaysUsed summary;
    GraphArgs a;
    a.bottom = {FREE, 0, 100, ""};
    a.left = {FREE, 0, 100, ""};
    a.summary = &summary;
    const auto graph = BuildGraph(canvas, day.get(), a);
    const int headerSize = HeaderFontSize(canvas);
    bool found = false;
    for (const auto &r : canvas.recordsOf(Op::Text)) {
        if (r.text != "No qualifying trips selected")
            continue;
        found = true;
        // The notice is drawn at twice the header size, below the header's three lines, and its
        // line ends above the top axis.
        EXPECT_EQ(r.font.size, 2 * headerSize);
        EXPECT_GE(r.from.y, 3 * 2 * headerSize) << "below the header's three lines";
        EXPECT_LT(r.from.y + 2 * r.font.size, graph->axispos(0)) << "above the plot";
    }
    EXPECT_TRUE(found);
}

class ScaleinfoMap : public ScaleinfoDay {
protected:
    void WriteMapFiles(const std::string &ini)
    {
        // The file holds only the two bytes "BM"; the decoded 2 × 2 green image comes from
        // canvas.imageFiles, keyed by the same path.
        ASSERT_TRUE(testing_support::WriteFileBytes(dir / "map.bmp", "BM"));
        ASSERT_TRUE(testing_support::WriteFileBytes(dir / "map.ini", ini));
        CanvasImage image;
        image.width = 2;
        image.height = 2;
        image.pixels.assign(4, clGreen);
        canvas.imageFiles[dir / "map.bmp"] = image;
    }

    std::unique_ptr<scaleinfo> MapGraph()
    {
        GraphArgs a;
        // Both scales use the map kind. The left one is given from 10 down to 0.
        a.bottom = {0x0909, 0, 10, ""};
        a.left = {0x0909, 10, 0, ""};
        return BuildGraph(canvas, day.get(), a);
    }
};

TEST_F(ScaleinfoMap, MapRangeReplacesTheMapScalesAndTheBitmapFillsIt)
{
    WriteMapFiles("[MapRange]\nLeft=100.9\nRight=2000\nBottom=-50\nTop=700.5\n");
    const auto graph = MapGraph();
    // MapRange values are cut to whole numbers: Left 100.9 gives 100 and Top 700.5 gives 700. The
    // left scale, given high to low, takes Top as lo and Bottom as hi.
    EXPECT_EQ(graph->scales[1].lo, 100);
    EXPECT_EQ(graph->scales[1].hi, 2000);
    EXPECT_EQ(graph->scales[2].lo, 700);
    EXPECT_EQ(graph->scales[2].hi, -50);
    const auto drawn = canvas.recordsOf(Op::StretchDraw);
    ASSERT_EQ(drawn.size(), 1u);
    // The bitmap is stretched from the pixel of (Left, Top) to the pixel of (Right, Bottom).
    EXPECT_EQ(drawn[0].rect, (CanvasRect{graph->topix(1, 100), graph->topix(2, 700), graph->topix(1, 2000),
                                         graph->topix(2, -50)}));
    EXPECT_EQ(drawn[0].clip.left, graph->axispos(2)) << "only inside the plot";
    EXPECT_EQ(drawn[0].clip.bottom, graph->axispos(1));
    // The clip set for the map is undone afterwards.
    EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 1000, 800})) << "clip given back";
}

TEST_F(ScaleinfoMap, TheBitmapIsReadOnceForEveryVersionOfItsFile)
{
    WriteMapFiles("[MapRange]\nLeft=0\nRight=100\nBottom=0\nTop=100\n");
    // MapBitmapReads counts across tests, so only the difference from before is checked.
    const int before = MapBitmapReads();
    for (int drawing = 0; drawing < 3; ++drawing)
        MapGraph();
    EXPECT_EQ(canvas.imageLoads, 1) << "redrawn twice without reading it again";
    EXPECT_EQ(MapBitmapReads(), before + 1);
    EXPECT_EQ(canvas.count(Op::StretchDraw), 3u);

    // A new bitmap of the same name (another size) is read once again.
    ASSERT_TRUE(testing_support::WriteFileBytes(dir / "map.bmp", "BM new"));
    MapGraph();
    MapGraph();
    EXPECT_EQ(canvas.imageLoads, 2);
    EXPECT_EQ(canvas.count(Op::StretchDraw), 5u);
}

TEST_F(ScaleinfoMap, ABitmapOfHugeDecodedSizeIsRefusedByNameBeforeItIsRead)
{
    MessageRecorder recorder;
    WriteMapFiles("[MapRange]\nLeft=0\nRight=100\nBottom=0\nTop=100\n");
    // 9000 × 9000 is 81 million pixels, over the 64-megapixel limit stated in the message.
    CanvasImage huge; // a header that declares 9000 x 9000 pixels
    huge.width = 9000;
    huge.height = 9000;
    canvas.imageFiles[dir / "map.bmp"] = huge;
    auto graph = MapGraph();
    // Two drawings still give one message box, and the image is never decoded.
    graph = MapGraph();
    EXPECT_EQ(canvas.imageLoads, 0) << "never decoded";
    EXPECT_EQ(canvas.count(Op::StretchDraw), 0u);
    EXPECT_EQ(graph->scales[1].hi, 10) << "limits as given";
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "The map bitmap \"" + (dir / "map.bmp").string() +
                                            "\" is 9000 x 9000 pixels, more than any map needs (at most 64 "
                                            "megapixels). The graph is drawn without the map.");
}

TEST_F(ScaleinfoMap, WithoutABitmapThereIsNoMapAndNoMessage)
{
    // Without map files there are no MapRange limits, so the given ones stay.
    const auto graph = MapGraph();
    EXPECT_EQ(graph->scales[1].hi, 10);
    EXPECT_EQ(canvas.count(Op::StretchDraw), 0u);
}

TEST_F(ScaleinfoMap, DamagedMapFilesAreNamedAndTheGraphIsDrawnWithoutTheMap)
{
    MessageRecorder recorder;
    // A Left value that is not a number is reported with the ini file's path and the key's name.
    WriteMapFiles("[MapRange]\nLeft=abc\n");
    auto graph = MapGraph();
    EXPECT_EQ(graph->scales[1].hi, 10) << "limits as given";
    EXPECT_EQ(canvas.count(Op::StretchDraw), 0u);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find((dir / "map.ini").string()), std::string::npos)
        << recorder.boxes()[0].text;
    EXPECT_NE(recorder.boxes()[0].text.find("Left"), std::string::npos);
    // The second drawing repeats the same problem but adds no message box.
    graph = MapGraph();
    EXPECT_EQ(recorder.boxes().size(), 1u) << "the same problem is not told again at every redrawing";

    // Removing the ini file is a new problem, so a second box names the ini file.
    std::filesystem::remove(dir / "map.ini");
    graph = MapGraph();
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_NE(recorder.boxes()[1].text.find((dir / "map.ini").string()), std::string::npos);

    // Once no image is registered for map.bmp, the third box names the bitmap's path, and no map
    // is drawn.
    WriteMapFiles("[MapRange]\nLeft=1\nRight=2\n");
    canvas.imageFiles.clear();
    graph = MapGraph();
    ASSERT_EQ(recorder.boxes().size(), 3u);
    EXPECT_NE(recorder.boxes()[2].text.find((dir / "map.bmp").string()), std::string::npos);
    EXPECT_EQ(canvas.count(Op::StretchDraw), 0u);
}

} // namespace
