// The available-data window on the offscreen platform, opened from the main
// window's Graph menu over a generated company: it collects when shown,
// draws both graphs, keeps one of its two percentage lines shown (and draws
// only the lines its View items mark), saves its
// table as a ".txt" table file and prints it to a PDF file; a cell leads to
// its day and trip.
#include "analysis/FormAvailable.h"

#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/DayTable.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "graphs/Graphs.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/StringGrid.h"
#include "support/GridChecks.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Every window created, the selection on the first line route of a
// generated week: stops 1 to 8, every day selected.
class AvailableFormTest : public testing_support::SampleWindowsTest {};

TEST_F(AvailableFormTest, FromTheGraphMenuToASavedAndPrintedTable)
{
    auto &window = Open<TFormAvailable>(FormMain->ItemAvailableData, FormAvailable);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle().toStdString(), "Available Data");
    const TextTable &table = window.StringGrid->Table();
    const AvailableAnalysis &analysis = window.Analysis();
    EXPECT_EQ(table.cell(0, 0), "Date \\ trip");
    ASSERT_EQ(table.rowCount(), AVAILABLE_FIXED_ROWS + 7); // the week
    EXPECT_EQ(table.cell(0, 1), "2021/01/04");
    EXPECT_EQ(table.colCount(), AVAILABLE_FIXED_COLS + analysis.LastTrip() - analysis.FirstTrip() + 1);
    EXPECT_GT(window.Summary()->da_TripsUsed, 20);
    EXPECT_EQ(window.Summary()->da_PercentageCounting, -1);
    EXPECT_FALSE(window.ImageGraph->Picture().isNull());

    // Tab 0: both line items disabled; tab 1: each one while the other is shown.
    EXPECT_FALSE(window.ItemGraphTimesAvailability->isEnabled());
    EXPECT_FALSE(window.ItemGraphPassengersAvailability->isEnabled());
    const QImage cells = window.ImageGraph->Picture();
    window.TabControl->setCurrentIndex(1);
    window.Redraw();
    const QImage lines = window.ImageGraph->Picture();
    EXPECT_NE(lines, cells);
    EXPECT_TRUE(window.ItemGraphTimesAvailability->isEnabled());
    EXPECT_TRUE(window.ItemGraphPassengersAvailability->isEnabled());
    window.ItemGraphTimesAvailability->trigger();
    EXPECT_FALSE(window.ItemGraphTimesAvailability->isChecked());
    EXPECT_NE(window.ImageGraph->Picture(), lines);
    EXPECT_FALSE(window.ItemGraphPassengersAvailability->isEnabled()); // the last line shown stays
    EXPECT_TRUE(window.ItemGraphTimesAvailability->isEnabled());
    // The window draws the tab shown with the lines its items mark: the
    // passenger counts' green line alone.
    const auto thickLines = [&window](Colour colour) {
        RecordingCanvas canvas(800, 600);
        window.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600);
        std::size_t strokes = 0;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
            strokes += r.pen.colour == colour && r.pen.width > 1;
        return strokes;
    };
    EXPECT_EQ(thickLines(AVAILABLE_TIMES_LINE), 0u);
    EXPECT_EQ(thickLines(AVAILABLE_PASSENGERS_LINE), 2u * 7 - 1) << "a level a day and the strokes between";
    window.ItemGraphTimesAvailability->trigger();
    EXPECT_TRUE(window.ItemGraphPassengersAvailability->isEnabled());
    EXPECT_EQ(thickLines(AVAILABLE_TIMES_LINE), 2u * 7 - 1);

    // A cell leads to its day and trip.
    const std::optional<CellJump> jump = window.CellTarget(AVAILABLE_FIXED_COLS + 2, 1);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->dateText, "2021/01/04");
    EXPECT_EQ(jump->trip, analysis.FirstTrip() + 2);
    EXPECT_FALSE(window.CellTarget(0, 1).has_value());

    testing_support::ExpectCellsWhole(*window.StringGrid, 1);
    ExpectSavedTable(window, "available");
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string printed = PrintedTable(window, "available");
    EXPECT_NE(printed.find("Available Data"), std::string::npos) << printed;
    EXPECT_NE(printed.find("2021/01/04"), std::string::npos) << printed;
}

} // namespace
