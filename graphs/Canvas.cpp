/*
 * Provides the Canvas members that need no surface of their own: lineTo draws through drawLine,
 * and fillSolidRects fills through fillRect by setting the brush for each rectangle.
 */
#include "graphs/Canvas.h"

#include <algorithm>

CanvasRect CanvasRect::normalized() const
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

void Canvas::lineTo(int x, int y)
{
    drawLine(penPos_, {x, y});
    // Moved only after drawing, so the line starts at the old position and the next lineTo
    // continues from this end.
    penPos_ = {x, y};
}

void Canvas::fillSolidRects(const CanvasRect *rects, const Colour *colours, int count)
{
    // Kept because every later primitive reads the brush; the caller gets its own brush back after
    // the fills.
    const CanvasBrush kept = brush;
    for (int i = 0; i < count; ++i) {
        brush = {colours[i], BrushStyle::Solid};
        fillRect(rects[i]);
    }
    brush = kept;
}
