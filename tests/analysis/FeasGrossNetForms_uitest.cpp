// The attainability and gross-and-net windows driven offscreen over a small
// line route: showing collects and fills the table and the information
// label; the end-stop items of the gross-and-net window set the program's
// choice for every window; F1 finds each window's topics.
#include "analysis/FormFeas.h"
#include "analysis/FormGrossNet.h"

#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "support/MessageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int DAY1 = 20080617, DAY2 = 20080618;

class FeasGrossNetFormsTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        PlainRoute({DAY1, DAY2}, 5, 4);
        SelectInProgram();  // the fixture resets the settings before and after each test
    }
};

TEST_F(FeasGrossNetFormsTest, ShowingCollectsAndTheEndStopItemsSetTheProgramsChoice)
{
    {
        TFormFeas form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.LabelInfo->text(), "Data about 8 trips collected.");
        const TextTable &table = form.StringGrid->Table();
        EXPECT_EQ(table.colCount(), 5);
        EXPECT_EQ(table.rowCount(), FEAS_FIXED_ROWS + 2);
        EXPECT_EQ(table.cell(0, FEAS_ROW_FIRST_LEVEL + 5), "90% value");
        EXPECT_FALSE(table.cell(1, FEAS_ROW_FIRST_LEVEL).empty());
        EXPECT_FALSE(form.ImageGraph->Picture().isNull());
        // The layout's widths, or wider where the font needs it for a date and a time.
        EXPECT_EQ(form.StringGrid->columnWidth(0), std::max(80, form.StringGrid->TextWidth("0000/00/00 ")));
        EXPECT_EQ(form.StringGrid->columnWidth(4), std::max(46, form.StringGrid->TextWidth("00:00:00 ")));
        form.TabControl->setCurrentIndex(1); // the table
        form.close();
    }
    TFormGrossNet form;
    EXPECT_TRUE(form.ItemArrivalTimeAtEndStop()->isChecked());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.LabelInfo->text(), "Data about 8 trips collected.");
    const TextTable &table = form.StringGrid->Table();
    EXPECT_EQ(table.colCount(), 9);
    EXPECT_EQ(table.cell(1, GROSSNET_ROW_TYPE), "Gross");
    EXPECT_EQ(table.cell(2, GROSSNET_ROW_TYPE), "Net");
    EXPECT_FALSE(table.cell(1, GROSSNET_ROW_MEDIAN).empty());
    for (int tab : {GROSSNET_TAB_ALL, GROSSNET_TAB_TABLE, GROSSNET_TAB_SUMMARY})
        form.TabControl->setCurrentIndex(tab);
    form.ItemArrivalOrDepartureAtEndStopClick(form.ItemDepartureTimeAtEndStop());
    EXPECT_TRUE(DepartureTimeAtEndStop);
    EXPECT_TRUE(form.ItemDepartureTimeAtEndStop()->isChecked());
    form.ItemArrivalOrDepartureAtEndStopClick(form.ItemArrivalTimeAtEndStop());
    EXPECT_FALSE(DepartureTimeAtEndStop);
    // Another window's choice shows as the View menu opens.
    DepartureTimeAtEndStop = true;
    form.ItemViewClick();
    EXPECT_TRUE(form.ItemDepartureTimeAtEndStop()->isChecked());
    EXPECT_FALSE(form.ItemArrivalTimeAtEndStop()->isChecked());
    EXPECT_EQ(form.ItemFindHighestValue->text(), "Find &highest value");
    form.close();
}

// The topic F1 asks for over a control of a window.
QString TopicOf(QWidget *control)
{
    QString keyword;
    int context = 0;
    HelpRequestOf(control, keyword, context);
    return keyword;
}

TEST_F(FeasGrossNetFormsTest, F1FindsTheTopicsOfTheGraphsAndTables)
{
    TFormFeas feas; // one topic for the whole window
    EXPECT_EQ(TopicOf(feas.TabControl), "AOTT");
    EXPECT_EQ(TopicOf(feas.ImageGraph), "AOTT");
    EXPECT_EQ(TopicOf(feas.StringGrid), "AOTT");
    TFormGrossNet grossNet;
    EXPECT_EQ(TopicOf(grossNet.TabControl), "GN");
    EXPECT_EQ(TopicOf(grossNet.ImageGraph), "GN");
    EXPECT_EQ(TopicOf(grossNet.StringGrid), "GN_TabTable");
}

} // namespace
