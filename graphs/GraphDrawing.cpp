/*
 * Draws the graphs' markers, bars, filled boxes and whisker boxes on a Canvas, and maps a value to
 * a red-green-blue colour. The helpers in the anonymous namespace supply strokes, the pixel
 * rectangle a thin line covers, and a marker size capped at the width of "XXXX" in the canvas
 * font. Where ThinLinesArePixels holds, ticks and single-colour boxes are painted as filled
 * rectangles that give the same pixels as their strokes; otherwise they are stroked. Several
 * functions save the pen or brush and put it back, while the arrows and the star leave the pen
 * thin and coloured.
 */
#include "graphs/GraphDrawing.h"

#include "basics/ShowError.h"
#include "graphs/Scaleinfo.h"

#include <algorithm>
#include <cmath>

namespace {

void Stroke(Canvas &canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
}

// From the first point to the second and again to the first, so that both
// end points are drawn whatever the line rule of the surface.
void StrokeThereAndBack(Canvas &canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
    canvas.lineTo(x1, y1);
}

// Whether the canvas's lines may be painted as the rectangles they cover
// (see Canvas::keepsStrokes).
bool ThinLinesArePixels(const Canvas &canvas)
{
    return !canvas.keepsStrokes() && canvas.pen.width == 1 && canvas.pen.style == PenStyle::Solid &&
           canvas.pen.mode == PenMode::Copy;
}

// The rectangle of the pixels a thin line from (x1, y1) to (x2, y2) covers,
// one of the two being flat.
CanvasRect LinePixels(int x1, int y1, int x2, int y2)
{
    // Right and bottom are exclusive, hence the + 1. For example, (2, 5) to (7, 5) gives {2, 5, 8,
    // 6}: one row of six pixels.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
}

int LimitedSize(Canvas &canvas, int size)
{
    // Markers grow with the size asked for, but never wider than four capital X of the current
    // font.
    return std::min(size, canvas.textWidth("XXXX"));
}

// The red arrow of DrawArrowUp (side -1) and DrawArrowDown (side 1): its tip
// at (x, y), barbs and shaft on that side of it, a bar across the tip.
void DrawArrow(Canvas &canvas, int x, int y, int size, int side)
{
    SetThinPen(canvas);
    canvas.pen.colour = clRed;
    size = LimitedSize(canvas, size);
    // h carries the side's sign, and the shaft reaches a full size from the tip. With size 20 and
    // side -1, h is -10 and q is 5, so the barbs start at (x ± 5, y - 10) and the shaft at y - 20.
    const int h = side * (size / 2);
    const int q = size / 4;
    Stroke(canvas, x - q, y + h, x, y);
    Stroke(canvas, x + q, y + h, x, y);
    StrokeThereAndBack(canvas, x - q, y, x + q, y);
    Stroke(canvas, x, y + side * size, x, y);
}

} // namespace

Colour FloatToColor(float value, float redValue, float blueValue)
{
    AssertCheck(redValue != blueValue, "RedVal != BlueVal", "FloatToColor", __FILE__, __LINE__);
    // A linear map where redValue gives -255, blueValue gives 255 and their midpoint gives 0. The
    // assertion keeps the divisor from being zero.
    double scaled = (2.0 * value - blueValue - redValue) * 255.0 / (static_cast<double>(blueValue) - redValue);
    if (std::isnan(scaled))
        scaled = 0;
    // The clamp keeps out-of-range values at the end colours, and a NaN value gives the middle
    // colour.
    const int i = static_cast<int>(std::trunc(std::clamp(scaled, -255.0, 255.0)));
    // The negative half runs from red through yellow to green. For example, i = -64 gives (128,
    // 255, 0), and -255 gives pure red.
    if (i < 0)
        return RgbColour(std::min(-2 * i, 255), std::min(2 * (i + 255), 255), 0);
    // The other half runs from green (i = 0) through cyan to blue (i = 255).
    return RgbColour(0, std::min(2 * (255 - i), 255), std::min(2 * i, 255));
}

void SetThickPen(Canvas &canvas)
{
    // The width follows the font size scaled to the surface's resolution. For example, size 10 at
    // 96 ppi gives (10 + 5) / 5 = 3, and at 192 ppi gives 5; the width never drops below 1.
    canvas.pen.width = std::max(1, (canvas.font.size * canvas.pixelsPerInch() / 96 + 5) / 5);
}

void SetThinPen(Canvas &canvas)
{
    canvas.pen.width = 1;
}

void DrawArrowUp(Canvas &canvas, int x, int y, int size)
{
    DrawArrow(canvas, x, y, size, -1);
}

void DrawArrowDown(Canvas &canvas, int x, int y, int size)
{
    DrawArrow(canvas, x, y, size, 1);
}

void DrawStarMarker(Canvas &canvas, int x, int y, int size)
{
    SetThinPen(canvas);
    canvas.pen.colour = clBlue;
    // The star is at least as wide as an "n", so tiny sizes stay visible.
    size = std::max(LimitedSize(canvas, size), canvas.textWidth("n"));
    const int s = size / 6;
    const int q = size / 4;
    // A white square of side 2s + 1 clears the centre under the star, and the saved brush is put
    // back afterwards.
    const CanvasBrush brush = canvas.brush;
    canvas.brush = {clWhite, BrushStyle::Solid};
    canvas.fillRect({x - s, y - s, x + s + 1, y + s + 1});
    canvas.brush = brush;
    StrokeThereAndBack(canvas, x - q, y, x + q, y);
    StrokeThereAndBack(canvas, x, y - q, x, y + q);
    StrokeThereAndBack(canvas, x - q, y - q, x + q, y + q);
    StrokeThereAndBack(canvas, x - q, y + q, x + q, y - q);
}

int MarkerSize(Canvas &canvas, int size)
{
    return LimitedSize(canvas, size);
}

void DrawTickMarker(Canvas &canvas, int x, int y, int size)
{
    DrawLimitedTickMarker(canvas, x, y, LimitedSize(canvas, size));
}

void DrawLimitedTickMarker(Canvas &canvas, int x, int y, int size)
{
    // A white stroke q wider on each side goes first, then the coloured one over it, leaving a
    // white margin. For example, size 8 gives white from x - 6 to x + 6 and colour from x - 4 to x
    // + 4.
    const int h = size / 2;
    const int q = size / 4;
    if (ThinLinesArePixels(canvas)) {
        // Each stroke is the row of pixels it covers; the pen ends where the
        // last stroke would leave it.
        const CanvasRect strokes[2] = {LinePixels(x - h - q, y, x + h + q, y), LinePixels(x - h, y, x + h, y)};
        const Colour colours[2] = {clWhite, canvas.pen.colour};
        canvas.fillSolidRects(strokes, colours, 2);
        // Later lineTo calls then continue from the same point as after the stroked version.
        canvas.moveTo(x + h, y);
        return;
    }
    const Colour colour = canvas.pen.colour;
    canvas.pen.colour = clWhite;
    Stroke(canvas, x - h - q, y, x + h + q, y);
    canvas.pen.colour = colour;
    Stroke(canvas, x - h, y, x + h, y);
}

void DrawLimitedTickRows(Canvas &canvas, int x, int top, const std::vector<Colour> &rows, int size)
{
    const Colour colour = canvas.pen.colour;
    // The stroked path draws one tick per row and then restores the pen colour.
    if (!ThinLinesArePixels(canvas)) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == clNone)
                continue;
            canvas.pen.colour = rows[i];
            DrawLimitedTickMarker(canvas, x, top + static_cast<int>(i), size);
        }
        canvas.pen.colour = colour;
        return;
    }
    // A tick's strokes lie on its own row: the white ones of every row first,
    // then the coloured ones over them, give the same pixels as tick by tick.
    const int h = size / 2;
    const int q = size / 4;
    const CanvasBrush brush = canvas.brush;
    // Consecutive rows are merged into one rectangle per run. The white pass joins any non-empty
    // rows, while the colour pass joins only rows of one colour. For example, rows red, red, none,
    // blue give white rows 0 to 1 and row 3, then red rows 0 to 1 and blue row 3.
    const auto paintRuns = [&](int reach, bool byColour) {
        for (std::size_t i = 0; i < rows.size();) {
            if (rows[i] == clNone) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < rows.size() && rows[end] != clNone && (!byColour || rows[end] == rows[i]))
                ++end;
            canvas.brush = {byColour ? rows[i] : clWhite, BrushStyle::Solid};
            CanvasRect run = LinePixels(x - reach, top + static_cast<int>(i), x + reach, top + static_cast<int>(i));
            // The run covers rows i up to end, with end exclusive.
            run.bottom = top + static_cast<int>(end);
            canvas.fillRect(run);
            i = end;
        }
    };
    paintRuns(h + q, false);
    paintRuns(h, true);
    canvas.brush = brush;
}

void DrawBar(Canvas &canvas, int x, int yValue, int size, int yBase, bool wide)
{
    // Screen y grows downward, so only a value at or above the base draws a bar.
    if (yValue > yBase)
        return;
    // A wide bar is size / 2 to each side; a narrow one is a quarter of the limited size, at least
    // 1.
    const int w = wide ? size / 2 : std::max(LimitedSize(canvas, size) / 4, 1);
    canvas.fillRect({x - w, yValue, x + w, yBase});
}

void DrawFilledBox(Canvas &canvas, int x1, int y1, int x2, int y2, Colour brushColour, Colour penColour)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x1 < 0)
        x1 = -1;
    const CanvasRect clip = canvas.clipRect();
    // The far edges are limited to the clip rectangle, and a box left empty by that draws nothing.
    x2 = std::min(x2, clip.right);
    y2 = std::min(y2, clip.bottom);
    if (x2 <= x1 || y2 <= y1)
        return;
    const CanvasBrush brush = canvas.brush;
    const Colour pen = canvas.pen.colour;
    canvas.brush = {brushColour, BrushStyle::Solid};
    // Filling one pixel further right and down covers the same pixels as the fill plus its
    // outline, and the pen ends at (x1, y1) as the closed outline would leave it.
    if (penColour == brushColour && ThinLinesArePixels(canvas)) {
        // The outline adds the right and bottom edges to the fill.
        canvas.fillRect(LinePixels(x1, y1, x2, y2));
        canvas.moveTo(x1, y1);
        canvas.brush = brush;
        return;
    }
    canvas.fillRect({x1, y1, x2, y2});
    canvas.pen.colour = penColour;
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y1);
    canvas.lineTo(x2, y2);
    canvas.lineTo(x1, y2);
    canvas.lineTo(x1, y1);
    canvas.brush = brush;
    canvas.pen.colour = pen;
}

void DrawCrossMarker(Canvas &canvas, int x, int y, int size)
{
    const CanvasPen pen = canvas.pen;
    SetThickPen(canvas);
    canvas.pen.colour = clRed;
    const int h = size / 2;
    // Two strokes run from the top corners (y - size) to the opposite bottom corners, each ending
    // at the centre (x, y - h). Only the pen's width and colour are restored afterwards.
    canvas.moveTo(x - h, y - size);
    canvas.lineTo(x + h, y);
    canvas.lineTo(x, y - h);
    canvas.moveTo(x - h, y);
    canvas.lineTo(x + h, y - size);
    canvas.lineTo(x, y - h);
    canvas.pen.width = pen.width;
    canvas.pen.colour = pen.colour;
}

void DrawWhiskerBox(Canvas &canvas, int x, int size, int whiskerEnd2, int whiskerEnd1, int median, int boxEdge2,
                    int boxEdge1)
{
    const CanvasPen pen = canvas.pen;
    const CanvasBrush brush = canvas.brush;
    canvas.pen.colour = clBlack;
    canvas.brush = {clWhite, BrushStyle::Solid};
    SetThickPen(canvas);
    // The box's half-width is never narrower than the thick pen.
    const int w = std::max(LimitedSize(canvas, size) / 4, canvas.pen.width);
    canvas.rectangle({x - w, boxEdge1, x + w, boxEdge2});
    SetThinPen(canvas);
    StrokeThereAndBack(canvas, x - w, median, x + w, median);
    // A whisker joins the box edge to its end and marks the end with an X of half-width w;
    // NO_WHISKER draws nothing.
    const auto whisker = [&](int end, int boxEdge) {
        if (end == NO_WHISKER)
            return;
        StrokeThereAndBack(canvas, x, end, x, boxEdge);
        StrokeThereAndBack(canvas, x - w, end - w, x + w, end + w);
        StrokeThereAndBack(canvas, x - w, end + w, x + w, end - w);
    };
    whisker(whiskerEnd1, boxEdge1);
    whisker(whiskerEnd2, boxEdge2);
    canvas.pen = pen;
    canvas.brush = brush;
}
