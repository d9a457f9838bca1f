// The quality indicators window driven offscreen: shown over two days it
// reads every report definition of the company directory once, fills a
// column per report and a row per group, draws a line per shown report;
// "Group data per" regroups; a definition that cannot be read leaves its
// column empty. Opened in the program from the Graph menu over a generated
// week, it saves its table, prints its graph and its table to PDF files, a
// cell of a day leads the main window to that day, and its report items
// lead F1 where "Clear all" does.
#include "reports/FormQuality.h"

#include "analysis/StopTimesRoute.h"
#include "app/DirectoryListBox.h"
#include "basics/TimeText.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "graphs/TableOutput.h"
#include "platform/HelpTags.h"
#include "reports/ReportDefinition.h"
#include "support/GridChecks.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SaveDialogAnswer.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QTabBar>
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
        Write("beta", "Beta evening service", "10");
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
    EXPECT_EQ(table.cell(2, 0), "Beta evening service"); // wider than a column of numbers
    EXPECT_EQ(table.cell(0, 1), "2008/06/16");
    EXPECT_EQ(table.cell(0, 3), "2008/06/24");
    EXPECT_EQ(table.cell(1, 2), IndexOver("alpha", {DAY2}));
    EXPECT_EQ(table.cell(2, 3), IndexOver("beta", {DAY3}));
    ASSERT_EQ(form.ReportItems().size(), 2u);
    EXPECT_EQ(form.ReportItems()[1]->text(), "beta");
    testing_support::ExpectCellsWhole(*form.StringGrid);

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
    testing_support::ExpectCellsWhole(*form.StringGrid);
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

// A report item shows its report's name as the main window's lists do: an
// "&" in the name is shown, not taken for the item's access key.
TEST_F(FormQualityTest, AnAmpersandInAReportsNameIsShown)
{
    Write("r&d", "Research", "60");
    TFormQuality form;
    Show(form);
    ASSERT_EQ(form.ReportItems().size(), 3u);
    EXPECT_EQ(form.ReportItems()[2]->text(), "r&&d");
    EXPECT_EQ(form.ReportItems()[2]->iconText(), "r&d");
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

// The program over a generated week with two report definitions, the
// window opened from the Graph menu.
class FormQualityInProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testing_support::OpenSampleWindows(dir.path() / "company", 20210104, 20210110, 1, 8));
        for (const auto &[file, name] : {std::pair{"alpha", "Alpha"}, std::pair{"beta", "Beta"}}) {
            ReportDefinition definition;
            definition.SetText("ReportName", name);
            std::string message;
            ASSERT_TRUE(SaveReportDefinition(definition, ReportFilePath(CompanyDirectory, file), message)) << message;
        }
    }

    void TearDown() override { testing_support::ReleaseSampleWindows(); }

    TFormQuality &Open()
    {
        FormMain->ItemReportClick(); // the File menu's report list, which the Graph menu counts
        FormMain->ItemGraphClick();
        EXPECT_TRUE(FormMain->ItemQualityIndicators->isEnabled());
        FormMain->ItemQualityIndicators->trigger();
        QApplication::processEvents();
        return *static_cast<TFormQuality *>(FormQuality);
    }

    // Prints the window's tab into a PDF file; its text.
    std::string Printed(TFormQuality &window, int tab, const std::string &name)
    {
        window.TabControl->setCurrentIndex(tab);
        const std::string pdf = (dir.path() / (name + ".pdf")).string();
        testing_support::AnswerPrintDialogWithPdf(pdf);
        window.ItemPrint->trigger();
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
        return testing_support::PdfText(pdf).toStdString();
    }

    testing_support::TempDir dir;
};

TEST_F(FormQualityInProgramTest, FromTheGraphMenuToAPrintedGraphAndTable)
{
    TFormQuality &window = Open();
    ASSERT_TRUE(window.isVisible());
    const TextTable &table = window.StringGrid->Table();
    ASSERT_EQ(table.colCount(), 3);
    ASSERT_EQ(table.rowCount(), 8); // a row per day
    ASSERT_NE(table.cell(1, 1), "");

    // The report items lead F1 where "Clear all" does.
    ASSERT_EQ(window.ReportItems().size(), 2u);
    EXPECT_NE(HelpContextOf(window.ItemClearAll), 0);
    for (const QAction *item : window.ReportItems())
        EXPECT_EQ(HelpContextOf(item), HelpContextOf(window.ItemClearAll)) << item->text().toStdString();

    // File > Save as writes the table as a table file.
    window.TabControl->setCurrentIndex(window.Member().tableTab);
    const std::string saved = (dir.path() / "quality.txt").string();
    testing_support::AnswerSaveDialog(GraphsHost()->SaveDialog, saved);
    window.ItemSaveAs->trigger();
    EXPECT_EQ(testing_support::ReadFileBytes(saved), TableFileText("Quality indicators", window.Summary(), table));

    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string graph = Printed(window, 0, "graph");
    EXPECT_NE(graph.find("Quality indicators"), std::string::npos) << graph;
    EXPECT_NE(graph.find("Alpha"), std::string::npos) << graph;
    EXPECT_NE(graph.find("Beta"), std::string::npos) << graph;

    const std::string printed = Printed(window, window.Member().tableTab, "table");
    EXPECT_NE(printed.find("Quality indicators"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Alpha"), std::string::npos) << printed;
    EXPECT_NE(printed.find("2021/01/10"), std::string::npos) << printed;
    EXPECT_NE(printed.find(table.cell(2, 7)), std::string::npos) << printed;
}

// A cell of a day moves the main window to that day; under any other
// grouping a cell leads nowhere.
TEST_F(FormQualityInProgramTest, ADayCellLeadsTheMainWindowToItsDay)
{
    TFormQuality &window = Open();
    const TextTable &table = window.StringGrid->Table();
    ASSERT_EQ(table.rowCount(), 8);
    // The main window lists the route's days.
    FormMain->DirectoryListBox->SetDirectory(CompanyDirectory);
    ASSERT_GT(FormMain->LineRouteListBox->count(), 0);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();
    ASSERT_GT(FormMain->DayDBaseFileListBox->count(), 0);
    for (int row : {3, 6}) {
        window.StringGrid->SetCurrentCell(2, row);
        ASSERT_NE(CurrentBaseFile, nullptr);
        EXPECT_EQ(qdb_date(CurrentBaseFile), DateToInt(DATE_AS_YYYYMMDD, table.cell(0, row), true)) << row;
    }

    // The week's row is labelled by its Monday, another day than the one shown.
    window.SetTrendCluster(TREND_WEEK);
    window.ItemRegraph->trigger();
    QApplication::processEvents();
    ASSERT_EQ(table.rowCount(), 2);
    ASSERT_EQ(table.cell(0, 1), "2021/01/04");
    const std::int32_t shown = qdb_date(CurrentBaseFile);
    ASSERT_NE(shown, 20210104);
    testing_support::MessageRecorder messages;
    window.StringGrid->SetCurrentCell(1, 1);
    EXPECT_EQ(qdb_date(CurrentBaseFile), shown);
    EXPECT_TRUE(messages.boxes().empty());
}

} // namespace
