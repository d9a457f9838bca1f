// A window's picture may leave out strokes that later ones paint over and
// paint thin lines as rectangles; these tests paint the same drawing that way
// and with every stroke, to compare the pixels.
#pragma once

#include "platform/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <utility>

namespace testing_support {

// A Qt canvas on a picture that still paints every stroke, as on a page.
class EveryStrokeCanvas : public QtCanvas {
public:
    using QtCanvas::QtCanvas;
    bool keepsStrokes() const override { return true; }
};

// blank painted by draw(QtCanvas &) as a window's picture, and with every
// stroke.
template <typename Draw>
std::pair<QImage, QImage> PaintBothWays(const QImage &blank, Draw &&draw)
{
    QImage painted = blank.copy(), stroked = blank.copy();
    {
        QtCanvas canvas(&painted);
        EXPECT_FALSE(canvas.keepsStrokes());
        draw(static_cast<QtCanvas &>(canvas));
    }
    {
        EveryStrokeCanvas canvas(&stroked);
        draw(static_cast<QtCanvas &>(canvas));
    }
    return {painted, stroked};
}

} // namespace testing_support
