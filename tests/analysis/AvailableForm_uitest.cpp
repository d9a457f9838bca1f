// The available-data window on the offscreen platform, opened from the main
// window's Graph menu over a generated company: it collects when shown,
// draws both graphs, keeps one of its two percentage lines shown, saves its
// table as a ".txt" table file and prints it to a PDF file; a cell leads to
// its day and trip.
#include "analysis/FormAvailable.h"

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
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

constexpr int FROM = 20210104;
constexpr int TO = 20210110;

std::vector<std::string> Lines(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Row(const TextTable &table, int row)
{
    std::string line = table.cell(0, row);
    for (int column = 1; column < table.colCount(); ++column)
        line += "\t" + table.cell(column, row);
    return line;
}

// Every window created, the selection on the first line route of a
// generated week: stops 1 to 8, every day selected.
class AvailableFormTest : public ::testing::Test {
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

    // Opens a window through the Graph menu and lets its first
    // resizes happen.
    TGraphWindow &Open(QAction *item, QWidget *form)
    {
        FormMain->ItemGraphClick();
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        TGraphWindow &window = *static_cast<TGraphWindow *>(form);
        QApplication::processEvents();
        window.resize(900, 700);
        QApplication::processEvents();
        window.Redraw();
        return window;
    }

    // The table tab saved as a table file: the summary's two lines, then
    // every row of the table.
    void ExpectSavedTable(TGraphWindow &window, const std::string &name)
    {
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        EXPECT_FALSE(window.ItemCopy->isEnabled());
        const TextTable &table = window.StringGrid->Table();
        const std::filesystem::path file = dir.path() / (name + ".txt");
        window.TableFileName = file.string();
        ASSERT_TRUE(Save(window.SaveObject(), window.Member().saveName, window.Summary(), window.ImageFileName,
                         window.TableFileName));
        const std::vector<std::string> lines = Lines(file);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + table.rowCount()));
        EXPECT_EQ(lines[1].substr(0, std::string(window.Member().saveName).size() + 1),
                  std::string(window.Member().saveName) + "\t");
        EXPECT_EQ(lines[2], Row(table, 0));
        EXPECT_EQ(lines.back(), Row(table, table.rowCount() - 1));
    }

    // The table printed to a PDF file, read back as text.
    std::string PrintedTable(TGraphWindow &window, const std::string &name)
    {
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        const std::string pdf = (dir.path() / (name + ".pdf")).string();
        testing_support::AnswerPrintDialogWithPdf(pdf);
        window.ItemPrintClick();
        EXPECT_TRUE(std::filesystem::exists(pdf));
        return testing_support::PdfText(pdf).toStdString();
    }

    TempDir dir;
};

TEST_F(AvailableFormTest, FromTheGraphMenuToASavedAndPrintedTable)
{
    auto &window = static_cast<TFormAvailable &>(Open(FormMain->ItemAvailableData, FormAvailable));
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
    window.ItemGraphTimesAvailability->trigger();
    EXPECT_TRUE(window.ItemGraphPassengersAvailability->isEnabled());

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
