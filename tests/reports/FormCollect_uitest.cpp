// The data collection window on the offscreen platform over a generated
// week: opened from the main window's Collect items (the range items set the
// stop range), it takes the default field set, collects, re-collects for its
// View and Layout items, saves its table through the shared save dialog as a
// tab-separated file read back here, and a cell leads to its day and trip.
// Field sets are loaded from the Collect menu's submenu; a failed load keeps
// the field set there was.
#include "reports/FormCollect.h"

#include "basics/DayTable.h"
#include "app/DirectoryListBox.h"
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "basics/TimeText.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "reports/FieldSet.h"
#include "support/GridChecks.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SaveDialogAnswer.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::TempDir;

namespace {

constexpr int FROM = 20210104;
constexpr int TO = 20210106;

std::vector<std::vector<std::string>> Rows(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        if (!line.empty() && line.back() == '\t')
            cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

class FormCollectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            testing_support::OpenSampleWindows(dir.path() / "company", FROM, TO, 1, 4));
    }

    void TearDown() override { testing_support::ReleaseSampleWindows(); }

    TFormCollect &Window() { return *static_cast<TFormCollect *>(FormCollect); }

    // Opens the window through a range item of the Collect menu.
    void Open(QAction *item)
    {
        FormMain->ItemCollectClick();
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QApplication::processEvents();
    }

    // The "Stop" column (the default set's fourth field) of the first n rows
    // of one row per stop.
    std::vector<std::string> Stops(int n) const
    {
        const TextTable &table = static_cast<TFormCollect *>(FormCollect)->StringGridData->Table();
        std::vector<std::string> stops;
        for (int row = 1; row <= n && row < table.rowCount(); ++row)
            stops.push_back(table.cell(4, row));
        return stops;
    }

    TempDir dir;
};

TEST_F(FormCollectTest, RangeItemsCollectTheDefaultFieldsIntoASavedTable)
{
    ASSERT_NE(dynamic_cast<TFormCollect *>(FormCollect), nullptr);
    MessageRecorder messages;
    messages.Script({ANSWER_OK});
    Open(FormMain->ItemFullRange);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Success");
    EXPECT_EQ(messages.boxes()[0].text, "Field set \"\" loaded");
    TFormCollect &window = Window();
    EXPECT_EQ(window.windowTitle(), "Collect");
    const TextTable &table = window.StringGridData->Table();
    ASSERT_EQ(table.colCount(), 23);
    const int trips = window.Collection().Summary().da_TripsUsed;
    ASSERT_GT(trips, 0);
    ASSERT_EQ(table.rowCount(), 1 + 4 * trips);
    EXPECT_EQ(window.LabelInfo->text().toStdString(), "Data about " + std::to_string(trips) + " trips collected.");
    EXPECT_EQ(Stops(4), (std::vector<std::string>{"2", "3", "4", "5"}));

    // The range items leave out the range's first or last stop.
    Open(FormMain->ItemExcludeFirst);
    EXPECT_EQ(table.rowCount(), 1 + 3 * trips);
    EXPECT_EQ(Stops(3), (std::vector<std::string>{"3", "4", "5"}));
    Open(FormMain->ItemExcludeLast);
    EXPECT_EQ(Stops(3), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(messages.boxes().size(), 1u) << "the default set is taken once";

    // A layout item collects anew in its layout: one column per trip.
    window.ItemOneColumnPerTrip->trigger();
    EXPECT_TRUE(window.ItemOneColumnPerTrip->isChecked());
    EXPECT_EQ(table.colCount(), 1 + trips);
    EXPECT_EQ(table.rowCount(), 1 + 3 * 22);
    EXPECT_EQ(table.cell(0, 1), "Date MLT0");
    EXPECT_EQ(table.cell(1, 0), "1");

    // Saved through the shared save dialog and read back.
    const std::filesystem::path file = dir.path() / "collect.txt";
    testing_support::AnswerSaveDialog(GraphsHost()->SaveDialog, file.string());
    window.ItemSaveAsClick();
    ASSERT_EQ(window.TableFileName, file.string());
    const std::vector<std::vector<std::string>> rows = Rows(file);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 + table.rowCount()));
    EXPECT_EQ(rows[1].at(0), "Collect");
    for (int row = 0; row < table.rowCount(); ++row) {
        const std::vector<std::string> &saved = rows[static_cast<std::size_t>(2 + row)];
        ASSERT_EQ(saved.size(), static_cast<std::size_t>(table.colCount())) << "row " << row;
        for (int col = 0; col < table.colCount(); ++col)
            EXPECT_EQ(saved[static_cast<std::size_t>(col)], table.cell(col, row));
    }

    // Save writes to the remembered file again without asking.
    window.ItemOneRowPerTrip->trigger();
    window.ItemSaveClick();
    EXPECT_EQ(Rows(file).size(), static_cast<std::size_t>(2 + table.rowCount()));
    EXPECT_EQ(messages.boxes().size(), 1u);
}

TEST_F(FormCollectTest, EveryCellIsShownWholeInEachLayout)
{
    // Every field: names, comments and coordinates beside the numbers.
    std::vector<std::string> every;
    for (const CollectField &field : CollectFields)
        every.emplace_back(field.name);
    const std::filesystem::path file = FieldSetFilePath(CompanyDirectory, "every");
    std::string message;
    ASSERT_TRUE(WriteFieldSet(file, every, message)) << message;
    MessageRecorder messages;
    messages.Script({ANSWER_OK});
    ASSERT_TRUE(Window().LoadFieldSet(file.string()));
    Open(FormMain->ItemFullRange);
    TFormCollect &window = Window();
    ASSERT_EQ(window.StringGridData->Table().colCount(), 1 + static_cast<int>(every.size()));
    for (QAction *layout : {window.ItemOneRowPerStop, window.ItemOneRowPerTrip, window.ItemOneColumnPerStop,
                            window.ItemOneColumnPerTrip}) {
        SCOPED_TRACE(layout->text().toStdString());
        layout->trigger();
        TStringGrid &grid = *window.StringGridData;
        ASSERT_GT(grid.Table().rowCount(), 4);
        testing_support::ExpectCellsWhole(grid);

        // Scrolled to the far corner, the headings and labels stay in view.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QApplication::processEvents();
        const QSize frozen = grid.FrozenSize();
        int col = -1, row = -1;
        ASSERT_TRUE(grid.MouseToCell(QPoint(frozen.width() + 5, 2), col, row));
        EXPECT_EQ(row, 0);
        EXPECT_GE(col, 1);
        EXPECT_NE(grid.Table().cell(col, 0), "");
        ASSERT_TRUE(grid.MouseToCell(QPoint(5, frozen.height() + 2), col, row));
        EXPECT_EQ(col, 0);
        EXPECT_GE(row, 1);
        EXPECT_NE(grid.Table().cell(0, row), "");
    }
}

// Printed over pages through the shared print dialog to a PDF file, and read
// back: the page line, and the first data row with every cell whole and in
// its place.
TEST_F(FormCollectTest, PrintsItsTableToAPdfFile)
{
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    MessageRecorder messages;
    messages.Script({ANSWER_OK});
    Open(FormMain->ItemFullRange);
    TFormCollect &window = Window();
    const TextTable &table = window.StringGridData->Table();
    ASSERT_GT(table.rowCount(), 1);
    const std::string pdf = (dir.path() / "collect.pdf").string();
    testing_support::AnswerPrintDialogWithPdf(pdf);
    window.ItemPrint->trigger();
    const std::string text = testing_support::PdfText(pdf).toStdString();
    EXPECT_NE(text.find("Collect Table - Page 1 (c1 r1)"), std::string::npos) << text;
    // The first data row's words, as far as the first page holds its columns.
    std::vector<std::string> row;
    for (int col = 0; col < table.colCount(); ++col) {
        std::stringstream words(table.cell(col, 1));
        for (std::string word; words >> word;)
            row.push_back(word);
    }
    std::stringstream lines(text);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line) && printed.empty();) {
        std::stringstream words(line);
        std::vector<std::string> found;
        for (std::string word; words >> word;)
            found.push_back(word);
        if (found.size() > 2 && found[0] == row[0] && found[1] == row[1])
            printed = found;
    }
    ASSERT_GE(printed.size(), 4u) << text;
    ASSERT_LE(printed.size(), row.size());
    EXPECT_EQ(printed, std::vector<std::string>(row.begin(), row.begin() + static_cast<long>(printed.size())));
}

TEST_F(FormCollectTest, ReliabilityItemsCollectAnewWithTheirTrips)
{
    MessageRecorder messages;
    messages.Script({ANSWER_OK});
    Open(FormMain->ItemFullRange);
    TFormCollect &window = Window();
    const int all = window.Collection().Summary().da_TripsUsed;
    window.ItemSelectTripsWithReliableTimes->trigger();
    const int reliable = window.Collection().Summary().da_TripsUsed;
    window.ItemSelectTripsWithUnreliableTimes->trigger();
    const int unreliable = window.Collection().Summary().da_TripsUsed;
    EXPECT_TRUE(window.ItemSelectTripsWithUnreliableTimes->isChecked());
    EXPECT_FALSE(window.ItemSelectTripsWithReliableTimes->isChecked());
    EXPECT_EQ(reliable + unreliable, all);
    EXPECT_GT(reliable, 0);
    window.ItemSelectTripsRegardlessOfTimeReliabilityStatus->trigger();
    window.ItemSelectTripsWithPassengerCountsRegardlessOfReliability->trigger();
    const int counted = window.Collection().Summary().da_TripsUsed;
    window.ItemSelectTripsWithoutPassengerCounts->trigger();
    EXPECT_EQ(counted + window.Collection().Summary().da_TripsUsed, all);
}

TEST_F(FormCollectTest, FieldSetsLoadFromTheMenuAndAFailedLoadKeepsTheCurrentSet)
{
    std::string message;
    ASSERT_TRUE(WriteFieldSet(FieldSetFilePath(CompanyDirectory, "two"), {"Stop", "CT"}, message)) << message;
    ASSERT_TRUE(WriteFieldSet(FieldSetFilePath(CompanyDirectory, "odd"), {"Stop", "Speed"}, message)) << message;
    {
        std::ofstream bad(FieldSetFilePath(CompanyDirectory, "bad"), std::ios::binary);
        bad << "no db file";
    }
    FormMain->ItemCollectClick();
    QAction *two = nullptr, *odd = nullptr, *bad = nullptr;
    for (QAction *item : FormMain->ItemLoadFieldSelection->actions()) {
        const std::string name = item->data().toString().toStdString();
        (name == "two" ? two : name == "odd" ? odd : name == "bad" ? bad : item) = item;
    }
    ASSERT_TRUE(two && odd && bad);

    MessageRecorder messages;
    messages.Script({ANSWER_OK, ANSWER_OK, ANSWER_OK});
    two->trigger();
    TFormCollect &window = Window();
    ASSERT_TRUE(window.FieldSetList());
    EXPECT_EQ(*window.FieldSetList(), (std::vector<std::string>{"Stop", "CT"}));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(
        messages.boxes()[0].text, "Field set \"" + FieldSetFilePath(CompanyDirectory, "two").string() + "\" loaded");

    odd->trigger();
    bad->trigger();
    ASSERT_EQ(messages.boxes().size(), 3u);
    EXPECT_NE(messages.boxes()[1].text.find("Error: unknown field (\"Speed\")"), std::string::npos);
    EXPECT_NE(messages.boxes()[2].text.find("bad.qcf"), std::string::npos);
    EXPECT_EQ(*window.FieldSetList(), (std::vector<std::string>{"Stop", "CT"}));

    // The loaded set is the one collected, and no default replaces it.
    Open(FormMain->ItemFullRange);
    EXPECT_EQ(messages.boxes().size(), 3u);
    EXPECT_EQ(window.StringGridData->Table().colCount(), 3);
    EXPECT_EQ(window.StringGridData->Table().cell(2, 0), "CT");
}

TEST_F(FormCollectTest, ACellLeadsTheMainWindowToItsDayAndTrip)
{
    MessageRecorder messages;
    messages.Script({ANSWER_OK});
    Open(FormMain->ItemFullRange);
    TFormCollect &window = Window();
    const TextTable &table = window.StringGridData->Table();
    ASSERT_GT(table.rowCount(), 9);
    const std::optional<CollectCellKey> key = window.Collection().CellTarget(3, 9);
    ASSERT_TRUE(key);
    const std::optional<CellJump> jump = window.CellTarget(3, 9);
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->dateText, key->date.substr(0, 4) + "/" + key->date.substr(4, 2) + "/" + key->date.substr(6, 2));
    EXPECT_EQ(jump->trip, key->trip);
    EXPECT_EQ(jump->stop, 0);
    EXPECT_EQ(jump->column, 3);
    EXPECT_FALSE(window.CellTarget(0, 9));
    EXPECT_FALSE(window.CellTarget(3, 0));

    // The main window lists the route's days; a click on a value cell shows
    // its day and trip there, the trip grid on the stop's first row. The
    // trip is the one whose first departure the cell's row shows.
    FormMain->DirectoryListBox->SetDirectory(CompanyDirectory);
    ASSERT_GT(FormMain->LineRouteListBox->count(), 0);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();
    ASSERT_GT(FormMain->DayDBaseFileListBox->count(), 0);
    struct Cell {
        QAction *layout;
        int col, row;       // a value cell
        int departureCol, departureRow; // the "Date MLT0" cell of the same trip
    };
    for (const Cell &c : {Cell{window.ItemOneRowPerStop, 3, 9, 1, 9}, Cell{window.ItemOneColumnPerTrip, 5, 7, 5, 1}}) {
        SCOPED_TRACE(c.layout->text().toStdString());
        c.layout->trigger();
        ASSERT_LT(c.col, table.colCount());
        ASSERT_LT(c.row, table.rowCount());
        const std::optional<CollectCellKey> target = window.Collection().CellTarget(c.col, c.row);
        ASSERT_TRUE(target);
        window.StringGridData->SetCurrentCell(c.col, c.row);
        ASSERT_NE(CurrentBaseFile, nullptr);
        EXPECT_EQ(std::to_string(qdb_date(CurrentBaseFile)), target->date);
        const int trip = FormMain->ScrollBarTripNo->value() - 1;
        EXPECT_EQ(trip, target->trip);
        const int departure = qdb_stop_mlt(CurrentBaseFile, trip, qdb_trip_nml(CurrentBaseFile, trip));
        EXPECT_EQ(table.cell(c.departureCol, c.departureRow),
                  IntToDate(DATE_AS_YYYYMMDD, qdb_date(CurrentBaseFile)) + " " + IntToTime(TIME_AS_HHMMSS, departure));
        const TextTable &tripGrid = FormMain->StringGridTrip->Table();
        EXPECT_EQ(tripGrid.col(), 3);
        EXPECT_EQ(tripGrid.row(), tripGrid.fixedRows());
    }
    EXPECT_EQ(messages.boxes().size(), 1u) << "no day or trip was missed";
}

// The table on screen keeps leading where its cells were written after
// another field set is loaded (Collect > Load field selection): in one row
// per trip a cell of a later trip's later field reaches that trip, the one
// whose departure the trip's "Date MLT0" cell shows, through the grid's own
// cell-click path.
TEST_F(FormCollectTest, ACellLeadsToItsTripAfterAnotherFieldSetIsLoaded)
{
    std::string message;
    ASSERT_TRUE(WriteFieldSet(FieldSetFilePath(CompanyDirectory, "two"), {"Stop", "CT"}, message)) << message;
    MessageRecorder messages;
    messages.Script({ANSWER_OK, ANSWER_OK});
    Open(FormMain->ItemFullRange);
    TFormCollect &window = Window();
    window.ItemOneRowPerTrip->trigger();
    const TextTable &table = window.StringGridData->Table();
    constexpr int FIELDS = 22;
    ASSERT_EQ(table.cell(1, 0), "Date MLT0");
    FormMain->DirectoryListBox->SetDirectory(CompanyDirectory);
    ASSERT_GT(FormMain->LineRouteListBox->count(), 0);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();

    FormMain->ItemCollectClick();
    QAction *two = nullptr;
    for (QAction *item : FormMain->ItemLoadFieldSelection->actions())
        if (item->data().toString() == "two")
            two = item;
    ASSERT_TRUE(two);
    two->trigger();
    ASSERT_EQ(*window.FieldSetList(), (std::vector<std::string>{"Stop", "CT"}));
    ASSERT_EQ(table.colCount(), 1 + FIELDS * window.Collection().Summary().da_TripsUsed) << "the table stays";

    // Trips far enough along that a key worked out by the new set's two
    // fields would name another one; fields beyond the first.
    for (const int trip : {3, 17, 40}) {
        for (const int field : {1, 9, FIELDS - 1}) {
            SCOPED_TRACE("trip " + std::to_string(trip) + ", field " + std::to_string(field));
            const int col = 1 + trip * FIELDS + field, row = 2;
            ASSERT_LT(col, table.colCount());
            window.StringGridData->SetCurrentCell(col, row);
            ASSERT_NE(CurrentBaseFile, nullptr);
            const int shown = FormMain->ScrollBarTripNo->value() - 1;
            const int departure = qdb_stop_mlt(CurrentBaseFile, shown, qdb_trip_nml(CurrentBaseFile, shown));
            EXPECT_EQ(table.cell(1 + trip * FIELDS, row),
                      IntToDate(DATE_AS_YYYYMMDD, qdb_date(CurrentBaseFile)) + " " +
                          IntToTime(TIME_AS_HHMMSS, departure));
        }
    }
    EXPECT_EQ(messages.boxes().size(), 2u) << "no day or trip was missed";
}

} // namespace
