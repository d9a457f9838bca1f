// The two irregularity windows on the offscreen platform, opened from the
// main window's Irregularity submenu over a generated company: they collect
// when shown, draw every tab, collect again when a View choice changes, save
// their table as a ".txt" table file, print it to a PDF file and lead from a
// cell to its trip.
#include "analysis/FormRegDay.h"
#include "analysis/FormRegularity.h"

#include "app/DayTable.h"
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "app/SelectionState.h"
#include "app/Settings.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "support/GridChecks.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

constexpr int FROM = 20210104;
constexpr int TO = 20210108; // a working week, one timetable

std::vector<std::string> Lines(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Drawn(const QImage &image)
{
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// Every window created, the selection on the first line route of a
// generated week: stops 1 to 8, every day selected.
class RegularityFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            testing_support::OpenSampleWindows(dir.path() / "company", FROM, TO, 1, 8));
    }

    void TearDown() override
    {
        DestroyForms();
        ReleaseDayTable();
        ResetSelectionState();
        ResetSettings();
    }

    // Opens a window through the Irregularity submenu and lets its first resizes happen.
    template <typename Form>
    Form &Open(QAction *item, QWidget *form)
    {
        FormMain->ItemGraphClick();
        EXPECT_TRUE(FormMain->ItemIrregularity->menuAction()->isEnabled());
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        Form &window = *static_cast<Form *>(form);
        QApplication::processEvents();
        window.resize(900, 700);
        QApplication::processEvents();
        window.Redraw();
        return window;
    }

    // Saves the window's table as a table file and checks it line by line.
    void ExpectSavedTable(TGraphWindow &window, const std::string &saveName)
    {
        const TextTable &table = window.StringGrid->Table();
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        const std::filesystem::path file = dir.path() / (saveName + ".txt");
        window.TableFileName = file.string();
        ASSERT_TRUE(Save(window.SaveObject(), window.Member().saveName, window.Summary(), window.ImageFileName,
                         window.TableFileName));
        const std::vector<std::string> lines = Lines(file);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + table.rowCount()));
        EXPECT_EQ(lines[1].substr(0, saveName.size() + 1), saveName + "\t");
        for (int row : {0, 1, table.rowCount() - 1}) {
            std::string line = table.cell(0, row);
            for (int column = 1; column < table.colCount(); ++column)
                line += "\t" + table.cell(column, row);
            EXPECT_EQ(lines[static_cast<std::size_t>(2 + row)], line) << "row " << row;
        }
    }

    // Prints the window's table tab into a PDF file; its text, or "" without pdftotext.
    std::string PrintedTable(TGraphWindow &window)
    {
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        const std::string pdf = (dir.path() / "table.pdf").string();
        testing_support::AnswerPrintDialogWithPdf(pdf);
        window.ItemPrintClick();
        EXPECT_TRUE(std::filesystem::exists(pdf));
        return testing_support::PdfText(pdf).toStdString();
    }

    TempDir dir;
};

TEST_F(RegularityFormsTest, AtStopsFromTheMenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormRegularity>(FormMain->ItemIrregularityOfStops, FormRegularity);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Irregularity and distance");
    const TextTable &table = window.StringGrid->Table();
    const int trips = window.Analysis().Summary().da_TripsUsed;
    ASSERT_GT(trips, 100);
    EXPECT_EQ(table.rowCount(), trips + RegTab::FIXED_ROWS);
    EXPECT_EQ(table.colCount(), 8 + 1); // stops 1 to 8, mixed times
    EXPECT_EQ(table.cell(0, 0), "Date and MLT[" + table.cell(1, 0) + "]");
    EXPECT_EQ(table.cell(0, 1), "50% value");
    EXPECT_EQ(window.LabelInfo->text().toStdString(), "Data about " + std::to_string(trips) + " trips collected.");
    for (int tab = 0; tab < 3; ++tab) {
        window.TabControl->setCurrentIndex(tab);
        EXPECT_TRUE(Drawn(window.ImageGraph->Picture())) << "tab " << tab;
        EXPECT_EQ(window.TrackBarStop->isVisible(), tab == RegTab::TAB_DISTRIBUTION);
    }

    // Two columns per stop keep the track bar on its stop.
    window.TabControl->setCurrentIndex(RegTab::TAB_DISTRIBUTION);
    window.TrackBarStop->setValue(2);
    window.ItemUseArrivalAndDepartureTimes->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(window.ItemUseArrivalAndDepartureTimes->isChecked());
    EXPECT_EQ(table.colCount(), 2 * 8 + 1);
    EXPECT_EQ(window.TrackBarStop->maximum(), 15);
    EXPECT_EQ(window.TrackBarStop->value(), 5);
    EXPECT_EQ(window.Analysis().Summary().da_TripsUsed, trips);

    // A data cell leads to its trip and stop.
    const int row = RegTab::FIXED_ROWS + 3;
    const std::optional<CellJump> jump = window.CellTarget(3, row);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, row));
    EXPECT_EQ(jump->timeText, table.cell(0, row).substr(11));
    EXPECT_EQ(jump->stop, 2);
    EXPECT_EQ(jump->column, RegTab::TRIP_GRID_MAA);
    EXPECT_FALSE(window.CellTarget(3, RegTab::ROW_50).has_value());

    testing_support::ExpectCellsWhole(*window.StringGrid);
    ExpectSavedTable(window, "Irregularity and Distance");
    const std::string printed = PrintedTable(window);
    if (!printed.empty()) {
        EXPECT_NE(printed.find("Relative Irregularities Table - Page 1"), std::string::npos) << printed;
    }
}

TEST_F(RegularityFormsTest, OfTripsFromTheMenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormRegDay>(FormMain->IrregularityOfTrips, FormRegDay);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Regularity / Irregularity and time of day");
    const TextTable &table = window.StringGrid->Table();
    const int trips = window.Analysis().Summary().da_TripsUsed;
    ASSERT_GT(trips, 100);
    EXPECT_GE(window.Analysis().DateRows(), 4); // one row per date
    EXPECT_EQ(table.rowCount(), window.Analysis().DateRows() + RegDayTab::FIXED_ROWS);
    EXPECT_EQ(table.cell(0, 0), "Date \\ trip");
    EXPECT_EQ(table.cell(0, 1), "50% value");
    EXPECT_EQ(static_cast<std::size_t>(table.colCount()), window.Analysis().Columns().size() + 1);
    EXPECT_FALSE(window.ItemIncludeDetectors->isVisible());
    for (int tab = 0; tab < 3; ++tab) {
        window.TabControl->setCurrentIndex(tab);
        EXPECT_TRUE(Drawn(window.ImageGraph->Picture())) << "tab " << tab;
    }

    window.ItemExpectedWaitingTime->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.Analysis().type, RegDayTab::RegularityType::ExpectedWaitingTime);
    EXPECT_EQ(window.TabControl->tabText(1).toStdString(), "Expected waiting time (mean)");
    EXPECT_EQ(window.TabControl->tabText(2).toStdString(), "Individual expected waiting times");
    EXPECT_EQ(window.Analysis().Summary().da_TripsUsed, trips);

    const std::optional<CellJump> jump = window.CellTarget(2, RegDayTab::FIXED_ROWS);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, RegDayTab::FIXED_ROWS));
    EXPECT_EQ(jump->timeText, table.cell(2, 0));
    EXPECT_FALSE(window.CellTarget(2, RegDayTab::ROW_50).has_value());

    testing_support::ExpectCellsWhole(*window.StringGrid);
    ExpectSavedTable(window, "Irregularity of Trips");
    const std::string printed = PrintedTable(window);
    if (!printed.empty()) {
        EXPECT_NE(printed.find("Relative Irregularities Table - Page 1"), std::string::npos) << printed;
    }
}

} // namespace
