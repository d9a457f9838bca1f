// The passing-moments window driven offscreen over a small line route:
// showing collects and fills the table, the tab text and the information
// label; the Target menu offers running times, keeps a chosen one over a
// new collection and falls back to the company's level when the new data no
// longer offer it; the horizontal zoom panel shows the hidden level; the View
// items collect again or set the program's end-stop choice.
#include "analysis/FormPass.h"

#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "support/MessageRecorder.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int DAY1 = 20080617, DAY2 = 20080618;
constexpr int STOPS = 5, TRIPS = 6;

class FormPassTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        // Trips arriving a minute later each at the last stop, so that the
        // section times spread and running times are offered.
        for (int date : {DAY1, DAY2}) {
            builder::BaseFileDescription day = collectortest::MakeDay(date, STOPS, collectortest::PlainTrips(TRIPS));
            for (std::size_t i = 0; i < day.trips.size(); ++i)
                day.trips[i].stops[STOPS - 1].maa += 60 * static_cast<int>(i);
            WriteDay(day);
        }
        ChooseRoute(STOPS, DAY1);
        SelectDays({DAY1, DAY2});
        // The fixture puts the settings (the end-stop choice too) back to their
        // defaults before and after each test.
        SelectInProgram();
    }
};

TEST_F(FormPassTest, ShowingTargetsAndViewItems)
{
    TFormPass form;
    EXPECT_EQ(HelpKeywordOf(form.TabControl), "PM");
    EXPECT_EQ(HelpKeywordOf(form.StringGrid), "PM_TabTable");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(0);
    EXPECT_EQ(form.windowTitle(), "Passing moments");
    EXPECT_EQ(form.LabelInfo->text(), "Data about 12 trips collected.");
    const TextTable &table = form.StringGrid->Table();
    EXPECT_EQ(table.colCount(), PASS_FIXED_COLS + STOPS);
    EXPECT_EQ(table.rowCount(), PASS_FIXED_ROWS + 2 * TRIPS);
    EXPECT_EQ(table.cell(1, ROW_PASSING_MOMENTS), "0");
    EXPECT_FALSE(table.cell(STOPS, ROW_PASSING_MOMENTS).empty());
    EXPECT_EQ(form.TabControl->tabText(0), "Graph with 85.0% passing moments");
    EXPECT_FALSE(form.ImageGraph->Picture().isNull());
    EXPECT_TRUE(form.IsTimeCell(1, ROW_PASSING_MOMENTS) == ShowTimesAsMMSS);
    EXPECT_FALSE(form.IsTimeCell(1, ROW_DISTANCE_TO_END));

    // The Target menu: the levels with 95 % hidden, then the running times.
    QAction *hidden = form.AttainabilityItem(95);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());
    // A click on the panel itself (above its scroll bar), not on the bar.
    QWidget *panel = form.PanelScrollBarHorizontal;
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 1));
    EXPECT_TRUE(hidden->isVisible());
    form.PanelScrollBarHorizontalClick();
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(form.AttainabilityItem(85)->isChecked());
    form.ItemTargetClick();
    const std::vector<int> offered = form.Analysis().RunningTimeItems();
    ASSERT_FALSE(offered.empty());
    form.ItemTargetClick(); // rebuilt, not added twice
    EXPECT_EQ(form.ItemTarget->actions().size(),
              static_cast<qsizetype>(PassAttainabilityPercents.size() + offered.size()));
    QAction *running = form.RunningTimeItem(offered.front());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->text(), QString("Running time = %1:00").arg(offered.front()));
    form.ItemRoundTimeClick(running);
    EXPECT_TRUE(running->isChecked());
    EXPECT_EQ(form.Analysis().state.RunningTimeMinutes, offered.front());
    EXPECT_NE(form.TabControl->tabText(0), "Graph with 85.0% passing moments");

    // A new collection keeps the running time as the target.
    form.Regraph();
    EXPECT_EQ(form.Analysis().state.RunningTimeMinutes, offered.front());
    ASSERT_NE(form.RunningTimeItem(offered.front()), nullptr);
    EXPECT_TRUE(form.RunningTimeItem(offered.front())->isChecked());
    // A shorter section no longer offers it: back to the company's level.
    const int savedLast = LastStopIndex;
    LastStopIndex = 1;
    form.Regraph();
    EXPECT_EQ(form.RunningTimeItem(offered.front()), nullptr);
    EXPECT_EQ(form.Analysis().state.RunningTimeMinutes, -1);
    EXPECT_TRUE(form.AttainabilityItem(85)->isChecked());
    EXPECT_EQ(form.StringGrid->Table().colCount(), PASS_FIXED_COLS + 2);
    LastStopIndex = savedLast;
    form.Regraph();
    form.ItemFeasClick(form.AttainabilityItem(70));
    EXPECT_EQ(form.Analysis().state.RunningTimeMinutes, -1);
    EXPECT_EQ(form.TabControl->tabText(0), "Graph with 70.0% passing moments");
    EXPECT_EQ(table.cell(0, ROW_PASSING_MOMENTS), "70.0% time");

    for (int tab : {1, 2, 0})
        form.TabControl->setCurrentIndex(tab);

    // Detectors: collected again with stops and beacons.
    form.ItemIncludeDetectors->trigger();
    EXPECT_EQ(form.Analysis().state.PassKinds, QDB_MODULE | QDB_BEACON);
    form.ItemIncludeDetectors->trigger();
    EXPECT_EQ(form.Analysis().state.PassKinds, QDB_MODULE);

    form.ItemArrivalOrDepartureAtEndStopClick(form.ItemDepartureTimeAtEndStop);
    EXPECT_TRUE(DepartureTimeAtEndStop);
    form.ItemViewClick();
    EXPECT_TRUE(form.ItemDepartureTimeAtEndStop->isChecked());
    form.ItemArrivalOrDepartureAtEndStopClick(form.ItemArrivalTimeAtEndStop);
    EXPECT_FALSE(DepartureTimeAtEndStop);
    form.close();
}

} // namespace
