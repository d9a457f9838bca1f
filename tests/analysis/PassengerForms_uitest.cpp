// The two passenger-count windows on the offscreen platform, opened from the
// Passenger counts submenu of the main window's Graph menu over a generated
// company: each collects when shown, draws, saves its table as a ".txt" table
// file and prints it to a PDF file; balancing collects anew, the other View
// items only draw anew; a cell leads to its day, trip and stop.
#include "analysis/FormPassDay.h"
#include "analysis/FormPassengers.h"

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
#include <QTabBar>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::TempDir;

namespace {

// Every window created, the selection on the first line route of a
// generated week: stops 1 to 8, every day selected.
class PassengerFormsTest : public testing_support::SampleWindowsTest {};

TEST_F(PassengerFormsTest, CountsAtStopsFromTheSubmenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormPassengers>(FormMain->ItemPassengerCountsAtStops, FormPassengers);
    EXPECT_TRUE(FormMain->ItemPassengerCounts->menuAction()->isEnabled());
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Passenger counts and distance");
    const TextTable &table = window.StringGrid->Table();
    const int trips = window.Analysis().Summary().da_TripsUsed;
    ASSERT_GT(trips, 20);
    EXPECT_EQ(table.rowCount(), trips + PASSENGER_FIXED_ROWS);
    EXPECT_EQ(table.colCount(), (8 - 1 + 2) * 3 + 1);
    EXPECT_EQ(table.cell(0, 1), "Date and MLT[->]");
    EXPECT_EQ(table.cell(0, 2), "50% value");
    EXPECT_EQ(table.cell(table.colCount() - 2, 0), "Total");
    EXPECT_EQ(window.LabelInfo->text().toStdString(), "Data about " + std::to_string(trips) + " trips collected.");
    EXPECT_FALSE(window.ImageGraph->Picture().isNull());
    EXPECT_EQ(window.Analysis().CountsName(), "unbalanced passenger counts");

    // Balancing collects anew: the same trips, other counts somewhere.
    window.ItemBalanceCounts->trigger();
    EXPECT_EQ(window.Analysis().CountsName(), "balanced passenger counts");
    EXPECT_TRUE(window.Analysis().Balanced());
    // The other items only draw anew.
    const QImage before = window.ImageGraph->Picture();
    window.ItemShowBoardingAndAlighting->trigger();
    EXPECT_NE(window.ImageGraph->Picture(), before);
    EXPECT_TRUE(window.Analysis().Balanced());

    // A cell leads to its trip's day and departure, its stop and count.
    const int alightings = window.Analysis().ColumnOf(PassengerColumnKind::Alightings, 3);
    const std::optional<CellJump> jump = window.CellTarget(alightings, PASSENGER_FIXED_ROWS);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, PASSENGER_FIXED_ROWS));
    EXPECT_EQ(jump->stop, 3);
    EXPECT_EQ(jump->column, 12); // NPAA
    EXPECT_EQ(window.CellTarget(alightings + 1, PASSENGER_FIXED_ROWS)->column, 11); // NPBA

    testing_support::ExpectCellsWhole(*window.StringGrid, 1);
    ExpectSavedTable(window, "counts-at-stops");
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string printed = PrintedTable(window, "counts-at-stops");
    EXPECT_NE(printed.find("Passenger Counts and Distance"), std::string::npos) << printed;
    EXPECT_NE(printed.find("NPAA"), std::string::npos) << printed;
}

TEST_F(PassengerFormsTest, TripQuantitiesFromTheSubmenuToASavedAndPrintedTable)
{
    // The weekend runs other trips than the Monday the table is laid out on:
    // asked once per run, and Yes leaves them out.
    MessageRecorder recorder;
    auto &window = Open<TFormPassDay>(FormMain->ItemPassengercountsOfTrips, FormPassDay);
    EXPECT_TRUE(FormMain->ItemPassengerCounts->menuAction()->isEnabled());
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Passenger counts and time of day");
    const TextTable &table = window.StringGrid->Table();
    const PassDayAnalysis &analysis = window.Analysis();
    ASSERT_GT(analysis.Summary().da_TripsUsed, 20);
    EXPECT_EQ(table.colCount(), (analysis.TripGroups() + 1) * PASSDAY_GROUP + 1);
    EXPECT_EQ(table.rowCount(), PASSDAY_FIXED_ROWS + analysis.DayRows());
    EXPECT_EQ(table.cell(0, 2), "Date \\ Mean");
    EXPECT_EQ(table.cell(analysis.DayGroupColumn(), 0), "Mean");
    EXPECT_EQ(table.cell(2, 1), "passkm");
    EXPECT_TRUE(window.ItemBalanceCounts->isChecked());
    EXPECT_TRUE(window.ItemUnlinkedTrips->isChecked());
    EXPECT_EQ(window.Quantity(), TripQuantity::UnlinkedTrips);

    // The quantity items only draw anew, one at a time.
    const std::string statistics = testing_support::TableRow(table, PASSDAY_STATISTICS_ROW);
    const QImage unlinked = window.ImageGraph->Picture();
    window.ItemMaximumLoad->trigger();
    EXPECT_FALSE(window.ItemUnlinkedTrips->isChecked());
    EXPECT_EQ(window.Quantity(), TripQuantity::MaximumLoad);
    EXPECT_NE(window.ImageGraph->Picture(), unlinked);
    EXPECT_EQ(testing_support::TableRow(table, PASSDAY_STATISTICS_ROW), statistics);
    window.ItemAverageOccupancy->trigger();
    EXPECT_EQ(window.Quantity(), TripQuantity::AverageOccupancy);

    // With miles the passenger-distance item names them.
    DistanceUnitName = "mile";
    window.ItemView->aboutToShow();
    EXPECT_EQ(window.ItemShowPassengerKm->text().toStdString(), "Show passenger &miles");
    DistanceUnitName = "km";
    window.ItemView->aboutToShow();
    EXPECT_EQ(window.ItemShowPassengerKm->text().toStdString(), "Show passenger &km");

    // Unbalanced counts collect anew.
    window.ItemBalanceCounts->trigger();
    EXPECT_FALSE(window.Analysis().Balanced());
    ASSERT_EQ(recorder.boxes().size(), 2u);
    for (const auto &box : recorder.boxes())
        EXPECT_EQ(box.text.substr(0, 29), "Time table differs for trip  ");

    // A largest count leads to its stop; its day and the trip's departure.
    const int row = PASSDAY_FIXED_ROWS;
    int column = -1;
    for (int c = 1 + PASSDAY_MAX_LOAD; c < analysis.DayGroupColumn() && column < 0; c += PASSDAY_GROUP)
        if (!table.cell(c, row).empty())
            column = c;
    ASSERT_GT(column, 0);
    const std::optional<CellJump> jump = window.CellTarget(column, row);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, row));
    EXPECT_EQ(jump->timeText, "");
    EXPECT_EQ(jump->trip, analysis.FirstTrip() + (column - PASSDAY_FIXED_COLS) / PASSDAY_GROUP);
    EXPECT_EQ(jump->stop, std::stoi(table.cell(column + 1, row)) - 1);
    EXPECT_EQ(jump->column, 11);

    testing_support::ExpectCellsWhole(*window.StringGrid, 1);
    ExpectSavedTable(window, "trip-quantities");
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string printed = PrintedTable(window, "trip-quantities");
    EXPECT_NE(printed.find("Trip Quantities"), std::string::npos) << printed;
    EXPECT_NE(printed.find("max(NPB)"), std::string::npos) << printed;
}

// Stops 3 to 7, which the short turns cover: they leave their first stop at
// times with seconds.
class PassengerShortTurnsTest : public testing_support::SampleWindowsTest {
protected:
    PassengerShortTurnsTest() : SampleWindowsTest(20210104, 20210110, 3, 7) {}
};

// A click in the table of trip quantities moves the main window to the
// row's day and to the trip of the cell's group, the trip of that number
// leaving its first stop at the group's heading, with or without seconds;
// a largest count leads to the stop where it was counted, also once the
// days are sorted by a column. An estimate (the trip was not counted that
// day) leads to the day, never to a box.

TEST_F(PassengerShortTurnsTest, AClickInTheTableOfTripQuantitiesLeadsToTheCellsTrip)
{
    MessageRecorder recorder; // the weekend's other departures: asked once
    auto &window = Open<TFormPassDay>(FormMain->ItemPassengercountsOfTrips, FormPassDay);
    const PassDayAnalysis &analysis = window.Analysis();
    const TextTable &table = window.StringGrid->Table();
    ASSERT_GT(analysis.TripGroups(), 20);
    ASSERT_NO_FATAL_FAILURE(testing_support::ListFirstRouteDays());
    window.TabControl->setCurrentIndex(window.Member().tableTab);
    QApplication::processEvents();
    ASSERT_TRUE(window.StringGrid->isVisible());
    recorder.clear();

    int counted = 0, withSeconds = 0, estimates = 0;
    const auto click = [&](int col, int row) {
        const int group = (col - PASSDAY_FIXED_COLS) / PASSDAY_GROUP;
        const int k = (col - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
        const std::string heading = table.cell(col - k, 0);
        const std::string text = table.cell(col, row);
        SCOPED_TRACE(table.cell(0, row) + " " + heading + " column " + std::to_string(col) + ": " + text);
        const int departure = TimeToInt(TIME_AS_HHMMSS, heading, false);
        ASSERT_GE(departure, 0);
        testing_support::ClickCell(*window.StringGrid, col, row);
        EXPECT_TRUE(recorder.boxes().empty()) << recorder.boxes().front().text;
        ASSERT_NE(CurrentBaseFile, nullptr);
        EXPECT_EQ(IntToDate(DATE_AS_YYYYMMDD, qdb_date(CurrentBaseFile)), table.cell(0, row));
        if (text.empty() || text[0] == '[') {
            ++estimates;
            return;
        }
        const int trip = testing_support::TripOnShow();
        EXPECT_EQ(trip, analysis.FirstTrip() + group);
        EXPECT_EQ(qdb_stop_mlt(CurrentBaseFile, trip, qdb_trip_nml(CurrentBaseFile, trip)), departure);
        EXPECT_EQ(FormMain->StringGridTrip->Table().col(), 11); // NPBA
        if (k == PASSDAY_MAX_LOAD) {
            const TextTable &tripGrid = FormMain->StringGridTrip->Table();
            EXPECT_EQ(tripGrid.row(), tripGrid.fixedRows() + std::stoi(table.cell(col + 1, row)) - 1);
        }
        ++counted;
        withSeconds += departure % 60 != 0 ? 1 : 0;
    };
    const auto clickAll = [&] {
        for (int row = PASSDAY_FIXED_ROWS; row < table.rowCount(); ++row)
            for (int group = row % 3; group < analysis.TripGroups(); group += 3)
                ASSERT_NO_FATAL_FAILURE(click(analysis.GroupColumn(analysis.FirstTrip() + group) +
                                                  (group % 2 == 0 ? PASSDAY_UNLINKED : PASSDAY_MAX_LOAD),
                                              row));
    };
    ASSERT_NO_FATAL_FAILURE(clickAll());
    // The same once the days are sorted by a column: each cell still leads
    // to its own day's trip and stop.
    const std::string firstDay = table.cell(0, PASSDAY_FIXED_ROWS);
    for (int k = 0; k < PASSDAY_GROUP && table.cell(0, PASSDAY_FIXED_ROWS) == firstDay; ++k) {
        window.PopupColumn = analysis.DayGroupColumn() + k;
        window.ItemSortByValuesInThisColumnClick();
    }
    ASSERT_NE(table.cell(0, PASSDAY_FIXED_ROWS), firstDay);
    ASSERT_NO_FATAL_FAILURE(clickAll());
    EXPECT_GT(counted, 0);
    EXPECT_GT(withSeconds, 0);
    EXPECT_GT(estimates, 0);
}

} // namespace
