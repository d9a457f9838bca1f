// The main window's right side: the day on display (route grid, measured-
// trips stripe, counts and extreme buttons) and the trip view (trip
// selector, the trip's fields, flags with their comments and the trip grid).
// What is shown is computed by the Qt-free DayView unit; this unit puts it
// into the controls and saves flags and comments through it.
#include "app/MainScreen.h"

#include "app/DayView.h"
#include "app/EditTripComment.h"
#include "app/MainShell.h"
#include "app/Screen.h"
#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/StringGrid.h"
#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

namespace {

// DayExtremes before a day's values: no value yet.
constexpr std::int32_t NO_SMALLEST = 99999, NO_LARGEST = -99999;

// Shows a table in a grid: the grid's table becomes a copy of it.
void ShowTable(TStringGrid *grid, const TextTable &table)
{
    // The grid gets its own copy of the table before Reload, so the caller's table can be a
    // temporary.
    grid->Table() = table;
    grid->Reload();
}

// A column of names grows to its longest name (a day has at most a few
// hundred stops), and is never narrower than its layout.
void FitTextColumn(TStringGrid *grid, const GridColumn *columns, int col)
{
    // The width starts at the layout's width and only grows. For example, a layout width of 80
    // with names measuring 60 and 120 gives 120.
    const TextTable &table = grid->Table();
    int widest = columns[col].width;
    for (int row = 0; row < table.rowCount(); row++)
        widest = std::max(widest, grid->TextWidth(table.cell(col, row)));
    grid->SetColWidth(col, widest);
}

// Missing is drawn black, Excluded red, and Usable white. The return after the switch also gives
// white for any value the switch does not list.
QColor StripeColor(StripeColour colour)
{
    switch (colour) {
    case StripeColour::Missing:
        return Qt::black;
    case StripeColour::Excluded:
        return Qt::red;
    case StripeColour::Usable:
        break;
    }
    return Qt::white;
}

} // namespace

// Each lambda captures its own sender, so one slot serves all six extreme buttons, both flag boxes
// and both comment buttons.
void TFormMain::BuildDayView()
{
    for (QPushButton *button : FindExtremeButtons())
        connect(button, &QPushButton::clicked, this, [this, button] { BitBtnFindExtremeClick(button); });
    connect(ScrollBarTripNo, &QScrollBar::valueChanged, this, &TFormMain::ScrollBarTripNoChange);
    connect(EditTripNo, &QLineEdit::textChanged, this, &TFormMain::EditTripNoChange);
    for (QCheckBox *box : {CheckBoxDontUseTimes, CheckBoxDontUsePassengers})
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxDontUseXXXClick(box); });
    for (QPushButton *button : {BitBtnTimesComment, BitBtnPassengersComment})
        connect(button, &QPushButton::clicked, this, [this, button] { BitBtnTripCommentClick(button); });
    // Tracking is turned on for the viewport too, so StringGridTripMouseMove gets move events
    // without a mouse button held down.
    StringGridTrip->setMouseTracking(true);
    StringGridTrip->viewport()->setMouseTracking(true);
    // Positions 0 and 2 start at NO_SMALLEST and the rest at NO_LARGEST. These match the
    // earliest-arrival and earliest-departure buttons at those positions in FindExtremeButtons.
    DayExtremes = {NO_SMALLEST, NO_LARGEST, NO_SMALLEST, NO_LARGEST, NO_LARGEST, NO_LARGEST};
}

// This order is the index used for DayExtremes and for the stats arrays in ShowDayStatistics.
// Reordering it pairs buttons with the wrong extremes.
std::array<QPushButton *, 6> TFormMain::FindExtremeButtons() const
{
    return {BitBtnFindEarliestA, BitBtnFindLatestA,     BitBtnFindEarliestD,
            BitBtnFindLatestD,   BitBtnFindLongestTDMA, BitBtnFindLongestTDSA};
}

// ---- The day ----

void TFormMain::DayDBaseFileListBoxClick()
{
    const QListWidgetItem *selected = DayDBaseFileListBox->currentItem();
    // With no selected item nothing is loaded and the view stays as it was.
    if (!selected)
        return;
    const std::string file = DayFileName(selected->text());
    // Read before loading, because the failure path below hides PageControl. The map check at the
    // end needs the state from before this click.
    const bool wasVisible = PageControl->isVisible();
    std::string failure;
    if (!LoadDayOnDisplay(file, &failure)) {
        // The caption says it in two words; the message says which file and why.
        if (!failure.empty())
            ShowError(PROCESSING_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMain::DayDBaseFileListBoxClick",
                      "Cannot show the day of base file \"%s\":\n%s", file.c_str(), failure.c_str());
        GroupBoxDayDBaseFile->setTitle("Bad file");
        LabelUsableCounts->setText("");
        PageControl->setVisible(false);
        // Either form may not exist yet, hence the null check.
        for (QWidget *form : {FormTrajectoryGraph, FormMap})
            if (form)
                form->hide();
        return;
    }

    // The range is 0..0 for a day without trips, so position 0 gives trip -1. A day with 5 trips
    // gives 1..5, and an earlier position of 7 is clamped to 5.
    const int trips = DayTripCount(CurrentBaseFile);
    {
        // The trip keeps its number when the day has that many trips.
        const QSignalBlocker block(ScrollBarTripNo);
        ScrollBarTripNo->setRange(trips > 0 ? 1 : 0, trips);
    }
    ScrollBarTripNoChange();
    ShowDayStatistics();
    ShowTable(StringGridRoute, RouteGridTable(CurrentBaseFile, DistanceUnit, DistanceUnitName));
    FitTextColumn(StringGridRoute, ROUTE_GRID_COLUMNS, 1); // the stop names
    // This keeps the open dialog pointed at the file now shown.
    if (OpenDialog)
        OpenDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(file)));
    // The map stays only when it showed the day view's day and the new day can be mapped.
    if (FormMap && !(wasVisible && FirstStopHasCoordinates(CurrentBaseFile)))
        FormMap->hide();
    emit DayShown();
    PageControl->setVisible(true);
    DataViewed = true;
}

void TFormMain::ShowDayStatistics()
{
    if (!CurrentBaseFile)
        return;
    const DayStatistics stats = ComputeDayStatistics(CurrentBaseFile, ShowTimesAsMMSS);

    // expandedTo keeps the image at least 1x1, so a panel with no size still gives a paintable
    // image. The Button colour shows wherever no band is drawn.
    QImage stripe(PanelMeasured->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    stripe.fill(palette().color(QPalette::Button));
    {
        QPainter painter(&stripe);
        // The top half shows times and the bottom half passengers. An odd height such as 9 gives
        // the top 4 rows and the bottom 5.
        const int half = stripe.height() / 2;
        for (const StripeBand &band : MeasuredStripe(CurrentBaseFile, PanelMeasured->width())) {
            painter.fillRect(band.left, 0, band.right - band.left, half, StripeColor(band.times));
            painter.fillRect(band.left, half, band.right - band.left, stripe.height() - half,
                             StripeColor(band.passengers));
        }
    }
    ImageMeasured->setPixmap(QPixmap::fromImage(stripe));

    const std::array<QPushButton *, 6> buttons = FindExtremeButtons();
    for (std::size_t tag = 0; tag < buttons.size(); tag++) {
        const bool smallest = tag == EXTREME_EARLIEST_ARRIVAL || tag == EXTREME_EARLIEST_DEPARTURE;
        // An extreme not found stores the sentinel for its direction and disables its button.
        // BitBtnFindExtremeClick reads these values back.
        DayExtremes[tag] = stats.found[tag] ? stats.extremes[tag] : smallest ? NO_SMALLEST : NO_LARGEST;
        buttons[tag]->setText(QString::fromStdString(stats.buttonCaptions[tag]));
        buttons[tag]->setEnabled(stats.found[tag]);
    }
    GroupBoxDayDBaseFile->setTitle(QString::fromStdString(stats.groupCaption));
    LabelUsableCounts->setText(QString::fromStdString(stats.usableCountsLabel));
}

void TFormMain::BitBtnFindExtremeClick(QPushButton *sender)
{
    // Tags outside 0..EXTREME_COUNT-1 are ignored, so DayExtremes is never indexed out of range.
    const int tag = sender->property("Tag").toInt();
    if (tag < 0 || tag >= EXTREME_COUNT)
        return;
    const std::optional<TripGridCell> cell =
        FindDayExtreme(CurrentBaseFile, tag, DayExtremes[static_cast<std::size_t>(tag)]);
    if (!cell)
        return;
    // Trips are zero-based and scroll positions one-based, so trip 0 is position 1. setValue
    // rebuilds the trip grid first, so the cell is chosen in the new grid.
    ScrollBarTripNo->setValue(cell->trip + 1);
    StringGridTrip->SetCurrentCell(cell->col, cell->row);
}

void TFormMain::SelectCell(const CellJump &jump)
{
    // The tab is switched before any check, so a failed jump still lands on the trip page.
    PageControl->setCurrentWidget(TabSheetTripInfo);
    const int date = DateToInt(DATE_AS_YYYYMMDD, jump.dateText, true);
    if (date < 0)
        return;
    int year = 0, week = 0, weekday = 0;
    qdb_date_to_week(date, &year, &week, &weekday);
    const int time = TimeToInt(TIME_AS_HHMMSS, jump.timeText, false);

    QListWidget *days = DayDBaseFileListBox;
    int entry = -1;
    // Days are matched by year, week and weekday rather than by the full date. The loop runs from
    // the last entry down, so the lowest matching entry wins. Entries with no file or no positive
    // date are skipped.
    for (int i = days->count() - 1; i >= 0 && entry < 0; i--) {
        const std::string file = DayFileName(days->item(i)->text());
        const int entryDate = file.empty() ? -1 : qdb_filename_to_date(file.c_str());
        if (entryDate <= 0)
            continue;
        int y = 0, w = 0, d = 0;
        qdb_date_to_week(entryDate, &y, &w, &d);
        if (y == year && w == week && d == weekday)
            entry = i;
    }
    if (entry < 0) {
        ShowError(PROCESSING_ERROR, BOX_ICONEXCLAMATION, "SelectCell", "Cannot find day.\r\nPlease report this error");
        return;
    }
    days->setCurrentRow(entry);
    // The chosen day is loaded the same way a click loads it, and CurrentBaseFile is set there.
    DayDBaseFileListBoxClick();
    // A negative trip count is treated as no trips.
    const int trips = CurrentBaseFile ? std::max(qdb_nth(CurrentBaseFile), 0) : 0;
    int found = -1;
    // Without a time, jump.trip is used only if it lies inside the day. With a time, trips are
    // searched from the last down, and the highest index whose value matches wins.
    if (time < 0) {
        if (jump.trip < 0 || jump.trip >= trips)
            return;
        found = jump.trip;
    } else {
        for (int t = trips - 1; t >= 0 && found < 0; t--)
            if (qdb_stop_mlt(CurrentBaseFile, t, qdb_trip_nml(CurrentBaseFile, t)) == time)
                found = t;
        if (found < 0) {
            ShowError(PROCESSING_ERROR, BOX_ICONEXCLAMATION, "SelectCell",
                      "Cannot find trip.\r\nPlease report this error");
            return;
        }
    }
    ScrollBarTripNo->setValue(found + 1);
    TStringGrid *tripGrid = StringGridTrip;
    const TextTable &table = tripGrid->Table();
    int col = table.col();
    int row = table.row();
    // A negative column or stop keeps the grid's current column or row. Stop 3 with one fixed row
    // becomes row 4.
    if (jump.column >= 0)
        col = jump.column;
    if (jump.stop >= 0)
        row = table.fixedRows() + jump.stop;
    // The cell is set only when it lies inside the table.
    if (col < table.colCount() && row < table.rowCount())
        tripGrid->SetCurrentCellQuietly(col, row);
}

// ---- The trip ----

void TFormMain::ScrollBarTripNoChange()
{
    const int position = ScrollBarTripNo->value();
    // Position 0, which occurs on a day without trips, gives trip -1.
    const int trip = position - 1;
    // When the number came from EditTripNo, its text is left alone so the user's typing is not
    // overwritten. Otherwise the blocker stops setText from re-entering EditTripNoChange.
    if (!tripNoFromEdit_) {
        const QSignalBlocker block(EditTripNo);
        EditTripNo->setText(QString::number(position));
    }
    emit TripShown(trip);

    // CheckBoxDontUseXXXClick does nothing while this is false, that is, while the controls still
    // show a mix of the old and new trip.
    tripViewComplete_ = false;
    const TripView view = MakeTripView(CurrentBaseFile, trip, ShowTimesAsMMSS, AdjustTDSA);
    LabelTime->setText(QString::fromStdString(view.departure));
    LabelScheduledShift->setText(QString::fromStdString(view.scheduledShift));

    // Each box keeps the entry it shows from trip to trip.
    const int index1 = std::max(ComboBoxTripInfo1->currentIndex(), 0);
    const int index2 = ComboBoxTripInfo2->currentIndex() < 0 ? 1 : ComboBoxTripInfo2->currentIndex();
    for (QComboBox *box : {ComboBoxTripInfo1, ComboBoxTripInfo2}) {
        box->clear();
        if (view.valid)
            for (const std::string &entry : view.metadata)
                box->addItem(QString::fromStdString(entry));
    }
    // For an invalid trip both boxes stay empty.
    if (view.valid) {
        ComboBoxTripInfo1->setCurrentIndex(index1);
        ComboBoxTripInfo2->setCurrentIndex(index2);
    }

    SetCommentOfButton(BitBtnTimesComment, DecodeText(view.timesComment));
    SetCommentOfButton(BitBtnPassengersComment, DecodeText(view.passengersComment));
    BitBtnTimesComment->setEnabled(view.valid);
    BitBtnPassengersComment->setEnabled(view.valid);
    // An unrecognised trip shows both boxes unchecked and disabled. The passengers box is enabled
    // only when passengers were counted.
    CheckBoxDontUseTimes->setChecked(view.recognised && view.dontUseTimes);
    CheckBoxDontUseTimes->setEnabled(view.recognised);
    CheckBoxDontUsePassengers->setChecked(view.recognised && view.dontUsePassengers);
    CheckBoxDontUsePassengers->setEnabled(view.recognised && view.passengersCounted);
    // Without a source file the panel keeps its earlier hint.
    if (view.recognised && !view.sourceHint.empty())
        PanelTripDetails->setStatusTip(DecodeText(view.sourceHint));
    // This is set before the grid is filled, since the flags and comments above already belong to
    // the new trip.
    tripViewComplete_ = true;

    ShowTable(StringGridTrip, view.grid);
    FitTextColumn(StringGridTrip, TRIP_GRID_COLUMNS, TRIP_COL_STOP);
}

void TFormMain::EditTripNoChange()
{
    const std::optional<int> number =
        TripNumberFromText(EditTripNo->text().toStdString(), ScrollBarTripNo->maximum());
    if (!number)
        return;
    // This flag tells ScrollBarTripNoChange that the text came from the edit. It is cleared again
    // right after setValue returns.
    tripNoFromEdit_ = true;
    // A number below the minimum is raised to it. With a range of 1..5, 0 becomes 1.
    ScrollBarTripNo->setValue(std::max(*number, ScrollBarTripNo->minimum()));
    tripNoFromEdit_ = false;
}

void TFormMain::StringGridTripMouseMove(const QPoint &position)
{
    int col = 0, row = 0;
    // Outside the cells the status text is cleared.
    if (!StringGridTrip->MouseToCell(position, col, row)) {
        StatusBarPanel0->setText("");
        return;
    }
    StatusBarPanel0->setText(DecodeText(TripCellStatusText(StringGridTrip->Table(), col, row)));
}

void TFormMain::CheckBoxDontUseXXXClick(QCheckBox *sender)
{
    // This ignores clicks while the trip view is being filled or when no day is loaded.
    if (!tripViewComplete_ || !CurrentBaseFile)
        return;
    // The box's "Tag" property selects which flag is toggled.
    ToggleTripFlag(CurrentBaseFile, ScrollBarTripNo->value() - 1, sender->property("Tag").toInt());
    // Also after a failed save: the view shows what the file holds.
    DayDBaseFileListBoxClick();
    RegraphAll();
}

void TFormMain::BitBtnTripCommentClick(QPushButton *sender)
{
    if (!CurrentBaseFile || !FormEditTripComment)
        return;
    // The sender's identity, not a tag, decides times or passengers.
    const bool times = sender == BitBtnTimesComment;
    FormEditTripComment->Button = sender;
    FormEditTripComment->GroupBox->setTitle(QString("Edit ") + (times ? "times" : "passengers") + " comment");
    // A cancelled dialog saves nothing. The new comment is read back from the button after the
    // dialog closes.
    if (!ShowModal(FormEditTripComment))
        return;
    const int flag = times ? QDB_DONT_USE_TIMES : QDB_DONT_USE_PASSENGERS;
    // The trip index is the value minus the minimum. Position 3 with minimum 1 gives trip 2.
    if (!SetTripFlagComment(CurrentBaseFile, ScrollBarTripNo->value() - ScrollBarTripNo->minimum(), flag,
                            EncodeText(CommentOfButton(sender))))
        DayDBaseFileListBoxClick(); // the view shows what the file holds
}
