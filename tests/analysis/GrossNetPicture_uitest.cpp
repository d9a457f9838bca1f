// The gross-and-net graph of every collected time painted into a window's
// picture: the ticks that later ticks of their slot paint over are left out,
// and the picture stays the same, pixel for pixel, as with every tick
// painted; a printed page keeps every tick.
#include "analysis/GrossNetTab.h"
#include "graphs/RecordingCanvas.h"
#include "platform/QtCanvas.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"
#include "support/PictureBothWays.h"
#include "support/TempDir.h"

#include <QImage>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

using testing_support::MessageRecorder;

// A recording of what a picture is painted with.
class PictureRecording : public RecordingCanvas {
public:
    using RecordingCanvas::RecordingCanvas;
    bool keepsStrokes() const override { return false; }
};

class GrossNetPicture : public sampletest::SampleRouteTest<11> {};

// A small picture, so that many days' times share a row.
constexpr int WIDTH = 500, HEIGHT = 200;

template <typename Paint>
void Draw(GrossNetAnalysis &analysis, Paint &canvas)
{
    GrossNetView view;
    view.tab = GROSSNET_TAB_ALL;
    analysis.DrawImage(canvas, true, 40, 10, WIDTH, 20, 20, HEIGHT, view);
}

TEST_F(GrossNetPicture, TicksPaintedOverAreLeftOutAndThePictureStaysTheSame)
{
    GrossNetAnalysis analysis;
    SlotRunInput slotInput;
    slotInput.adjustTDSA = 20;
    MessageRecorder recorder;
    ASSERT_GT(analysis.Show(Input(Weekdays(), false, false), slotInput), 0);

    RecordingCanvas everyTick(WIDTH, HEIGHT);
    PictureRecording picture(WIDTH, HEIGHT);
    Draw(analysis, everyTick);
    Draw(analysis, picture);
    EXPECT_LT(picture.recordsOf(RecordingCanvas::Op::Line).size(),
              everyTick.recordsOf(RecordingCanvas::Op::Line).size());

    QImage blank(WIDTH, HEIGHT, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto [painted, paintedEveryTick] =
        testing_support::PaintBothWays(blank, [&](QtCanvas &canvas) { Draw(analysis, canvas); });
    EXPECT_TRUE(painted == paintedEveryTick);

    testing_support::TempDir dir;
    QPdfWriter pdf(QString::fromStdString((dir.path() / "page.pdf").string()));
    EXPECT_TRUE(QtCanvas(&pdf).keepsStrokes());
}

} // namespace
