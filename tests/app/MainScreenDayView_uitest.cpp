// The day view and the trip view in the main window on the offscreen
// platform: choosing a day fills the route grid, the stripe, the counts and
// the trip view; the trip selector, the extreme buttons, the flag check
// boxes and the comment editor, with their saves into the base file.
#include "NavigatorTestSupport.h"

#include "analysis/FormMap.h"
#include "app/DayView.h"
#include "app/DirectoryListBox.h"
#include "app/EditTripComment.h"
#include "app/MainScreen.h"
#include "app/Navigator.h"
#include "app/Screen.h"
#include "basics/Globals.h"
#include "basics/RouteDay.h"
#include "graphs/StringGrid.h"
#include "platform/QtSettingsStore.h"
#include "support/FileSizeLimit.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace navigatortest;
using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// This deleter makes DayPtr release its day through qdb_close.
struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// The text a grid shows in a cell.
QString CellText(const TStringGrid *grid, int col, int row)
{
    // The helper takes the column before the row, but the model index takes the row first.
    return grid->Model()->data(grid->Model()->index(row, col)).toString();
}

class DayViewWindowTest : public ::testing::Test {
protected:
    // Each test starts with cleared settings, the main window shown and painted, a sample company
    // written under the temporary directory and its first line and route chosen. So the day list
    // has at least one entry.
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        HideWrongFileNameWarning = false;
        OpenProgramSettings()->settings().clear();
        CreateForms({"quelbar"});
        FormMain->show();
        FormMain->FormPaint();

        // SampleOptions places the company under the fixture's directory, and MakeSample writes
        // its files there.
        options = SampleOptions(dir / "company");
        MakeSample(options);
        FormMain->DirectoryListBox->SetDirectory(options.out);
        QListWidget *routes = FormMain->LineRouteListBox;
        ASSERT_GT(routes->count(), 0);
        routes->setCurrentRow(0);
        FormMain->LineRouteListBoxClick();
        ASSERT_GT(FormMain->DayDBaseFileListBox->count(), 0);
    }
    void TearDown() override
    {
        // The forms are destroyed before the current base file is closed.
        DestroyForms();
        CloseCurrentBaseFile();
        ResetSettings();
        ResetSelectionState();
        HideWrongFileNameWarning = false;
        OpenProgramSettings()->settings().clear();
    }

    // Chooses the day-list entry row as a click does; returns its base file.
    std::string ChooseDay(int row)
    {
        // Emitting itemClicked runs what a mouse click on the entry runs. The return value is the
        // path the window builds from the entry's text.
        QListWidget *days = FormMain->DayDBaseFileListBox;
        days->setCurrentRow(row);
        emit days->itemClicked(days->currentItem());
        return FormMain->DayFileName(days->currentItem()->text());
    }

    // The scroll bar counts trips from 1, so subtracting 1 gives the trip index.
    int Trip() const { return FormMain->ScrollBarTripNo->value() - 1; }

    // The flag of the shown trip as its base file holds it.
    int FlagInFile(const std::string &file, int flag) const
    {
        // The file is loaded afresh from disk, so the check sees what was saved rather than the
        // window's copy. The result is -1 if the load fails.
        DayPtr fresh(QDB_load_and_sort(file.c_str()));
        EXPECT_NE(fresh, nullptr);
        return fresh ? qdb_trip_flag(fresh.get(), Trip(), flag) : -1;
    }

    TempDir dir;
    sample::Options options;
};

TEST_F(DayViewWindowTest, ChoosingADayFillsTheRouteGridAndTheTripView)
{
    // The spies count the window's signals: the day is shown once, and trip 0 is shown at least
    // once.
    QSignalSpy dayShown(FormMain, &TFormMain::DayShown);
    QSignalSpy tripShown(FormMain, &TFormMain::TripShown);
    const std::string file = ChooseDay(0);
    ASSERT_NE(CurrentBaseFile, nullptr);
    EXPECT_TRUE(FormMain->PageControl->isVisible());
    EXPECT_TRUE(DataViewed);
    EXPECT_EQ(dayShown.count(), 1);
    ASSERT_GE(tripShown.count(), 1);
    EXPECT_EQ(tripShown.last().at(0).toInt(), 0);

    // Route grid: one row per stop and beacon, in kilometres.
    const int objects = qdb_noh(CurrentBaseFile, QDB_MODULE | QDB_BEACON);
    TStringGrid *route = FormMain->StringGridRoute;
    // One heading row sits above one row for each stop and beacon.
    ASSERT_EQ(route->Model()->rowCount(), objects + 1);
    EXPECT_EQ(CellText(route, 1, 0), "Stop name");
    EXPECT_EQ(CellText(route, 1, 1).toStdString(), qdb_object_name(CurrentBaseFile, 0, QDB_MODULE | QDB_BEACON));
    // Column 5 of the last row carries the unit, kilometres by default.
    EXPECT_TRUE(CellText(route, 5, objects).endsWith(" km"));

    // Counts and extremes of the day.
    const DayStatistics stats = ComputeDayStatistics(CurrentBaseFile, false);
    // The same statistics are computed independently, and the window's captions must match their
    // texts.
    EXPECT_EQ(FormMain->GroupBoxDayDBaseFile->title().toStdString(), stats.groupCaption);
    EXPECT_EQ(FormMain->LabelUsableCounts->text().toStdString(), stats.usableCountsLabel);
    EXPECT_TRUE(FormMain->BitBtnFindLongestTDMA->isEnabled());
    EXPECT_EQ(FormMain->BitBtnFindLongestTDMA->text().toStdString(),
              stats.buttonCaptions[EXTREME_LONGEST_TDMA]);
    EXPECT_FALSE(FormMain->ImageMeasured->pixmap().isNull());

    // Trip view of trip 1.
    EXPECT_EQ(FormMain->ScrollBarTripNo->maximum(), DayTripCount(CurrentBaseFile));
    // The scroll bar's maximum equals the trip count because it counts from 1.
    EXPECT_EQ(FormMain->EditTripNo->text(), "1");
    // The expected view comes from the same helper with the current AdjustTDSA.
    const TripView view = MakeTripView(CurrentBaseFile, 0, false, AdjustTDSA);
    EXPECT_EQ(FormMain->LabelTime->text().toStdString(), view.departure);
    TStringGrid *trip = FormMain->StringGridTrip;
    ASSERT_EQ(trip->Model()->rowCount(), view.grid.rowCount());
    // Three fixed columns stay in place while scrolling, and the stop column is at least 125
    // pixels wide.
    EXPECT_EQ(trip->Table().fixedCols(), 3);
    EXPECT_EQ(CellText(trip, TRIP_COL_MLT, 1).toStdString(), view.grid.cell(TRIP_COL_MLT, 1));
    EXPECT_GE(trip->columnWidth(TRIP_COL_STOP), 125);

    // The status bar explains the cell under the mouse.
    const QRect cellRect = trip->visualRect(trip->Model()->index(2, TRIP_COL_PDAA));
    // Moving the mouse to the middle of row 2's cell in that column names the cell and its stop in
    // the status bar.
    FormMain->StringGridTripMouseMove(cellRect.center());
    EXPECT_EQ(FormMain->StatusBarPanel0->text().toStdString(),
              "Punctuality Deviation on Arrival Actually at stop " + view.grid.cell(TRIP_COL_STOP, 2));
    EXPECT_EQ(FormMain->ComboBoxTripInfo1->currentText().toStdString(), view.metadata[0]);
    EXPECT_EQ(FormMain->ComboBoxTripInfo2->currentText().toStdString(), view.metadata[1]);
    // The check box is enabled only for a recognised trip.
    EXPECT_EQ(FormMain->CheckBoxDontUseTimes->isEnabled(), view.recognised);

    // The mile unit shows the day anew.
    FormMain->ItemSetDistanceUnitClick(FormMain->ItemDistanceUnitMile);
    // Switching the unit redraws the route grid with miles; the following line switches back to
    // kilometres.
    EXPECT_TRUE(CellText(route, 5, objects).endsWith(" mile"));
    FormMain->ItemSetDistanceUnitClick(FormMain->ItemDistanceUnitKm);
}

// The map is opened from the Graph menu once a day with coordinates is shown,
// and follows the day on display.
TEST_F(DayViewWindowTest, TheGraphMenuShowsTheMapOfTheDayOnDisplay)
{
    FormMain->ItemGraphClick();
    // Without a day on display the map item stays disabled.
    EXPECT_FALSE(FormMain->ItemMap->isEnabled()) << "no day on display";
    ChooseDay(0);
    FormMain->ItemGraphClick();
    ASSERT_TRUE(FormMain->ItemMap->isEnabled());
    FormMain->ItemMap->trigger();
    auto *map = static_cast<TFormMap *>(FormMap);
    ASSERT_TRUE(map->isVisible());
    // processEvents lets the map window finish building its scale before it is read.
    QApplication::processEvents();
    ASSERT_NE(map->MapScale, nullptr);
    EXPECT_EQ(map->MapScale->handle, CurrentBaseFile);
    // The sample day has vehicles running at the map's view time.
    EXPECT_FALSE(Map::VehiclesAt(CurrentBaseFile, map->View().time).empty()) << "buses at noon";

    // Choosing another day while the map is open redraws the map for that day.
    ChooseDay(1);
    EXPECT_TRUE(map->isVisible());
    ASSERT_NE(map->MapScale, nullptr);
    EXPECT_EQ(map->MapScale->handle, CurrentBaseFile) << "redrawn for the new day";
}

TEST_F(DayViewWindowTest, TripSelectorNumberBoxAndExtremeButtonsMoveTheTripView)
{
    ChooseDay(0);
    const int trips = DayTripCount(CurrentBaseFile);
    ASSERT_GT(trips, 3);
    // Moving the trip selector leaves this box's chosen entry alone.
    FormMain->ComboBoxTripInfo1->setCurrentIndex(3);
    FormMain->ScrollBarTripNo->setValue(3);
    EXPECT_EQ(FormMain->EditTripNo->text(), "3");
    EXPECT_EQ(FormMain->ComboBoxTripInfo1->currentIndex(), 3) << "each box keeps its entry";

    struct Case {
        QString text;
        int position;
    };
    // "0" moves to trip 1, and "2" moves to trip 2. One past the last trip and "x" leave the view
    // at 2, and the exact trip count moves to the last trip. The typed text is never rewritten.
    for (const Case &c : {Case{"0", 1}, Case{"2", 2}, Case{QString::number(trips + 1), 2}, Case{"x", 2},
                          Case{QString::number(trips), trips}}) {
        SCOPED_TRACE(c.text.toStdString());
        FormMain->EditTripNo->setText(c.text);
        EXPECT_EQ(FormMain->ScrollBarTripNo->value(), c.position);
        EXPECT_EQ(FormMain->EditTripNo->text(), c.text) << "the box is not written back";
    }

    const DayStatistics stats = ComputeDayStatistics(CurrentBaseFile, false);
    // The sample day must have a longest value for this extreme, or the button has nothing to
    // find.
    ASSERT_TRUE(stats.found[EXTREME_LONGEST_TDMA]);
    // The button moves the view to the trip holding the extreme and selects that cell in the trip
    // grid.
    FormMain->BitBtnFindLongestTDMA->click();
    const std::optional<TripGridCell> cell =
        FindDayExtreme(CurrentBaseFile, EXTREME_LONGEST_TDMA, stats.extremes[EXTREME_LONGEST_TDMA]);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(Trip(), cell->trip);
    EXPECT_EQ(FormMain->StringGridTrip->Table().col(), TRIP_COL_TDMA);
    EXPECT_EQ(FormMain->StringGridTrip->Table().row(), cell->row);
}

TEST_F(DayViewWindowTest, FlagBoxAndCommentEditorSaveIntoTheBaseFile)
{
    const std::string file = ChooseDay(0);
    // A recognised trip with passenger counts.
    int trip = 0;
    // This finds the first trip that is recognised and has counted passengers, so the check box
    // and the passengers comment are both usable.
    while (trip < DayTripCount(CurrentBaseFile) &&
           !(qdb_trip_flag(CurrentBaseFile, trip, QDB_TRIP_IS_RECOGNIZED) == 1 &&
             qdb_trip_flag(CurrentBaseFile, trip, QDB_VEHICLE_COUNTED_PASSENGERS) == 1))
        trip++;
    ASSERT_LT(trip, DayTripCount(CurrentBaseFile));
    FormMain->ScrollBarTripNo->setValue(trip + 1);
    QCheckBox *box = FormMain->CheckBoxDontUseTimes;
    ASSERT_TRUE(box->isEnabled());
    const bool before = box->isChecked();

    box->click();
    EXPECT_EQ(box->isChecked(), !before);
    // The file holds 1 when the box ends checked and 0 when it ends unchecked.
    EXPECT_EQ(FlagInFile(file, QDB_DONT_USE_TIMES), before ? 0 : 1);
    // The day is shown anew after saving, and the same trip stays on display.
    EXPECT_EQ(Trip(), trip) << "the day shown anew keeps the trip";

    // The comment editor: 40 characters are cut to what the file holds.
    QPushButton *comment = FormMain->BitBtnPassengersComment;
    QString typed;
    // The zero timer runs inside the editor's modal loop, which the button click opens.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(FormEditTripComment->isVisible());
        EXPECT_EQ(FormEditTripComment->GroupBox->title(), "Edit passengers comment");
        FormEditTripComment->EditComment->setText(QString::fromUtf8("Zähler defekt, Fahrgäste geschätzt & mehr"));
        // The text is read back after setText, so it records what the edit field kept.
        typed = FormEditTripComment->EditComment->text();
        FormEditTripComment->BitBtnOK->click();
    });
    comment->click();
    // Forty typed characters are cut to the first 32.
    EXPECT_EQ(typed, QString::fromUtf8("Zähler defekt, Fahrgäste geschät"));
    EXPECT_EQ(CommentOfButton(comment), typed);
    EXPECT_EQ(comment->text(), typed);
    DayPtr fresh(QDB_load_and_sort(file.c_str()));
    ASSERT_NE(fresh, nullptr);
    // The file stores one byte for each of these characters, as the expected bytes show.
    EXPECT_STREQ(qdb_trip_flag_comment(fresh.get(), trip, QDB_DONT_USE_PASSENGERS),
                 "Z\xe4hler defekt, Fahrg\xe4ste gesch\xe4t");

    // Cancel changes nothing.
    QTimer::singleShot(0, [&] {
        FormEditTripComment->EditComment->setText("other");
        FormEditTripComment->BitBtnCancel->click();
    });
    // Cancel leaves the button's comment as it was.
    comment->click();
    EXPECT_EQ(CommentOfButton(comment), typed);
}

TEST_F(DayViewWindowTest, AFailedSaveIsReportedAndTheViewShowsTheFile)
{
    const std::string file = ChooseDay(0);
    int trip = 0;
    while (trip < DayTripCount(CurrentBaseFile) && qdb_trip_flag(CurrentBaseFile, trip, QDB_TRIP_IS_RECOGNIZED) != 1)
        trip++;
    FormMain->ScrollBarTripNo->setValue(trip + 1);
    const bool before = FormMain->CheckBoxDontUseTimes->isChecked();
    const std::string bytes = ReadFileBytes(file);
    // The file is written only half-way, as on a full disk.
    testing_support::FileSizeLimit limit(bytes.size() / 2);
    // The limit is half the file's size, so any attempt to write the whole file stops partway.
    ASSERT_TRUE(limit.set());

    MessageRecorder recorder;
    // The failed save shows one error box naming the handler, puts the box back, and leaves the
    // file's bytes unchanged.
    FormMain->CheckBoxDontUseTimes->click();
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::CheckBoxDontUseXXXClick");
    EXPECT_EQ(FormMain->CheckBoxDontUseTimes->isChecked(), before);
    EXPECT_EQ(ReadFileBytes(file), bytes);

    // The comment editor accepts "late", but the save fails, so the button keeps its earlier
    // comment.
    QTimer::singleShot(0, [&] {
        FormEditTripComment->EditComment->setText("late");
        FormEditTripComment->BitBtnOK->click();
    });
    const QString comment = CommentOfButton(FormMain->BitBtnTimesComment);
    FormMain->BitBtnTimesComment->click();
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[1].caption, "Environment Error in TFormMain::BitBtnTripCommentClick");
    EXPECT_EQ(CommentOfButton(FormMain->BitBtnTimesComment), comment);
    EXPECT_EQ(ReadFileBytes(file), bytes);
}

TEST_F(DayViewWindowTest, ADayThatDoesNotLoadShowsBadFileAndSaysWhichFileAndWhy)
{
    const std::string file = FormMain->DayFileName(FormMain->DayDBaseFileListBox->item(0)->text());
    // The file is overwritten with text that is not a base file.
    ASSERT_TRUE(testing_support::WriteFileBytes(file, "not a base file"));
    MessageRecorder messages;
    ChooseDay(0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Processing Error in TFormMain::DayDBaseFileListBoxClick");
    // The message starts with the quoted path, followed by the reason qdb_load gives.
    EXPECT_EQ(messages.boxes()[0].text.rfind("Cannot show the day of base file \"" + file + "\":\nqdb_load: ", 0), 0u)
        << messages.boxes()[0].text;
    // After the failure no day stays open, the group box reads "Bad file", the counts label is
    // empty and the pages are hidden.
    EXPECT_EQ(CurrentBaseFile, nullptr);
    EXPECT_EQ(FormMain->GroupBoxDayDBaseFile->title(), "Bad file");
    EXPECT_EQ(FormMain->LabelUsableCounts->text(), "");
    EXPECT_FALSE(FormMain->PageControl->isVisible());
}

} // namespace
