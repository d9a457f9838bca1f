// The selection navigator of the main window: the directory list, the
// line-route and day lists, the days button and the calendar, the stop
// submenus and combo boxes, the departure-time buttons, the Select menu and
// File > Open. What to list and choose is decided in the Qt-free Navigator
// unit; this unit shows it and wires the controls.
#include "app/MainScreen.h"

#include "app/Calendar.h"
#include "app/DirectoryListBox.h"
#include "app/MainShell.h"
#include "app/Navigator.h"
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "app/Times.h"
#include "graphs/GraphWindow.h"
#include "platform/HelpTags.h"
#include "platform/WaitCursor.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace {

// Help contexts of the navigator's menu items.
constexpr int HELP_OPEN = 41;
// Help contexts of the Select menu items and stop submenus. FillStopMenus copies a submenu's
// context onto its items through HelpContextOf.
constexpr int HELP_DATES = 51, HELP_TIMES = 52, HELP_DRIVER = 53, HELP_FIRST_STOP = 54, HELP_LAST_STOP = 55;

// A line-route entry's text as the scan made it (bytes), beside the text shown.
constexpr int ENTRY_ROLE = Qt::UserRole;

// Reads back the bytes that DirectoryListBoxChange stored under ENTRY_ROLE. A null item, or one
// without that data, gives an empty string.
std::string EntryOf(const QListWidgetItem *item)
{
    return item ? item->data(ENTRY_ROLE).toByteArray().toStdString() : std::string();
}

// A stop name as a menu caption: "&" is shown, not taken as a shortcut.
QString MenuCaption(const QString &name)
{
    // Example: "Main & Dock" becomes "Main && Dock", which the menu shows with one "&".
    QString caption = name;
    return caption.replace('&', "&&");
}

void HideForm(QWidget *form)
{
    // A null form is skipped.
    if (form)
        form->hide();
}

// The row of the last entry of a list whose stored text begins with prefix, or -1.
int LastRowWithPrefix(const QListWidget *list, std::string_view prefix, bool storedEntry)
{
    // Collects the stored bytes for the line-route list, or the shown texts for the day list, and
    // lets FindLastEntryWithPrefix choose. Its result is passed through unchanged.
    std::vector<std::string> entries;
    for (int row = 0; row < list->count(); row++)
        entries.push_back(storedEntry ? EntryOf(list->item(row)) : list->item(row)->text().toStdString());
    return FindLastEntryWithPrefix(entries, prefix);
}

// Makes a row the list's current and only selected entry, without running
// its click handler.
void SelectRow(QListWidget *list, int row)
{
    // Blocking signals keeps the row and selection changes from reaching any connection. Callers
    // that need the click's effect call the handler themselves, as OpenBaseFile does.
    QSignalBlocker block(list);
    list->setCurrentRow(row);
    // A row out of range has no item, so nothing is marked selected.
    if (QListWidgetItem *item = list->item(row))
        item->setSelected(true);
}

} // namespace

// ---- Layout and wiring ----

void TFormMain::BuildNavigator()
{
    // Builds the Open item and its dialog, the Select menu with its items and stop submenus, and
    // the directory list, then connects the lists, buttons and combo boxes. ItemFile, ItemSelect
    // and the layout widgets must already exist.
    ItemOpen = new QAction("&Open ...", ItemFile);
    ItemOpen->setObjectName("ItemOpen");
    SetHelpContext(ItemOpen, HELP_OPEN);
    ItemFile->insertAction(ItemExitSeparator, ItemOpen);
    connect(ItemOpen, &QAction::triggered, this, &TFormMain::ItemOpenClick);

    OpenDialog = new QFileDialog(this, "Open a Day-DBase file");
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setNameFilter("Day-DBase files (*.qdb)");
    OpenDialog->setDefaultSuffix("qdb");
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);

    // The Select menu updates its enabling each time it opens, in ItemSelectClick.
    connect(ItemSelect, &QMenu::aboutToShow, this, &TFormMain::ItemSelectClick);
    ItemDates = ItemSelect->addAction("&Dates ...");
    ItemDates->setObjectName("ItemDates");
    SetHelpContext(ItemDates, HELP_DATES);
    connect(ItemDates, &QAction::triggered, this, &TFormMain::ItemDatesClick);
    ItemTimes = ItemSelect->addAction("&Times ...");
    ItemTimes->setObjectName("ItemTimes");
    SetHelpContext(ItemTimes, HELP_TIMES);
    connect(ItemTimes, &QAction::triggered, this, &TFormMain::ChangeTimesClick);
    // The driver item is shown but stays disabled, and no handler is connected.
    ItemDriver = ItemSelect->addAction("D&river (not yet implemented)");
    ItemDriver->setObjectName("ItemDriver");
    SetHelpContext(ItemDriver, HELP_DRIVER);
    ItemDriver->setEnabled(false);
    ItemSelect->addSeparator();
    ItemFirstStop = ItemSelect->addMenu("&First stop");
    ItemFirstStop->setObjectName("ItemFirstStop");
    // The submenu and its action both get the name and help context. FillStopMenus uses the
    // QMenu's name as the prefix of its items' names.
    ItemFirstStop->menuAction()->setObjectName("ItemFirstStop");
    SetHelpContext(ItemFirstStop, HELP_FIRST_STOP);
    SetHelpContext(ItemFirstStop->menuAction(), HELP_FIRST_STOP);
    ItemLastStop = ItemSelect->addMenu("&Last stop");
    ItemLastStop->setObjectName("ItemLastStop");
    ItemLastStop->menuAction()->setObjectName("ItemLastStop");
    SetHelpContext(ItemLastStop, HELP_LAST_STOP);
    SetHelpContext(ItemLastStop->menuAction(), HELP_LAST_STOP);

    DirectoryListBox = new TDirectoryListBox(GroupBoxCompanyDirectory);
    LayoutDirectoryList->addWidget(DirectoryListBox);
    connect(DirectoryListBox, &TDirectoryListBox::Change, this, &TFormMain::DirectoryListBoxChange);

    connect(LineRouteListBox, &QListWidget::itemClicked, this, &TFormMain::LineRouteListBoxClick);
    connect(DayDBaseFileListBox, &QListWidget::itemClicked, this, &TFormMain::DayDBaseFileListBoxClick);
    // Mouse tracking makes the viewport receive moves while no button is pressed.
    DayDBaseFileListBox->viewport()->setMouseTracking(true);

    // The days button does what Select > Dates does, and both time buttons open the same time
    // popup.
    connect(BitBtnDaysSelected, &QPushButton::clicked, this, &TFormMain::ItemDatesClick);
    connect(BitBtnEarliestTime, &QPushButton::clicked, this, &TFormMain::ChangeTimesClick);
    connect(BitBtnLatestTime, &QPushButton::clicked, this, &TFormMain::ChangeTimesClick);
    // activated is emitted only for a user's choice, not for setCurrentIndex. Because of that, the
    // refills in FillStopCombos do not call back here.
    connect(ComboBoxFrom, &QComboBox::activated, this,
            [this](int index) { ComboBoxStopRangeSelect(ComboBoxFrom, index); });
    connect(ComboBoxTo, &QComboBox::activated, this,
            [this](int index) { ComboBoxStopRangeSelect(ComboBoxTo, index); });
}

// The departure-time popup exists only after the main window: it is tied to
// it on the first painting, or when it is first opened.
void TFormMain::ConnectSelectionDialogs()
{
    if (!FormTimes)
        return;
    FormTimes->SetAnchor(BitBtnEarliestTime);
    // UniqueConnection lets this run at every opening without connecting twice, so SetTimeRange
    // runs once per accepted range.
    connect(FormTimes, &TFormTimes::TimeRangeAccepted, this, &TFormMain::SetTimeRange, Qt::UniqueConnection);
}

void TFormMain::ListKeyPressed(QListWidget *list)
{
    // The list moves its current entry when it handles the key, after this.
    const int before = list->currentRow();
    // If the list is deleted before the deferred call runs, the QPointer becomes null and the call
    // does nothing.
    QPointer<QListWidget> guarded(list);
    // The zero-delay timer defers the check until after the key has been handled. The handler runs
    // only when the row changed to a valid one: a key that leaves the row where it was reloads
    // nothing. Any list other than LineRouteListBox is taken as the day list.
    QTimer::singleShot(0, this, [this, guarded, before] {
        if (!guarded || guarded->currentRow() == before || guarded->currentRow() < 0)
            return;
        if (guarded == LineRouteListBox)
            LineRouteListBoxClick();
        else
            DayDBaseFileListBoxClick();
    });
}

// Clears what shows a chosen line route and hides the day view and the graph and map forms. It
// leaves the line-route and day lists and FirstStopIndex and LastStopIndex as they are.
void TFormMain::ClearRouteControls()
{
    LabelLine->setText("");
    LabelRoute->setText("");
    stopNames_.clear();
    ItemFirstStop->clear();
    ItemLastStop->clear();
    {
        // The signals are blocked only while the combo boxes are emptied, so clearing reports
        // nothing to their connections.
        const QSignalBlocker blockFrom(ComboBoxFrom), blockTo(ComboBoxTo);
        ComboBoxFrom->clear();
        ComboBoxTo->clear();
    }
    BitBtnDaysSelected->setStatusTip("");
    BitBtnDaysSelected->setText(NO_DAYS_SELECTED);
    BitBtnDaysSelected->setEnabled(false);
    GroupBoxDayDBaseFile->setTitle(NO_BASE_FILE_SELECTED);
    LabelUsableCounts->setText("");
    PageControl->setVisible(false);
    HideForm(FormTrajectoryGraph);
    HideForm(FormMap);
}

// ---- Company directory ----

void TFormMain::DirectoryListBoxChange()
{
    // Empties the lists and route state, takes the directory from the list and lists its line
    // routes. The scan is declared outside the wait-cursor block so the redirect check below can
    // read it.
    CompanyScan scan;
    {
        // The wait cursor lasts for the clearing and the scan, until the block ends.
        WaitCursor wait;
        LineRouteListBox->clear();
        LineRouteListBox->setStatusTip("");
        DayDBaseFileListBox->clear();
        ItemReport->menuAction()->setEnabled(false);
        ClearRouteControls();
        ResetRouteSelection();
        const fs::path previous = CompanyDirectory;
        CompanyDirectory = DirectoryListBox->Directory();
        // The analyses show the figures of the company they ran on: in
        // another company they would stand under its route and days. The
        // days chosen are that company's too: another company starts with
        // none, and its calendar is built anew over its own days.
        if (CompanyDirectory != previous) {
            HideAnalysisWindows();
            FormCalendar->RebuildGrid({});
        }
        ItemReportClick();

        scan = ScanCompanyDirectory(CompanyDirectory);
        for (const std::string &entry : scan.entries) {
            // Each item shows the decoded text but keeps the scan's exact bytes under ENTRY_ROLE;
            // later lookups and ChooseLineRoute use those bytes.
            auto *item = new QListWidgetItem(DecodeText(entry), LineRouteListBox);
            item->setData(ENTRY_ROLE, QByteArray::fromStdString(entry));
        }
        // The status tip and the Report menu are enabled only when the scan found at least one
        // entry.
        if (!scan.entries.empty()) {
            LineRouteListBox->setStatusTip(SELECT_LINE_AND_ROUTE);
            ItemReport->menuAction()->setEnabled(true);
        }
    }

    // A line route's own directory was chosen: show its company with the
    // line route selected.
    const fs::path chosen = CompanyDirectory;
    const std::string name = chosen.filename().string();
    // The redirect needs three things: no names counted by the scan, a last component exactly
    // LINE_ROUTE_CODE_LENGTH long, and a real parent. A root is its own parent_path, so the
    // comparison excludes it.
    if (scan.namesCounted == 0 && name.size() == LINE_ROUTE_CODE_LENGTH && chosen.has_parent_path() &&
        chosen.parent_path() != chosen) {
        DirectoryListBox->SetDirectory(chosen.parent_path());
        // The line route is looked for by its key among the stored bytes; when no row matches,
        // nothing is selected.
        const int row = LastRowWithPrefix(LineRouteListBox, LineRouteKey(name), true);
        if (row >= 0)
            SelectRow(LineRouteListBox, row);
    }
}

void TFormMain::HideAnalysisWindows()
{
    // Only visible graph windows among the screen's forms are hidden; all other forms are left as
    // they are.
    for (QWidget *form : ScreenForms())
        if (qobject_cast<TGraphWindow *>(form) && form->isVisible())
            form->hide();
}

// ---- Line route ----

void TFormMain::LineRouteListBoxClick()
{
    // The day list is emptied first, so a click that finds no current item leaves no days of an
    // earlier route.
    DayDBaseFileListBox->clear();
    QListWidgetItem *selected = LineRouteListBox->currentItem();
    if (!selected)
        return;
    // ChooseLineRoute decides which days to list and whether a route is chosen. It works from the
    // directory, the entry's stored bytes and today's date.
    const LineRouteChoice choice = ChooseLineRoute(DirectoryListBox->Directory(), EntryOf(selected), TodayDate());

    QStringList entries;
    for (const std::string &day : choice.days)
        entries << QString::fromStdString(day);
    DayDBaseFileListBox->addItems(entries);
    DayDBaseFileListBox->scrollToBottom();

    // Nothing of an earlier route stays on show.
    ClearRouteControls();
    // The regraph starts as trajectory-only. It becomes full only if DaysSelectedText, read after
    // RebuildGrid, does not begin with "0". Example: "3 days selected" gives a full regraph, "0
    // days selected" does not.
    RegraphTrajectoryOnly = true;
    if (choice.chosen) {
        LabelLine->setText(DecodeText(choice.lineId));
        LabelRoute->setText(DecodeText(choice.routeId));
        FillStopMenus(choice.stopNames);
        // Clicking the first stop item runs the whole stop update, as a user click would. On an
        // empty submenu value(0) is null and StopItemClick returns.
        StopItemClick(ItemFirstStop->actions().value(0));
        BitBtnDaysSelected->setEnabled(true);
    }

    // The calendar is rebuilt from the days just listed, also when no route was chosen.
    FormCalendar->RebuildGrid(entries);
    if (choice.chosen)
        BitBtnDaysSelected->setText(QString::fromStdString(DaysSelectedText));
    if (!DaysSelectedText.empty() && DaysSelectedText[0] != '0')
        RegraphTrajectoryOnly = false;
    RegraphAll();
}

void TFormMain::FillStopMenus(const std::vector<std::string> &stopNames)
{
    ItemFirstStop->clear();
    ItemLastStop->clear();
    stopNames_.clear();
    // Each stop gets one checkable item in each submenu. The item carries the stop's index as data
    // and is named after the submenu plus that index, such as ItemFirstStop0. It also takes the
    // submenu's status tip and help context.
    for (std::size_t m = 0; m < stopNames.size(); m++) {
        const QString name = DecodeText(stopNames[m]);
        stopNames_ << name;
        for (QMenu *menu : {ItemFirstStop, ItemLastStop}) {
            QAction *item = menu->addAction(MenuCaption(name));
            item->setObjectName(QString("%1%2").arg(menu->objectName()).arg(m));
            item->setData(static_cast<int>(m));
            item->setCheckable(true);
            item->setStatusTip(menu->menuAction()->statusTip());
            SetHelpContext(item, HelpContextOf(menu));
            connect(item, &QAction::triggered, this, [this, item] { StopItemClick(item); });
        }
    }
    const QList<QAction *> first = ItemFirstStop->actions(), last = ItemLastStop->actions();
    // With no stops there is nothing to disable or check, and back() and front() need a non-empty
    // list.
    if (first.isEmpty())
        return;
    // The last stop cannot start a range and the first cannot end one, so those two items start
    // disabled. The first and last stops start checked.
    first.back()->setEnabled(false);
    last.front()->setEnabled(false);
    first.front()->setChecked(true);
    last.back()->setChecked(true);
}

// ---- Stops ----

void TFormMain::StopItemClick(QAction *sender)
{
    if (!sender)
        return;
    // An action in neither submenu is taken as a first-stop item, and indexOf then rejects it.
    const bool lastStop = ItemLastStop->actions().contains(sender);
    QMenu *menu = lastStop ? ItemLastStop : ItemFirstStop;
    const QList<QAction *> items = menu->actions();
    const int position = static_cast<int>(items.indexOf(sender));
    if (position < 0)
        return;
    // Unchecking every item before checking the sender leaves exactly one checked item in that
    // submenu.
    for (QAction *item : items)
        item->setChecked(false);
    sender->setChecked(true);

    QMenu *other = lastStop ? ItemFirstStop : ItemLastStop;
    std::vector<bool> enabled;
    // Choosing a last stop recomputes which first-stop items stay enabled, and a first stop does
    // the reverse. The function gets the other submenu's item count and the index just set.
    if (lastStop) {
        LastStopIndex = position;
        enabled = FirstStopItemsEnabled(static_cast<std::int32_t>(other->actions().size()), LastStopIndex);
    } else {
        FirstStopIndex = position;
        enabled = LastStopItemsEnabled(static_cast<std::int32_t>(other->actions().size()), FirstStopIndex);
    }
    const QList<QAction *> otherItems = other->actions();
    for (qsizetype i = 0; i < otherItems.size(); i++)
        otherItems[i]->setEnabled(enabled[static_cast<std::size_t>(i)]);

    // The combo boxes are refilled from the new indices before the regraph.
    FillStopCombos();
    RegraphAll();
}

void TFormMain::FillStopCombos()
{
    // StopCombosFor gives each combo box a window of stopNames_ (first index and count) and the
    // entry to show. QStringList::mid copies that window.
    const StopCombos combos = StopCombosFor(static_cast<std::int32_t>(stopNames_.size()), FirstStopIndex, LastStopIndex);
    // While the flag is set, ComboBoxStopRangeSelect ignores every activation; the flag is cleared
    // at the end.
    fillingStopCombos_ = true;
    ComboBoxFrom->clear();
    ComboBoxFrom->addItems(stopNames_.mid(combos.fromFirst, combos.fromCount));
    ComboBoxFrom->setCurrentIndex(combos.fromIndex);
    ComboBoxTo->clear();
    ComboBoxTo->addItems(stopNames_.mid(combos.toFirst, combos.toCount));
    ComboBoxTo->setCurrentIndex(combos.toIndex);
    fillingStopCombos_ = false;
}

void TFormMain::ComboBoxStopRangeSelect(QComboBox *sender, int index)
{
    if (fillingStopCombos_ || index < 0)
        return;
    if (sender == ComboBoxFrom) {
        // The from combo's index is used as a first-stop position as it is. The to combo's index
        // is mapped by LastStopItemOfCombo, from the combo's count, to a last-stop position. For a
        // position out of range, value() gives null and StopItemClick ignores it.
        StopItemClick(ItemFirstStop->actions().value(index));
    } else if (sender == ComboBoxTo) {
        const std::int32_t item = LastStopItemOfCombo(static_cast<std::int32_t>(ItemLastStop->actions().size()),
                                                      ComboBoxTo->count(), index);
        StopItemClick(ItemLastStop->actions().value(item));
    }
}

// ---- Select menu, days and times ----

void TFormMain::ItemSelectClick()
{
    // The stop submenus and the Dates item need listed days. Without any, the days button also
    // goes back to NO_DAYS_SELECTED; the Times item is not affected.
    const bool haveDays = DayDBaseFileListBox->count() > 0;
    ItemFirstStop->menuAction()->setEnabled(haveDays);
    ItemLastStop->menuAction()->setEnabled(haveDays);
    ItemDates->setEnabled(haveDays);
    if (!haveDays)
        BitBtnDaysSelected->setText(NO_DAYS_SELECTED);
}

void TFormMain::ItemDatesClick()
{
    if (DayDBaseFileListBox->count() == 0)
        return;
    // After the calendar closes, its days text becomes the caption and a full regraph follows,
    // even if the selection did not change. DataViewed makes ConfirmExit ask before closing.
    ShowModal(FormCalendar);
    BitBtnDaysSelected->setText(QString::fromStdString(DaysSelectedText));
    DataViewed = true;
    RegraphTrajectoryOnly = false;
    RegraphAll();
}

void TFormMain::ChangeTimesClick()
{
    ConnectSelectionDialogs();
    ShowModal(FormTimes);
}

void TFormMain::SetTimeRange(int From, int To)
{
    // The range must have From no later than To.
    QUELBAR_ASSERT(From <= To, "TFormMain::SetTimeRange");
    // An unchanged range skips the captions and the regraph.
    if (From == EarliestDeparture && To == LatestDeparture)
        return;
    EarliestDeparture = From;
    LatestDeparture = To;
    // The times are kept as integers and shown on the buttons in TIME_AS_HHMM form.
    BitBtnEarliestTime->setText(QString::fromStdString(IntToTime(TIME_AS_HHMM, EarliestDeparture)));
    BitBtnLatestTime->setText(QString::fromStdString(IntToTime(TIME_AS_HHMM, LatestDeparture)));
    RegraphAll();
}

// ---- Day list ----

std::string TFormMain::DayFileName(const QString &entry) const
{
    // The :: calls the free DayFileName, not this member.
    return ::DayFileName(entry.toStdString());
}

void TFormMain::DayDBaseFileListBoxMouseMove(const QPoint &position)
{
    const QListWidgetItem *item = DayDBaseFileListBox->itemAt(position);
    // Over no entry the status text is cleared.
    StatusBarPanel0->setText(item ? DecodeText(DayEntryStatusText(item->text().toStdString())) : QString());
}

// ---- File > Open ----

void TFormMain::ItemOpenClick()
{
    // Cancel or an empty selection opens nothing.
    if (OpenDialog->exec() != QDialog::Accepted || OpenDialog->selectedFiles().isEmpty())
        return;
    OpenBaseFile(QFile::encodeName(OpenDialog->selectedFiles().front()).toStdString());
}

// Loads the day only to check that it opens and to read its date. It then derives the line-route
// and company directories from the path and selects the company, the line route and the day in the
// lists.
void TFormMain::OpenBaseFile(const fs::path &file)
{
    Qdb_handle day = qdb_load(file.c_str());
    if (!day) {
        ShowError(PROCESSING_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMain::ItemOpenClick",
                  "Cannot open base file \"%s\":\n%s", file.c_str(), qdb_error_message);
        return;
    }
    const std::string dateText = IntToDate(DATE_AS_YYYYMMDD, qdb_date(day));
    // The handle is closed once the date is read; only the date text is used below.
    qdb_close(day);

    std::error_code error;
    // A path that cannot be made absolute ends the open without a message. lexically_normal then
    // removes "." and ".." so that the parent directories are the real ones.
    fs::path absolute = fs::absolute(file, error);
    if (error)
        return;
    absolute = absolute.lexically_normal();
    const fs::path lineRouteDirectory = absolute.parent_path();
    const std::string code = lineRouteDirectory.filename().string();
    const fs::path company = lineRouteDirectory.parent_path();
    Qdb_filename_parts parts;
    qdb_parse_filename(absolute.filename().c_str(), &parts);
    // The file's directory must have a name exactly LINE_ROUTE_CODE_LENGTH long and a parent of
    // its own. The code parsed from the file name must equal that directory name. Otherwise
    // nothing is selected and no message is shown.
    if (code.size() != LINE_ROUTE_CODE_LENGTH || company == lineRouteDirectory || parts.code != code)
        return;

    // The scan runs for the company directory, also when the list shows it already.
    const fs::path before = DirectoryListBox->Directory();
    DirectoryListBox->SetDirectory(company);
    if (DirectoryListBox->Directory() == before)
        DirectoryListBoxChange();

    // Each lookup takes the last matching row. The route is found by its key among the stored
    // bytes, and the day by its date text as a prefix of the shown entries.
    const int routeRow = LastRowWithPrefix(LineRouteListBox, LineRouteKey(code), true);
    if (routeRow < 0)
        return;
    SelectRow(LineRouteListBox, routeRow);
    // The click fills the day list that the date is then looked up in.
    LineRouteListBoxClick();
    const int dayRow = LastRowWithPrefix(DayDBaseFileListBox, dateText, false);
    if (dayRow < 0)
        return;
    SelectRow(DayDBaseFileListBox, dayRow);
    DayDBaseFileListBoxClick();
}
