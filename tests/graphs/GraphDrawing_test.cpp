/*
 * Tests the graph drawing helpers by drawing onto a RecordingCanvas and comparing its recorded
 * operations with exact pixel coordinates. Each record keeps the pen and brush in force when it
 * was drawn, so the tests can check the colours a marker uses and also that the canvas pen and
 * brush are restored afterwards. Most tests are tables of cases run in a loop under SCOPED_TRACE.
 * Marker sizes are limited by the font's text widths, so every canvas sets a font size before
 * drawing.
 */
#include "graphs/GraphDrawing.h"
#include "graphs/RecordingCanvas.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;
using Op = RecordingCanvas::Op;

namespace {

// One recorded line as its two end points; the defaulted == lets EXPECT_EQ compare whole segments
// and vectors of them.
struct Segment {
    int x1, y1, x2, y2;
    bool operator==(const Segment &) const = default;
};

// Lets gtest print a failing segment as (x1,y1)-(x2,y2) instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Segment &s)
{
    return out << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

// Keeps the Line records in drawing order and direction, so a stroke drawn there and back appears
// as two reversed segments.
std::vector<Segment> Segments(const RecordingCanvas &canvas)
{
    std::vector<Segment> segments;
    for (const auto &r : canvas.recordsOf(Op::Line))
        segments.push_back({r.from.x, r.from.y, r.to.x, r.to.y});
    return segments;
}

// A 10-point font at 96 pixels per inch: "XXXX" is 40 pixels wide, "n" 10.
RecordingCanvas TenPointCanvas()
{
    RecordingCanvas canvas(400, 300, 96);
    canvas.font.size = 10;
    return canvas;
}

// The value that maps to red, the value that maps to blue, and the colour expected for value; the
// midpoint between the two ends is green.
struct ColourCase {
    const char *name;
    float value;
    float redValue;
    float blueValue;
    Colour expected;
};

// Values past either end clamp to that end's colour, and half-way gives 254 rather than 255 in the
// fading component, which pins the ramp's rounding. Swapping the ends (red at 100, blue at -100)
// must give the mirrored results.
const ColourCase colourCases[] = {
    {"at red", -360, -360, 360, clRed},
    {"middle is green", 0, -360, 360, clLime},
    {"at blue", 360, -360, 360, clBlue},
    {"beyond blue stays blue", 1000, -360, 360, clBlue},
    {"beyond red stays red", -1000, -360, 360, clRed},
    {"half-way to red", -180, -360, 360, RgbColour(254, 255, 0)},
    {"half-way to blue", 180, -360, 360, RgbColour(0, 255, 254)},
    {"reversed ramp, at red", 100, 100, -100, clRed},
    {"reversed ramp, middle", 0, 100, -100, clLime},
    {"reversed ramp, towards red", 50, 100, -100, RgbColour(254, 255, 0)},
};

TEST(FloatToColor, RampFromRedOverGreenToBlue)
{
    for (const ColourCase &c : colourCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatToColor(c.value, c.redValue, c.blueValue), c.expected);
    }
}

// The MessageRecorder turns the program's stop into a ProgramAborted exception. The test fails if
// FloatToColor returns, and otherwise checks that the message names the failed RedVal != BlueVal
// check.
TEST(FloatToColor, EqualEndsAreAProgramError)
{
    MessageRecorder recorder;
    try {
        FloatToColor(1, 5, 5);
        ADD_FAILURE() << "FloatToColor with equal ends did not stop the program";
    } catch (const ProgramAborted &abort) {
        EXPECT_NE(abort.text.find("expression RedVal != BlueVal"), std::string::npos) << abort.text;
    }
}

struct PenCase {
    const char *name;
    int fontSize;
    int pixelsPerInch;
    int width;
};

// The thick width grows with both font size and pixels per inch: 10 points gives 3 at 96 dpi but
// 13 at 600 dpi. It never drops below 1, even for a 1 point font.
const PenCase penCases[] = {
    {"8 points on screen", 8, 96, 2},
    {"10 points on screen", 10, 96, 3},
    {"12 points on screen", 12, 96, 3},
    {"20 points on screen", 20, 96, 5},
    {"10 points on a 600 dpi printer", 10, 600, 13},
    {"8 points at 300 dpi", 8, 300, 6},
    {"1 point", 1, 96, 1},
};

TEST(SetThickPen, GrowsWithFontSizeAndResolution)
{
    for (const PenCase &c : penCases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas per case, so one case's pen width cannot leak into the next.
        RecordingCanvas canvas(100, 100, c.pixelsPerInch);
        canvas.font.size = c.fontSize;
        SetThickPen(canvas);
        EXPECT_EQ(canvas.pen.width, c.width);
        SetThinPen(canvas);
        EXPECT_EQ(canvas.pen.width, 1);
    }
}

// Size 20 with the tip at (100,200): the head is 5 either side and 10 high, and the shaft reaches
// 200 - 20 = 180. The green width-4 pen set here must not appear in any record, because the arrow
// draws red at width 1.
TEST(Markers, ArrowUpPointsDownOntoItsBar)
{
    RecordingCanvas canvas = TenPointCanvas();
    canvas.pen = {clGreen, 4};
    DrawArrowUp(canvas, 100, 200, 20);
    EXPECT_EQ(Segments(canvas), (std::vector<Segment>{
                                    {95, 190, 100, 200}, {105, 190, 100, 200}, // head
                                    {95, 200, 105, 200}, {105, 200, 95, 200},  // bar there and back
                                    {100, 180, 100, 200},                      // shaft
                                }));
    for (const auto &r : canvas.records) {
        EXPECT_EQ(r.pen.colour, clRed);
        EXPECT_EQ(r.pen.width, 1);
    }
}

// Size 100 is limited to 40, the width of "XXXX". That makes the shaft 40 long and the head 10
// either side and 20 high, mirrored for the down arrow.
TEST(Markers, ArrowsAreLimitedToTheWidthOfFourX)
{
    RecordingCanvas up = TenPointCanvas();
    DrawArrowUp(up, 100, 200, 100);
    EXPECT_EQ(Segments(up).back(), (Segment{100, 160, 100, 200}));
    EXPECT_EQ(Segments(up).front(), (Segment{90, 180, 100, 200}));

    RecordingCanvas down = TenPointCanvas();
    DrawArrowDown(down, 100, 200, 100);
    EXPECT_EQ(Segments(down).back(), (Segment{100, 240, 100, 200}));
    EXPECT_EQ(Segments(down).front(), (Segment{90, 220, 100, 200}));
}

TEST(Markers, StarOnAWhiteSquareKeepsTheBrush)
{
    for (int size : {3, 24, 100}) {
        SCOPED_TRACE(size);
        RecordingCanvas canvas = TenPointCanvas();
        canvas.brush = {clYellow, BrushStyle::Clear};
        DrawStarMarker(canvas, 100, 200, size);
        // Worked case: size 24 stays 24, so s = 4 and q = 6. Size 3 becomes 10 and size 100
        // becomes 40.
        const int limited = size < 10 ? 10 : size > 40 ? 40 : size; // between "n" and "XXXX"
        const int s = limited / 6, q = limited / 4;
        const auto fills = canvas.recordsOf(Op::FillRect);
        ASSERT_EQ(fills.size(), 1u);
        // The white backing square covers 2*s+1 pixels around the point and is filled with a solid
        // white brush. The canvas brush must still be the clear yellow one afterwards.
        EXPECT_EQ(fills[0].rect, (CanvasRect{100 - s, 200 - s, 101 + s, 201 + s}));
        EXPECT_EQ(fills[0].brush, (CanvasBrush{clWhite, BrushStyle::Solid}));
        EXPECT_EQ(canvas.brush, (CanvasBrush{clYellow, BrushStyle::Clear}));
        const auto segments = Segments(canvas);
        ASSERT_EQ(segments.size(), 8u);
        EXPECT_EQ(segments[0], (Segment{100 - q, 200, 100 + q, 200}));
        EXPECT_EQ(segments[1], (Segment{100 + q, 200, 100 - q, 200}));
        EXPECT_EQ(segments[2], (Segment{100, 200 - q, 100, 200 + q}));
        for (const auto &line : canvas.recordsOf(Op::Line))
            EXPECT_EQ(line.pen.colour, clBlue);
    }
}

TEST(Markers, TickIsALongWhiteStrokeUnderOneInThePenColour)
{
    RecordingCanvas canvas = TenPointCanvas();
    canvas.pen.colour = clGreen;
    // The white stroke runs from x - h to x + h (20 to 80). The pen-coloured stroke from x - q to
    // x + q (30 to 70) is drawn after it, so it lies on top.
    DrawTickMarker(canvas, 50, 60, 100); // limited to 40: h 20, q 10
    const auto lines = canvas.recordsOf(Op::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen.colour, clWhite);
    EXPECT_EQ((Segment{lines[0].from.x, lines[0].from.y, lines[0].to.x, lines[0].to.y}), (Segment{20, 60, 80, 60}));
    EXPECT_EQ(lines[1].pen.colour, clGreen);
    EXPECT_EQ((Segment{lines[1].from.x, lines[1].from.y, lines[1].to.x, lines[1].to.y}), (Segment{30, 60, 70, 60}));
    EXPECT_EQ(canvas.pen.colour, clGreen);
}

// drawn false means no FillRect is expected at all, and rect is then ignored.
struct BarCase {
    const char *name;
    int yValue;
    int size;
    bool wide;
    bool drawn;
    CanvasRect rect;
};

// The base is 90 at every call. A narrow bar spans size/4 either side, limited by 40 and never
// under 1 pixel. A wide bar spans size/2 either side without the limit. A value on the base still
// draws an empty-height bar, and a value below it (91) draws nothing.
const BarCase barCases[] = {
    {"narrow", 40, 20, false, true, {95, 40, 105, 90}},
    {"narrow is limited", 40, 100, false, true, {90, 40, 110, 90}},
    {"narrow at least 1", 40, 2, false, true, {99, 40, 101, 90}},
    {"wide is half the size", 40, 100, true, true, {50, 40, 150, 90}},
    {"value at the base", 90, 20, false, true, {95, 90, 105, 90}},
    {"value below the base", 91, 20, false, false, {}},
};

TEST(Markers, BarFromBaseUpToValue)
{
    for (const BarCase &c : barCases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas = TenPointCanvas();
        canvas.brush.colour = clNavy;
        DrawBar(canvas, 100, c.yValue, c.size, 90, c.wide);
        const auto fills = canvas.recordsOf(Op::FillRect);
        ASSERT_EQ(fills.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(fills[0].rect, c.rect);
            EXPECT_EQ(fills[0].brush.colour, clNavy);
        }
    }
}

TEST(Markers, FilledBoxIsOrderedAndLimitedToTheCanvas)
{
    RecordingCanvas canvas(400, 300, 96);
    canvas.pen.colour = clGreen;
    canvas.brush.colour = clYellow;
    // Corners given reversed and outside the 400x300 canvas: x -20..500 becomes -1..400 and y
    // 100..350 becomes 100..300. The outline is four black lines, and the pen and brush are
    // restored.
    DrawFilledBox(canvas, 500, 350, -20, 100, clRed, clBlack);
    const auto fills = canvas.recordsOf(Op::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (CanvasRect{-1, 100, 400, 300}));
    EXPECT_EQ(fills[0].brush.colour, clRed);
    EXPECT_EQ(Segments(canvas), (std::vector<Segment>{
                                    {-1, 100, 400, 100}, {400, 100, 400, 300}, {400, 300, -1, 300}, {-1, 300, -1, 100}}));
    for (const auto &line : canvas.recordsOf(Op::Line))
        EXPECT_EQ(line.pen.colour, clBlack);
    EXPECT_EQ(canvas.pen.colour, clGreen);
    EXPECT_EQ(canvas.brush.colour, clYellow);
}

TEST(Markers, FilledBoxWithoutWidthOrHeightDrawsNothing)
{
    RecordingCanvas canvas(400, 300, 96);
    DrawFilledBox(canvas, 10, 10, 10, 50, clRed, clBlack);
    DrawFilledBox(canvas, 10, 20, 50, 20, clRed, clBlack);
    // 410..450 is clamped to 400..400, leaving zero width just like the two calls before it, so no
    // operation at all is recorded.
    DrawFilledBox(canvas, 410, 20, 450, 60, clRed, clBlack); // right of the canvas
    EXPECT_TRUE(canvas.records.empty());
}

TEST(Markers, CrossStandsOnThePointAndRestoresThePen)
{
    RecordingCanvas canvas = TenPointCanvas();
    canvas.pen = {clGreen, 1, PenStyle::Dot};
    // The cross stands above the point: its square spans y 180..200 for size 20. Each diagonal is
    // drawn from a corner to the opposite corner and back to the centre (100,190). It uses a red
    // thick pen (3 at 10 points), and the dotted green pen is restored afterwards.
    DrawCrossMarker(canvas, 100, 200, 20);
    EXPECT_EQ(Segments(canvas), (std::vector<Segment>{
                                    {90, 180, 110, 200}, {110, 200, 100, 190}, {90, 200, 110, 180}, {110, 180, 100, 190}}));
    for (const auto &line : canvas.recordsOf(Op::Line)) {
        EXPECT_EQ(line.pen.colour, clRed);
        EXPECT_EQ(line.pen.width, 3);
    }
    EXPECT_EQ(canvas.pen, (CanvasPen{clGreen, 1, PenStyle::Dot}));
}

TEST(Markers, WhiskerBoxDrawsBoxMedianAndGivenWhiskers)
{
    RecordingCanvas canvas = TenPointCanvas();
    canvas.pen = {clGreen, 1};
    canvas.brush = {clNavy, BrushStyle::Solid};
    // The box spans 10 either side of x. The whisker at 20 gets a stem to the box edge at 40 and
    // an X 10 either side of its end, while the NO_WHISKER end draws nothing. The box is drawn
    // with a thick black pen and white fill; the median and whisker lines are drawn with a width-1
    // black pen.
    DrawWhiskerBox(canvas, 100, 40, NO_WHISKER, 20, 60, 80, 40); // w = 10, no whisker 2
    const auto boxes = canvas.recordsOf(Op::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect, (CanvasRect{90, 40, 110, 80}));
    EXPECT_EQ(boxes[0].pen, (CanvasPen{clBlack, 3}));
    EXPECT_EQ(boxes[0].brush, (CanvasBrush{clWhite, BrushStyle::Solid}));
    const auto segments = Segments(canvas);
    EXPECT_EQ(segments, (std::vector<Segment>{
                            {90, 60, 110, 60}, {110, 60, 90, 60},  // median
                            {100, 20, 100, 40}, {100, 40, 100, 20}, // whisker 1 to box edge 1
                            {90, 10, 110, 30}, {110, 30, 90, 10},   // its X
                            {90, 30, 110, 10}, {110, 10, 90, 30},
                        }));
    for (const auto &line : canvas.recordsOf(Op::Line))
        EXPECT_EQ(line.pen, (CanvasPen{clBlack, 1}));
    EXPECT_EQ(canvas.pen, (CanvasPen{clGreen, 1}));
    EXPECT_EQ(canvas.brush, (CanvasBrush{clNavy, BrushStyle::Solid}));
}

TEST(Markers, WhiskerBoxIsAtLeastAsWideAsTheThickPen)
{
    RecordingCanvas canvas(400, 300, 96);
    canvas.font.size = 20; // thick pen 5; "XXXX" 80
    // Size 8 would give a half-width of 2, but the box is widened to the thick pen width of 5. The
    // box edges 90 and 30 keep their given order.
    DrawWhiskerBox(canvas, 100, 8, 10, 200, 60, 30, 90);
    const auto boxes = canvas.recordsOf(Op::Rectangle);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect, (CanvasRect{95, 90, 105, 30}));
    // Two median lines plus, for each of the two whiskers, a stem there and back and four X lines.
    EXPECT_EQ(canvas.count(Op::Line), 2u + 2 * 6);
}

} // namespace
