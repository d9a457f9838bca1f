// The two irregularity windows on the offscreen platform, opened from the
// main window's Irregularity submenu over a generated company: they collect
// when shown, draw every tab, collect again when a View choice changes, save
// their table as a ".txt" table file, print it to a PDF file and lead from a
// cell to its trip.
#include "analysis/FormRegDay.h"
#include "analysis/FormRegularity.h"

#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/DayTable.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "basics/TimeText.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "support/CellClicks.h"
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

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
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

    // The trip by its number on the row's day (see the click test below).
    const std::optional<CellJump> jump = window.CellTarget(2, RegDayTab::FIXED_ROWS);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, RegDayTab::FIXED_ROWS));
    EXPECT_EQ(jump->timeText, "");
    EXPECT_EQ(jump->stop, 0);
    EXPECT_EQ(jump->column, TRIP_GRID_MLA);
    EXPECT_FALSE(window.CellTarget(2, RegDayTab::ROW_50).has_value());

    testing_support::ExpectCellsWhole(*window.StringGrid);
    EXPECT_EQ(std::string(window.Member().saveName), "Irregularity of Trips");
    ExpectSavedTable(window, "Irregularity of Trips");
    const std::string printed = PrintedTable(window, "table");
    if (!printed.empty()) {
        EXPECT_NE(printed.find("Relative Irregularities Table - Page 1"), std::string::npos) << printed;
    }
}

// A whole week: the weekend runs other trips than the Monday whose
// timetable makes the columns, so its rows have cells no trip belongs to.
class RegularityWeekTest : public testing_support::SampleWindowsTest {};

// A click in the table of trips moves the main window to the row's day and
// to the cell's own trip: the one whose departure at the section's first
// stop (stop 1 here, after the first stop of most trips) the column heading
// gives, seconds and all, also once the dates are sorted by a column. A
// cell without a value whose day ran no such trip leads to its day; no
// click ever asks the planner to report an error.
TEST_F(RegularityWeekTest, AClickInTheTableOfTripsLeadsToTheCellsTrip)
{
    MessageRecorder recorder; // the weekend's other timetable: asked once, Yes
    auto &window = Open<TFormRegDay>(FormMain->IrregularityOfTrips, FormRegDay);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text.substr(0, 25), "Time table differs betwee");
    recorder.clear();
    const TextTable &table = window.StringGrid->Table();
    const int from = FirstStopIndex, until = LastStopIndex;
    ASSERT_EQ(from, 1);
    ASSERT_NO_FATAL_FAILURE(testing_support::ListFirstRouteDays());
    window.TabControl->setCurrentIndex(RegDayTab::TAB_TABLE);
    QApplication::processEvents();
    ASSERT_TRUE(window.StringGrid->isVisible());

    int afterFirstStop = 0, withSeconds = 0, withoutTrip = 0;
    const auto click = [&](int col, int row) {
        SCOPED_TRACE(table.cell(0, row) + " " + table.cell(col, 0));
        const int departure = TimeToInt(TIME_AS_HHMMSS, table.cell(col, 0), false);
        ASSERT_GE(departure, 0);
        testing_support::ClickCell(*window.StringGrid, col, row);
        EXPECT_TRUE(recorder.boxes().empty()) << recorder.boxes().front().text;
        ASSERT_NE(CurrentBaseFile, nullptr);
        EXPECT_EQ(IntToDate(DATE_AS_YYYYMMDD, qdb_date(CurrentBaseFile)), table.cell(0, row));
        // The day's trips that leave the section's first stop at the heading.
        std::vector<int> leaving;
        for (int t = 0; t < qdb_nth(CurrentBaseFile); ++t)
            if (qdb_trip_nml(CurrentBaseFile, t) <= from && qdb_trip_nmh(CurrentBaseFile, t) >= until &&
                qdb_stop_mlt(CurrentBaseFile, t, from) == departure)
                leaving.push_back(t);
        if (table.cell(col, row).empty() && leaving.empty()) {
            ++withoutTrip;
            return;
        }
        if (table.cell(col, row).empty())
            return; // a trip ran, but gave no value: where it leads is left open here
        const int trip = testing_support::TripOnShow();
        ASSERT_NE(std::find(leaving.begin(), leaving.end(), trip), leaving.end()) << "trip " << trip;
        EXPECT_EQ(FormMain->StringGridTrip->Table().col(), TRIP_GRID_MLA);
        afterFirstStop += qdb_trip_nml(CurrentBaseFile, trip) < from ? 1 : 0;
        withSeconds += departure % 60 != 0 ? 1 : 0;
    };
    // A spread of cells over every date row, and every empty cell; then the
    // same once the dates are sorted by a column.
    const auto clickAll = [&] {
        for (int row = RegDayTab::FIXED_ROWS; row < table.rowCount(); ++row)
            for (int col = RegDayTab::FIXED_COLS; col < table.colCount(); ++col)
                if (table.cell(col, row).empty() || (col + 3 * row) % 11 == 0) {
                    ASSERT_NO_FATAL_FAILURE(click(col, row));
                }
    };
    ASSERT_NO_FATAL_FAILURE(clickAll());
    const std::string firstDate = table.cell(0, RegDayTab::FIXED_ROWS);
    window.PopupColumn = RegDayTab::FIXED_COLS + 5;
    window.ItemSortByValuesInThisColumnClick();
    ASSERT_NE(table.cell(0, RegDayTab::FIXED_ROWS), firstDate);
    ASSERT_NO_FATAL_FAILURE(clickAll());
    EXPECT_GT(afterFirstStop, 0);
    EXPECT_GT(withSeconds, 0);
    EXPECT_GT(withoutTrip, 0);
}

} // namespace
