// One graph drawn on a window image through QtCanvas, checked by what it
// shows: the axis lines, the ticks of a time axis and the grid lines.
#include "ScaleinfoTestSupport.h"

#include "platform/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace scaletest;
using testing_support::TempDir;

namespace {

bool Ink(const QImage &image, int x, int y)
{
    return image.pixel(x, y) != qRgb(255, 255, 255);
}

// Runs of inked pixels along a row from x0 to x1 (inclusive).
int RunsInRow(const QImage &image, int y, int x0, int x1)
{
    int runs = 0;
    for (int x = x0; x <= x1; ++x)
        if (Ink(image, x, y) && (x == x0 || !Ink(image, x - 1, y)))
            ++runs;
    return runs;
}

int RunsInColumn(const QImage &image, int x, int y0, int y1)
{
    int runs = 0;
    for (int y = y0; y <= y1; ++y)
        if (Ink(image, x, y) && (y == y0 || !Ink(image, x, y - 1)))
            ++runs;
    return runs;
}

TEST(ScaleinfoOnImage, AxesTicksAndGridLinesAreThere)
{
    TempDir dir;
    DayPtr day = LoadGraphDay(dir);
    LineRouteDirectoryScope routeDirectory(dir.path());
    QImage image(800, 600, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::red);
    std::unique_ptr<scaleinfo> graph;
    {
        QtCanvas canvas(&image);
        GraphArgs a;
        a.panel = {800, 600};
        a.xB = 800;
        a.yA = 600;
        a.bottom = {0x0707, 6 * 3600, 10 * 3600, ""};
        a.left = {0x10001616, 0, 100, ""};
        graph = BuildGraph(canvas, day.get(), a);
    }
    EXPECT_EQ(image.pixel(400, 2), qRgb(255, 255, 255)) << "the panel is cleared white";

    const int left = graph->axispos(2);
    const int right = graph->axispos(3);
    const int top = graph->axispos(0);
    const int bottom = graph->axispos(1);
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    for (int y = top + 1; y < bottom; ++y)
        ASSERT_TRUE(Ink(image, left, y)) << "left axis at y " << y;
    for (int x = left; x < right; ++x)
        ASSERT_TRUE(Ink(image, x, bottom)) << "bottom axis at x " << x;

    // 06:00 to 10:00 has a tick every half hour: 9 just below the axis.
    EXPECT_EQ(RunsInRow(image, bottom + 2, left - 2, right + 2), 9);
    for (int tick = 0; tick <= 8; ++tick)
        EXPECT_TRUE(Ink(image, graph->topix(1, 6 * 3600 + 1800 * tick), bottom + 2)) << "tick " << tick;

    // A grid line every 5 % above the bottom axis, up to 100 %.
    EXPECT_EQ(RunsInColumn(image, (left + right) / 2, top, bottom - 1), 20);
    for (int percent = 5; percent <= 100; percent += 5)
        EXPECT_TRUE(Ink(image, (left + right) / 2, graph->topix(2, static_cast<float>(percent)))) << percent << " %";

    // Tick labels under the axis and the title below them.
    int labelInk = 0;
    for (int y = bottom + 3; y < std::min(bottom + 80, image.height()); ++y)
        for (int x = left; x < right; ++x)
            labelInk += Ink(image, x, y);
    EXPECT_GT(labelInk, 200);
}

} // namespace
