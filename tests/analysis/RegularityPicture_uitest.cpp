// The irregularity-of-trips graph painted into a window's picture (its
// ticks as the rows of pixels their strokes cover) stays the same, pixel for
// pixel, as with every stroke painted, on each tab and under each type, in a
// picture small enough that many dates' ticks run into each other and over
// the plot's edges.
#include "analysis/RegDayTab.h"
#include "graphs/GraphDrawing.h"
#include "platform/QtCanvas.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"
#include "support/PictureBothWays.h"

#include <QImage>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {

using RegDayTab::RegularityType;
using testing_support::MessageRecorder;

class RegularityPicture : public sampletest::SampleRouteTest<29> {};

constexpr int WIDTH = 420, HEIGHT = 260;

TEST_F(RegularityPicture, TripsGraphOnAPictureIsThatOfEveryStroke)
{
    MessageRecorder recorder;
    QImage blank(WIDTH, HEIGHT, QImage::Format_RGB32);
    blank.fill(Qt::white);
    for (const RegularityType type : {RegularityType::AbsoluteIrregularity, RegularityType::SignedIrregularity,
                                      RegularityType::ExpectedWaitingTime}) {
        RegDayTab::TripRegularity analysis;
        analysis.type = type;
        ASSERT_GT(analysis.Show(Input(Weekdays(), false, false), RouteTolerance{0.05f, 10}), 0);
        for (const int tab : {RegDayTab::TAB_HEADWAY, RegDayTab::TAB_MEAN_MAX, RegDayTab::TAB_ALL}) {
            SCOPED_TRACE("type " + std::to_string(static_cast<int>(type)) + ", tab " + std::to_string(tab));
            GraphView view;
            view.tab = tab;
            const auto [painted, stroked] = testing_support::PaintBothWays(blank, [&](QtCanvas &canvas) {
                analysis.DrawImage(canvas, view, true, 10, 10, WIDTH, 10, 10, HEIGHT);
            });
            EXPECT_TRUE(painted == stroked);
            EXPECT_FALSE(painted == blank);
        }
    }
}

// Ticks of neighbouring trips that run into each other, many of them at
// one height on several dates: the ticks left out on a picture change no
// pixel, whichever heights are looked at for it.
TEST(RegularityTicks, TicksLeftOutChangeNoPixel)
{
    QImage blank(120, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::vector<int> places{20, 26, 31, 40, 44, 90};
    std::mt19937 random(7);
    std::vector<std::optional<int>> heights;
    for (std::size_t i = 0; i < 40 * places.size(); ++i)
        heights.push_back(random() % 5 == 0 ? std::nullopt : std::optional<int>(10 + static_cast<int>(random() % 6)));
    for (const auto &[low, high] : {std::pair{0, 39}, std::pair{12, 13}, std::pair{1, 0}}) {
        SCOPED_TRACE(std::to_string(low) + " .. " + std::to_string(high));
        const auto [painted, stroked] = testing_support::PaintBothWays(blank, [&](QtCanvas &canvas) {
            SetThinPen(canvas);
            canvas.pen.colour = clGreen;
            RegDayTab::DrawDateTicks(canvas, places, heights, 12, low, high);
        });
        EXPECT_TRUE(painted == stroked);
        EXPECT_FALSE(painted == blank);
    }
}

} // namespace
