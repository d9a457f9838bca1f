// Small drawing helpers of every graph: a colour ramp, the two pen widths and
// the marker glyphs. All positions are pixels with y growing downwards; the
// markers draw with the canvas's current state where their comments say so.
#pragma once

#include "graphs/Canvas.h"

#include <vector>

// A missing whisker end of DrawWhiskerBox.
constexpr int NO_WHISKER = 999999999;

// Red at redValue, green half-way, blue at blueValue, linear between them and
// clamped beyond. redValue and blueValue must differ (AssertCheck).
Colour FloatToColor(float value, float redValue, float blueValue);

// Pen width that grows with the canvas's font size and resolution:
// (size x pixelsPerInch / 96 + 5) / 5.
void SetThickPen(Canvas &canvas);
// Pen width 1.
void SetThinPen(Canvas &canvas);

// Most markers limit their size to the width of "XXXX" in the canvas font.

// An arrow pointing down onto a short bar at (x, y), from size pixels above;
// leaves a thin red pen.
void DrawArrowUp(Canvas &canvas, int x, int y, int size);
// The mirror image: an arrow pointing up onto a bar at (x, y), from below.
void DrawArrowDown(Canvas &canvas, int x, int y, int size);
// A blue star of four strokes on a small white square; leaves a thin blue
// pen. Its size is at least the width of "n".
void DrawStarMarker(Canvas &canvas, int x, int y, int size);
// A horizontal tick in the pen colour on a longer white one. On a picture
// with a thin solid pen both are painted as the rows of pixels their strokes
// cover; the pen position is left as the strokes leave it.
void DrawTickMarker(Canvas &canvas, int x, int y, int size);
// The size a marker of size draws with in the canvas font (measuring the
// font is what a marker costs most on a window image), and a tick of a size
// so limited: many ticks drawn in one font measure it once.
int MarkerSize(Canvas &canvas, int size);
void DrawLimitedTickMarker(Canvas &canvas, int x, int y, int limitedSize);
// Limited ticks at x on the rows from top down, rows[i] the pen colour of
// the tick on row top + i (clNone: no tick there). On a picture with a thin
// solid pen each run of ticked rows is painted as one rectangle (the pixels
// of its ticks' strokes), elsewhere every tick is stroked. Pen and brush are
// restored.
void DrawLimitedTickRows(Canvas &canvas, int x, int top, const std::vector<Colour> &rows, int limitedSize);
// A bar filled with the current brush from yBase up to yValue (nothing when
// yValue lies below yBase); half as wide as size when wide, else narrow.
void DrawBar(Canvas &canvas, int x, int yValue, int size, int yBase, bool wide);
// A filled and outlined box limited to the canvas; pen and brush colours
// are restored.
void DrawFilledBox(Canvas &canvas, int x1, int y1, int x2, int y2, Colour brushColour, Colour penColour);
// A thick red X standing on (x, y); pen width and colour are restored.
void DrawCrossMarker(Canvas &canvas, int x, int y, int size);
// Box and whiskers at x: a box between boxEdge1 and boxEdge2, the median
// stroke, and a whisker from each end that is not NO_WHISKER to the box edge
// of the same number, ended by an X. Pen and brush are restored.
void DrawWhiskerBox(Canvas &canvas, int x, int size, int whiskerEnd2, int whiskerEnd1, int median, int boxEdge2,
                    int boxEdge1);
