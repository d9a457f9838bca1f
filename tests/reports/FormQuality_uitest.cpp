// The quality indicators window driven offscreen: shown over two days it
// reads every report definition of the company directory once, fills a
// column per report and a row per group, draws a line per shown report;
// "Group data per" regroups; a definition that cannot be read leaves its
// column empty; the table prints to a PDF file.
#include "reports/FormQuality.h"

#include "analysis/StopTimesRoute.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"
#include "reports/ReportDefinition.h"
#include "support/MessageRecorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

namespace {

constexpr int DAY1 = 20080616; // a Monday
constexpr int DAY2 = 20080617;
constexpr int DAY3 = 20080624; // the Tuesday of the next week
constexpr int T0600 = 6 * 3600;

class FormQualityTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        for (int date : {DAY1, DAY2, DAY3})
            WriteDay(stoptimes::MakeDay(date, {{stoptimes::RegularTrip(T0600)},
                                               {stoptimes::RegularTrip(T0600 + 600, 90, 30, 10)},
                                               {stoptimes::RegularTrip(T0600 + 1200)}}));
        ChooseRoute(stoptimes::StopCount(), DAY1);
        SelectDays({DAY1, DAY2, DAY3});
        SelectInProgram();
        Write("alpha", "Alpha", "120");
        Write("beta", "Beta", "10");
    }

    void Write(const char *file, const char *name, const char *tooLate)
    {
        ReportDefinition definition;
        definition.SetText("ReportName", name);
        definition.SetText("TooLate", tooLate);
        std::string message;
        ASSERT_TRUE(SaveReportDefinition(definition, ReportFilePath(CompanyDirectory, file), message)) << message;
    }

    // The index of a report over some of the days, from the Qt-free unit.
    std::string IndexOver(const char *name, const std::vector<int> &dates)
    {
        ReportDefinition definition;
        std::string message;
        EXPECT_TRUE(LoadReportDefinition(ReportFilePath(CompanyDirectory, name), definition, message));
        ReportEngine engine;
        InitReport(engine, ReportParametersFrom(definition));
        CollectInput some = input;
        some.dates.assign(dates.begin(), dates.end());
        DaysUsed summary;
        CollectReport(some, engine, summary);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", ScoreReport(engine).index);
        return text;
    }

    void Show(TFormQuality &form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
    }
};

TEST_F(FormQualityTest, AColumnPerReportAndARowPerGroup)
{
    TFormQuality form;
    Show(form);
    const TextTable &table = form.StringGrid->Table();
    ASSERT_EQ(table.colCount(), 3);
    ASSERT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.cell(0, 0), "date [yyyymmdd] \\ report");
    EXPECT_EQ(table.cell(1, 0), "Alpha");
    EXPECT_EQ(table.cell(2, 0), "Beta");
    EXPECT_EQ(table.cell(0, 1), "2008/06/16");
    EXPECT_EQ(table.cell(0, 3), "2008/06/24");
    EXPECT_EQ(table.cell(1, 2), IndexOver("alpha", {DAY2}));
    EXPECT_EQ(table.cell(2, 3), IndexOver("beta", {DAY3}));
    ASSERT_EQ(form.ReportItems().size(), 2u);
    EXPECT_EQ(form.ReportItems()[1]->text(), "beta");

    // Weeks: the first two days in the week of their Monday.
    form.RadioGroupTrendCluster->findChildren<QAbstractButton *>()[TREND_WEEK]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.TrendCluster(), TREND_WEEK);
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cell(0, 1), "2008/06/16");
    EXPECT_EQ(table.cell(0, 2), "2008/06/23");
    EXPECT_EQ(table.cell(1, 1), IndexOver("alpha", {DAY1, DAY2}));

    // Weekdays: seven rows named, Tuesday of both weeks together.
    form.SetTrendCluster(TREND_WEEKDAY);
    form.ItemRegraph->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(table.rowCount(), 8);
    EXPECT_EQ(table.cell(0, 0), "Day of the week \\ report");
    EXPECT_EQ(table.cell(0, 2), "Tuesday");
    EXPECT_EQ(table.cell(2, 2), IndexOver("beta", {DAY2, DAY3}));
    EXPECT_EQ(table.cell(1, 4), ""); // no Thursday
}

TEST_F(FormQualityTest, AnUnreadableDefinitionLeavesItsColumnEmpty)
{
    {
        std::ofstream broken(ReportFilePath(CompanyDirectory, "broken"), std::ios::binary);
        broken << "not a db file";
    }
    testing_support::MessageRecorder messages;
    TFormQuality form;
    Show(form);
    const TextTable &table = form.StringGrid->Table();
    ASSERT_EQ(table.colCount(), 4);
    EXPECT_EQ(messages.boxes().size(), 1u); // once, not once per group
    for (int row = 1; row < table.rowCount(); ++row) {
        EXPECT_NE(table.cell(1, row), "");
        EXPECT_EQ(table.cell(3, row), ""); // "broken" sorts after beta
    }
}

TEST_F(FormQualityTest, DrawsALinePerShownReport)
{
    TFormQuality form;
    Show(form);
    const QImage drawn = form.ImageGraph->Picture().copy();
    form.SetOrClearAllClick(false);
    const QImage none = form.ImageGraph->Picture().copy();
    EXPECT_NE(drawn, none);
    form.SetOrClearAllClick(true);
    EXPECT_EQ(form.ImageGraph->Picture(), drawn);
}

} // namespace
