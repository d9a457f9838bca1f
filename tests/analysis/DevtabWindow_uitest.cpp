// The punctuality-deviations window on the offscreen platform, opened from
// the main window's Graph menu over a generated company: it collects when
// shown, draws, recollects when a View item changes, zooms, copies its graph,
// saves its table as a ".txt" table file and leads from a cell to its trip.
#include "analysis/DevtabWindow.h"

#include "app/DirectoryListBox.h"
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/DayTable.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "basics/TimeText.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "support/MessageRecorder.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::TempDir;

namespace {

// Every window created, the selection on the first line route of a
// generated week: stops 1 to 8, every day selected.
class DevtabWindowTest : public testing_support::SampleWindowsTest {
protected:
    // Opens the window through the Graph menu and lets its first resizes happen.
    TFormDeviations &Open()
    {
        return SampleWindowsTest::Open<TFormDeviations>(FormMain->ItemPunctualityDeviations, FormDeviations);
    }

    // Trips without their arrival at the last stop are asked about; the
    // default answer, Yes, leaves them out.
    MessageRecorder questions;
};

TEST_F(DevtabWindowTest, FromTheGraphMenuToASavedTable)
{
    TFormDeviations &window = Open();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Punctuality deviations");
    const TextTable &table = window.StringGrid->Table();
    const int trips = window.Analysis().Summary().da_TripsUsed;
    ASSERT_GT(trips, 100);
    EXPECT_EQ(table.rowCount(), trips + Devtab::FIXED_ROWS);
    EXPECT_EQ(table.colCount(), 8 + 1); // stops 1 to 8, mixed times
    EXPECT_EQ(table.cell(0, 0), "Date and MLT");
    EXPECT_EQ(table.cell(0, 2), "50% value");
    EXPECT_FALSE(window.ImageGraph->Picture().isNull());

    // The table tab, and the table saved as a text file.
    EXPECT_EQ(std::string(window.Member().saveName), "Punctuality Deviations");
    ExpectSavedTable(window, "deviations");
    EXPECT_TRUE(window.StringGrid->isVisible());
}

// A View item that changes what is collected collects again; the
// distribution tab shows the track bar; zoom and copy act on the graph; a
// header click over a statistics row pops nothing up.
TEST_F(DevtabWindowTest, ViewItemsTabsZoomCopyAndClose)
{
    TFormDeviations &window = Open();
    const int trips = window.Analysis().Summary().da_TripsUsed;
    window.ItemUseArrivalAndDepartureTimes->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.StringGrid->Table().colCount(), 2 * 8 + 1);
    EXPECT_EQ(window.Analysis().Summary().da_TripsUsed, trips);
    EXPECT_EQ(window.Analysis().ColumnsPerStop(), 2);

    window.TabControl->setCurrentIndex(Devtab::TAB_DISTRIBUTION);
    EXPECT_TRUE(window.TrackBarStop->isVisible());
    EXPECT_EQ(window.TrackBarStop->maximum(), 15);
    window.TrackBarStop->setValue(3);
    EXPECT_EQ(window.Analysis().TrackBarPosition(), 3);
    window.TabControl->setCurrentIndex(Devtab::TAB_STATISTICS);
    EXPECT_FALSE(window.TrackBarStop->isVisible());

    // The zoom items take their state from the zoom buttons as the View menu opens.
    window.ItemViewClick();
    ASSERT_TRUE(window.ItemZoomHIn->isEnabled());
    EXPECT_FALSE(window.ItemZoomHOut->isEnabled());
    window.ItemZoomHIn->trigger();
    EXPECT_EQ(window.HorizontalZoom.index, 1);
    window.ItemViewClick();
    EXPECT_TRUE(window.ItemZoomHOut->isEnabled());

    window.ItemCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), window.ImageGraph->Picture().size());

    window.close();
    EXPECT_FALSE(window.isVisible());
}

// A data cell leads to its trip's day and departure, the cell's stop and the
// deviation column of the trip grid; a statistics row leads nowhere.
TEST_F(DevtabWindowTest, ACellLeadsToItsTripAndStop)
{
    TFormDeviations &window = Open();
    const TextTable &table = window.StringGrid->Table();
    const int row = Devtab::FIXED_ROWS + 5;
    ASSERT_LT(row, table.rowCount());
    const std::optional<CellJump> jump = window.CellTarget(3, row);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, table.cell(0, row));
    EXPECT_EQ(jump->timeText, table.cell(0, row).substr(11));
    EXPECT_EQ(jump->stop, 3); // the third of stops 1 to 8
    EXPECT_TRUE(jump->column == Devtab::TRIP_GRID_PDAA || jump->column == Devtab::TRIP_GRID_PDLA);
    EXPECT_EQ(jump->trip, -1);
    EXPECT_FALSE(window.CellTarget(3, 2).has_value()); // the 50 % row
}

// A cell's jump moves the main window to the day of its row, finds the
// trip by its departure at the first stop, and puts the trip grid's cell on
// the column the window names; a day the main window does not list is
// reported, not guessed.
TEST_F(DevtabWindowTest, SelectCellFindsTheDayAndTheTripByItsTime)
{
    TFormDeviations &window = Open();
    const TextTable &table = window.StringGrid->Table();
    const int row = Devtab::FIXED_ROWS + 7;
    ASSERT_LT(row, table.rowCount());
    const std::optional<CellJump> jump = window.CellTarget(2, row);
    ASSERT_TRUE(jump.has_value());
    // The main window lists the route's days.
    FormMain->DirectoryListBox->SetDirectory(CompanyDirectory);
    ASSERT_GT(FormMain->LineRouteListBox->count(), 0);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();
    ASSERT_GT(FormMain->DayDBaseFileListBox->count(), 0);
    SelectCell(jump->dateText, jump->timeText, jump->stop, jump->column, jump->trip);
    ASSERT_NE(CurrentBaseFile, nullptr);
    EXPECT_EQ(qdb_date(CurrentBaseFile), DateToInt(DATE_AS_YYYYMMDD, jump->dateText, true));
    const int trip = FormMain->ScrollBarTripNo->value() - 1;
    EXPECT_EQ(qdb_stop_mlt(CurrentBaseFile, trip, qdb_trip_nml(CurrentBaseFile, trip)),
              TimeToInt(TIME_AS_HHMMSS, jump->timeText, false));
    EXPECT_EQ(FormMain->StringGridTrip->Table().col(), jump->column);

    MessageRecorder recorder;
    SelectCell("2030/01/07", "06:00:00", -1, 8, -1);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Cannot find day.\r\nPlease report this error");
    EXPECT_EQ(qdb_date(CurrentBaseFile), DateToInt(DATE_AS_YYYYMMDD, jump->dateText, true));
}

} // namespace
