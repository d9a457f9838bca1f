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
// generated working week: stops 1 to 8, every day selected.
class RegularityFormsTest : public testing_support::SampleWindowsTest {
protected:
    RegularityFormsTest() : SampleWindowsTest(FROM, TO) {}
};

TEST_F(RegularityFormsTest, AtStopsFromTheMenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormRegularity>(FormMain->ItemIrregularityOfStops, FormRegularity);
    EXPECT_TRUE(FormMain->ItemIrregularity->menuAction()->isEnabled());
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
    EXPECT_EQ(std::string(window.Member().saveName), "Irregularity and Distance");
    ExpectSavedTable(window, "Irregularity and Distance");
    const std::string printed = PrintedTable(window, "table");
    if (!printed.empty()) {
        EXPECT_NE(printed.find("Relative Irregularities Table - Page 1"), std::string::npos) << printed;
    }
}

TEST_F(RegularityFormsTest, OfTripsFromTheMenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormRegDay>(FormMain->IrregularityOfTrips, FormRegDay);
    EXPECT_TRUE(FormMain->ItemIrregularity->menuAction()->isEnabled());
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
    EXPECT_EQ(std::string(window.Member().saveName), "Irregularity of Trips");
    ExpectSavedTable(window, "Irregularity of Trips");
    const std::string printed = PrintedTable(window, "table");
    if (!printed.empty()) {
        EXPECT_NE(printed.find("Relative Irregularities Table - Page 1"), std::string::npos) << printed;
    }
}

} // namespace
