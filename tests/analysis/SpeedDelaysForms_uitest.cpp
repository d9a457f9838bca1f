// The speed and delays windows driven offscreen over a small line route:
// showing collects and draws, the View items collect again or redraw, the
// tabs switch between graph and table, zoom, copy and close. Beside them,
// the help topics of the three windows' View items, the deviations' with
// them.
#include "analysis/DevtabWindow.h"
#include "analysis/FormDelays.h"
#include "analysis/FormSpeed.h"

#include "StopTimesRoute.h"
#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int DAY1 = 20080617;
constexpr int T0600 = 6 * 3600;

// Three trips on one day of the eight-stop route, the section B .. D.
class SpeedDelaysFormsTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        WriteDay(stoptimes::MakeDay(DAY1, {{stoptimes::RegularTrip(T0600)},
                                           {stoptimes::RegularTrip(T0600 + 600, 90, 30, 10)},
                                           {stoptimes::RegularTrip(T0600 + 1200)}}));
        ChooseRoute(stoptimes::StopCount(), DAY1);
        input.firstStop = 1;
        input.lastStop = 3;
        SelectDays({DAY1});
        SelectInProgram();
    }

    // Whether the graph's image holds anything but white.
    static bool Drawn(const QImage &image)
    {
        if (image.isNull())
            return false;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    }
};

TEST_F(SpeedDelaysFormsTest, SpeedWindowCollectsDrawsAndRecollectsForEachSpeedType)
{
    GraphWinWidth = 640;
    GraphWinHeight = 480;
    TFormSpeed form;
    EXPECT_EQ(form.TabControl->count(), 3);
    EXPECT_TRUE(form.SpeedItem(SPEED_OPERATIONAL)->isChecked());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents(); // the collection runs after the showing
    EXPECT_EQ(form.size(), QSize(640, 480)) << "the first showing takes the configured size";

    const TextTable &table = form.StringGrid->Table();
    EXPECT_EQ(table.rowCount(), SPEED_FIXED_ROWS + 3);
    EXPECT_EQ(table.cell(2, SPEED_FIXED_ROWS), "40.5");
    EXPECT_EQ(form.LabelInfo->text(), "Data about 3 trips collected.");
    EXPECT_TRUE(Drawn(form.ImageGraph->Picture()));
    EXPECT_EQ(form.Analysis().SpeedName(), "Operational speed");

    // A cell leads to its trip's day and departure, the stop that ends its stretch and TDMA.
    const std::optional<CellJump> jump = form.CellTarget(2, SPEED_FIXED_ROWS);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, "2008/06/17 06:00:00");
    EXPECT_EQ(jump->timeText, "06:00:00");
    EXPECT_EQ(jump->stop, 2);
    EXPECT_EQ(jump->column, 8);

    form.SpeedItem(SPEED_PASSING)->trigger();
    EXPECT_TRUE(form.SpeedItem(SPEED_PASSING)->isChecked());
    EXPECT_EQ(form.Analysis().SpeedType(), SPEED_PASSING);
    EXPECT_EQ(table.cell(2, SPEED_FIXED_ROWS), "54.0");
    form.SpeedItem(SPEED_MAXIMUM)->trigger();
    EXPECT_EQ(form.Analysis().SpeedName(), "Maximum observed speed");

    // Zooming in lets the graph zoom out again.
    EXPECT_FALSE(form.BitBtnZoomHOut->isEnabled());
    form.BitBtnZoomHIn->click();
    EXPECT_TRUE(form.BitBtnZoomHOut->isEnabled());
    EXPECT_EQ(form.HorizontalZoom.index, 1);

    // The table tab leaves nothing to copy; a graph tab copies its image.
    form.TabControl->setCurrentIndex(2);
    EXPECT_FALSE(form.ItemCopy->isEnabled());
    form.TabControl->setCurrentIndex(1);
    ASSERT_TRUE(form.ItemCopy->isEnabled());
    form.ItemCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), form.ImageGraph->Picture().size());

    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SpeedDelaysFormsTest, DelaysWindowFollowsItsQuantities)
{
    TFormDelays form;
    EXPECT_TRUE(form.ItemBothDelays->isChecked());
    EXPECT_FALSE(form.ItemFindLowestValue->isVisible()) << "the delays window finds only the highest";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents(); // the collection runs after the showing

    const TextTable &table = form.StringGrid->Table();
    EXPECT_EQ(table.colCount(), 2 * 2 + 2); // dwell at B, then delay and dwell at C and D
    EXPECT_EQ(table.rowCount(), DELAY_FIXED_ROWS + 3);
    EXPECT_EQ(form.LabelInfo->text(), "Data about 3 trips collected.");
    EXPECT_EQ(form.TabControl->tabText(0).toStdString(), DelayGraphTabCaption(CompanyAttainability));
    EXPECT_TRUE(Drawn(form.ImageGraph->Picture()));

    form.ItemDelaysBetweenStops->trigger();
    EXPECT_TRUE(form.ItemDelaysBetweenStops->isChecked());
    EXPECT_FALSE(form.ItemBothDelays->isChecked());
    EXPECT_EQ(table.colCount(), 3); // delays into C and D
    EXPECT_EQ(table.cell(1, 1), "TDMA");
    EXPECT_EQ(table.cell(1, DELAY_FIXED_ROWS + 1), "10");
    const std::optional<CellJump> jump = form.CellTarget(2, DELAY_FIXED_ROWS);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->timeText, "06:00");
    EXPECT_EQ(jump->stop, 3);
    EXPECT_EQ(jump->column, 8);

    // Proportional spacing only draws anew: the table stays as it is.
    const QImage before = form.ImageGraph->Picture();
    form.ItemProportionalSpacing->trigger();
    EXPECT_EQ(table.colCount(), 3);
    EXPECT_TRUE(Drawn(form.ImageGraph->Picture()));
    EXPECT_NE(form.ImageGraph->Picture(), before);

    form.close();
    EXPECT_FALSE(form.isVisible());
}

// F1 over a View item (or over the menu, for the items without a topic of
// their own) asks for the window's topic; the deviations' sort item has its
// own caption.
TEST_F(SpeedDelaysFormsTest, ViewItemsCarryTheirHelpTopics)
{
    TFormDelays delays;
    for (QAction *item : {delays.ItemDelaysBetweenStops, delays.ItemDwellTimes, delays.ItemBothDelays})
        EXPECT_EQ(HelpContextOf(item), 811) << item->objectName().toStdString();
    TFormSpeed speed;
    EXPECT_EQ(HelpContextOf(speed.SpeedItem(SPEED_RUNNING)), 0);
    EXPECT_EQ(HelpContextOf(speed.ItemView), 1011);
    TFormDeviations deviations;
    EXPECT_EQ(HelpContextOf(&deviations), 900);
    for (QAction *item : {deviations.ItemUseActualDelays, deviations.ItemRemoveAllDelays,
                          deviations.ItemPredictConditionalPriority, deviations.ItemUseMixedTimes,
                          deviations.ItemUseDepartureTimes, deviations.ItemUseArrivalTimes,
                          deviations.ItemUseArrivalAndDepartureTimes})
        EXPECT_EQ(HelpContextOf(item), 920) << item->objectName().toStdString();
    EXPECT_EQ(HelpKeywordOf(deviations.TrackBarStop), "PD_TabPunctualityDistributionAtStops");
    EXPECT_EQ(deviations.ItemSortByValuesInThisColumn->text(), "&Sort by values in this column");
}

} // namespace
