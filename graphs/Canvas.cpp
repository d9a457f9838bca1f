#include "graphs/Canvas.h"

#include <algorithm>

CanvasRect CanvasRect::normalized() const
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

void Canvas::lineTo(int x, int y)
{
    drawLine(penPos_, {x, y});
    penPos_ = {x, y};
}
