/*
 * Builds and drives the data collection window: its menus, a grid and an info label, with a
 * CollectTable that fills the grid's table. Showing the window queues FormShow through a zero
 * timer. FormShow makes sure there is a field set (the default one if none has been taken),
 * collects with the options read from the checked View and Layout items, reloads the grid, fits
 * the column widths and sets the info label. Every View and Layout item re-collects through
 * ItemRegraphClick, which does nothing while Collecting is set, as cell selection also does. Save,
 * Save as and Print pass the grid and the collection's summary to the shared graph-window
 * routines, and Print also passes the column templates that FitColWidths records.
 */
#include "reports/FormCollect.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "platform/WaitCursor.h"
#include "reports/FieldSet.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace {

// Help contexts: the File items share the graph windows' topics; the View
// and Layout items the topic of a graph window's View menu.
constexpr int HELP_FILE_MENU = 110;
constexpr int HELP_SAVE = 111;
constexpr int HELP_SAVE_AS = 112;
constexpr int HELP_PRINT = 113;
constexpr int HELP_CLOSE = 115;
constexpr int HELP_RECOLLECT = 116;
constexpr int HELP_VIEW_MENU = 190;

// Gives each item an object name and a help context, and returns it so that the caller can connect
// it or make it checkable.
QAction *MenuItem(QMenu *menu, const char *name, const char *caption, int helpContext)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    SetHelpContext(item, helpContext);
    return item;
}

} // namespace

TFormCollect::TFormCollect(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("FormCollect");
    setWindowTitle("Collect");
    SetHelpKeyword(this, "CO");

    ItemFile = menuBar()->addMenu("&File");
    // In the menu bar a QMenu appears as its menuAction, so that action gets the object name.
    ItemFile->menuAction()->setObjectName("ItemFile");
    SetHelpContext(ItemFile, HELP_FILE_MENU);
    ItemRegraph = MenuItem(ItemFile, "ItemRegraph", "&Re-collect", HELP_RECOLLECT);
    ItemSave = MenuItem(ItemFile, "ItemSave", "&Save", HELP_SAVE);
    ItemSaveAs = MenuItem(ItemFile, "ItemSaveAs", "Save &as ...", HELP_SAVE_AS);
    ItemPrint = MenuItem(ItemFile, "ItemPrint", "&Print ...", HELP_PRINT);
    ItemFile->addSeparator();
    ItemClose = MenuItem(ItemFile, "ItemClose", "&Close", HELP_CLOSE);
    connect(ItemRegraph, &QAction::triggered, this, &TFormCollect::ItemRegraphClick);
    connect(ItemSave, &QAction::triggered, this, &TFormCollect::ItemSaveClick);
    connect(ItemSaveAs, &QAction::triggered, this, &TFormCollect::ItemSaveAsClick);
    connect(ItemPrint, &QAction::triggered, this, &TFormCollect::ItemPrintClick);
    connect(ItemClose, &QAction::triggered, this, &TFormCollect::ItemCloseClick);

    ItemView = menuBar()->addMenu("&View");
    ItemView->menuAction()->setObjectName("ItemView");
    SetHelpContext(ItemView, HELP_VIEW_MENU);
    // A QActionGroup is exclusive by default, so exactly one item per group stays checked; the
    // "regardless" item starts checked.
    auto *times = new QActionGroup(this);
    ItemSelectTripsRegardlessOfTimeReliabilityStatus =
        RadioItem(ItemView, times, "ItemSelectTripsRegardlessOfTimeReliabilityStatus",
                  "&Select trips regardless of time reliability status", true);
    ItemSelectTripsWithReliableTimes =
        RadioItem(ItemView, times, "ItemSelectTripsWithReliableTimes", "Select trips with &reliable times", false);
    ItemSelectTripsWithUnreliableTimes = RadioItem(ItemView, times, "ItemSelectTripsWithUnreliableTimes",
                                                   "Select trips with &unreliable times", false);
    ItemView->addSeparator();
    auto *passengers = new QActionGroup(this);
    ItemSelectTripsRegardlessOfPassengerCountStatus =
        RadioItem(ItemView, passengers, "ItemSelectTripsRegardlessOfPassengerCountStatus",
                  "Select &trips regardless of passenger count status", true);
    ItemSelectTripsWithoutPassengerCounts = RadioItem(ItemView, passengers, "ItemSelectTripsWithoutPassengerCounts",
                                                      "Select trips &without passenger counts", false);
    ItemSelectTripsWithPassengerCountsRegardlessOfReliability =
        RadioItem(ItemView, passengers, "ItemSelectTripsWithPassengerCountsRegardlessOfReliability",
                  "Select trips with passenger counts regardl&ess of reliability", false);
    ItemSelectTripsWithReliablePassengerCounts =
        RadioItem(ItemView, passengers, "ItemSelectTripsWithReliablePassengerCounts",
                  "Select trips with reliable passenger &counts", false);
    ItemSelectTripsWithUnreliablePassengerCounts =
        RadioItem(ItemView, passengers, "ItemSelectTripsWithUnreliablePassengerCounts",
                  "Select trips with unre&liable passenger counts", false);
    // Connected only after both groups exist. The separator is skipped because it is also among
    // the menu's actions. Each lambda captures its own item, so the handler receives the item that
    // was chosen.
    for (QAction *item : ItemView->actions())
        if (!item->isSeparator())
            connect(item, &QAction::triggered, this, [this, item] { ItemCheckAndReCollectClick(item); });

    ItemLayout = menuBar()->addMenu("&Layout");
    ItemLayout->menuAction()->setObjectName("ItemLayout");
    SetHelpContext(ItemLayout, HELP_VIEW_MENU);
    auto *layouts = new QActionGroup(this);
    ItemOneRowPerStop = RadioItem(ItemLayout, layouts, "ItemOneRowPerStop", "One row per stop", true);
    ItemOneRowPerTrip = RadioItem(ItemLayout, layouts, "ItemOneRowPerTrip", "One row per trip", false);
    ItemOneColumnPerStop = RadioItem(ItemLayout, layouts, "ItemOneColumnPerStop", "One column per stop", false);
    ItemOneColumnPerTrip = RadioItem(ItemLayout, layouts, "ItemOneColumnPerTrip", "One column per trip", false);
    // The Layout menu has no separator, so every one of its actions is connected.
    for (QAction *item : ItemLayout->actions())
        connect(item, &QAction::triggered, this, [this, item] { ItemSetLayoutClick(item); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGridData = new TStringGrid(central);
    StringGridData->setObjectName("StringGridData");
    LabelInfo = new QLabel(central);
    LabelInfo->setObjectName("LabelInfo");
    // Stretch factor 1: the grid takes all the spare height and the label keeps its own height.
    layout->addWidget(StringGridData, 1);
    layout->addWidget(LabelInfo);
    setCentralWidget(central);
    connect(StringGridData, &TStringGrid::CellSelected, this, &TFormCollect::StringGridDataSelectCell);
    // CollectTable keeps a pointer to the grid's table. collect_ is a member, so it is destroyed
    // before the QMainWindow base deletes the grid, its child, and the pointer never outlives the
    // table.
    collect_ = std::make_unique<CollectTable>(&StringGridData->Table());
    resize(800, 500);
}

QAction *TFormCollect::RadioItem(QMenu *menu, QActionGroup *group, const char *name, const char *caption,
                                 bool checked)
{
    QAction *item = MenuItem(menu, name, caption, HELP_VIEW_MENU);
    item->setCheckable(true);
    item->setChecked(checked);
    group->addAction(item);
    return item;
}

bool TFormCollect::LoadFieldSet(const std::string &file)
{
    std::vector<std::string> names;
    // An empty file name stands for the built-in selection; no file is read for it.
    if (file.empty()) {
        names = DefaultFieldSelection();
    } else {
        std::string message;
        if (!ReadFieldSet(file, names, message)) {
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "Collect", "%s", message.c_str());
            return false;
        }
    }
    std::vector<int> ids;
    std::string message;
    // Names are turned into field ids here. Any failure returns before the current field set is
    // touched, so it stays as it was.
    if (!ResolveFieldSet(names, ids, message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "LoadFieldSet", "File %s: %s", file.c_str(),
                  message.c_str());
        return false;
    }
    // The names and their ids are replaced together, so the list and the collection always
    // describe the same fields.
    fieldSetList_ = std::move(names);
    collect_->SetFields(std::move(ids));
    ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONINFORMATION, "Success", "Field set \"%s\" loaded", file.c_str());
    return true;
}

CollectOptions TFormCollect::Options() const
{
    CollectOptions options;
    // The first checked item wins. The "regardless" or OneRowPerStop item is never read itself: it
    // is what remains when no other item in its group is checked.
    options.layout = ItemOneRowPerTrip->isChecked()      ? CollectLayout::OneRowPerTrip
                     : ItemOneColumnPerStop->isChecked() ? CollectLayout::OneColumnPerStop
                     : ItemOneColumnPerTrip->isChecked() ? CollectLayout::OneColumnPerTrip
                                                         : CollectLayout::OneRowPerStop;
    options.times = ItemSelectTripsWithReliableTimes->isChecked()     ? TimesFilter::Reliable
                    : ItemSelectTripsWithUnreliableTimes->isChecked() ? TimesFilter::Unreliable
                                                                      : TimesFilter::Regardless;
    options.passengers =
        ItemSelectTripsWithoutPassengerCounts->isChecked() ? PassengersFilter::WithoutCounts
        : ItemSelectTripsWithPassengerCountsRegardlessOfReliability->isChecked() ? PassengersFilter::WithCounts
        : ItemSelectTripsWithReliablePassengerCounts->isChecked()               ? PassengersFilter::ReliableCounts
        : ItemSelectTripsWithUnreliablePassengerCounts->isChecked()             ? PassengersFilter::UnreliableCounts
                                                                                : PassengersFilter::Regardless;
    // The stop range is not a menu item of this window; it comes from CollectRange.
    options.range = CollectRange;
    return options;
}

void TFormCollect::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The collection runs under a modal progress window: after the showing,
    // not inside it.
    if (showPending_)
        return;
    showPending_ = true;
    QTimer::singleShot(0, this, [this] {
        showPending_ = false;
        if (isVisible())
            FormShow();
    });
}

void TFormCollect::FormShow()
{
    // Without a field set the default one is taken first. If even that fails, nothing is collected
    // and the grid keeps its old contents.
    if (!fieldSetList_ && !LoadFieldSet(""))
        return;
    // The wait cursor lasts until this function returns, so it covers the collection, the reload
    // and the width fitting.
    WaitCursor wait;
    collect_->Collect(CollectInputFromProgram(), Options());
    StringGridData->Reload();
    FitColWidths();
    LabelInfo->setText(QString::fromStdString(collect_->InfoLabel()));
}

// Example: in a column of many trips the samples "12:05:00" and "7" become "12:05:00  " and "7  ".
// Each distinct text is measured once, and the wider one sets the column's width.
void TFormCollect::FitColWidths()
{
    // Each text followed by two blanks, as wide as the widest of its column.
    // Columns of many trips repeat the same few samples: each measured once.
    // The widest texts of the label column and of all data columns are the
    // printout's column templates.
    std::unordered_map<std::string, int> measured;
    const int cols = StringGridData->Table().colCount();
    std::vector<int> widths(static_cast<std::size_t>(cols), 0);
    int widestData = 0;
    // The templates are reset on each fit, so that none is carried over from a previous layout or
    // field set.
    firstColumnTemplate_ = columnTemplate_ = "00  ";
    for (int col = 0; col < cols; ++col) {
        int &width = widths[static_cast<std::size_t>(col)];
        for (std::string &sample : collect_->WidthSamples(col)) {
            sample += "  ";
            // Each sample is moved into the map only when it is new; otherwise it is left
            // untouched. at->first is used from here on because sample may have been moved from.
            auto [at, added] = measured.try_emplace(std::move(sample), 0);
            if (added)
                at->second = StringGridData->TextWidth(at->first);
            // The comparison is strict, so on a tie the first widest sample stays the template.
            if (at->second > width) {
                width = at->second;
                if (col == 0)
                    firstColumnTemplate_ = at->first;
            }
            if (col > 0 && at->second > widestData) {
                widestData = at->second;
                columnTemplate_ = at->first;
            }
        }
        // A column that has no samples, or only samples of zero width, gets the grid's default
        // width.
        if (width == 0)
            width = StringGridData->DefaultColWidth();
    }
    StringGridData->SetColWidths(std::move(widths));
}

std::optional<CellJump> TFormCollect::CellTarget(int col, int row) const
{
    const std::optional<CollectCellKey> target = collect_->CellTarget(col, row);
    // Only an eight-character date yields a jump. It is split 4-2-2 with slashes, so "YYYYMMDD"
    // becomes "YYYY/MM/DD". Any other length, or a cell with no target, leads nowhere.
    if (!target || target->date.size() != 8)
        return std::nullopt;
    const std::string &d = target->date;
    return CellJump{d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2), "", 0, 3, target->trip};
}

void TFormCollect::StringGridDataSelectCell(int col, int row)
{
    // A click during a collection is ignored, because the table is being refilled.
    if (Collecting)
        return;
    if (const std::optional<CellJump> jump = CellTarget(col, row))
        SelectCell(jump->dateText, jump->timeText, jump->stop, jump->column, jump->trip);
}

void TFormCollect::ItemRegraphClick()
{
    if (Collecting)
        return;
    FormShow();
}

void TFormCollect::ItemSaveClick()
{
    std::string image;
    // The image argument is passed empty. TableFileName is passed so that the shared save routine
    // can use it and keep it between saves.
    Save(StringGridData, "Collect", &collect_->Summary(), image, TableFileName);
}

void TFormCollect::ItemSaveAsClick()
{
    std::string image;
    SaveAs(StringGridData, "Collect", &collect_->Summary(), image, TableFileName);
}

void TFormCollect::ItemPrintClick()
{
    PrintIt(StringGridData, "Collect", &collect_->Summary(), {}, firstColumnTemplate_, columnTemplate_, 1, {});
}

void TFormCollect::ItemCheckAndReCollectClick(QAction *sender)
{
    // Makes sure the chosen item is checked before ItemRegraphClick reads Options().
    sender->setChecked(true);
    ItemRegraphClick();
}

void TFormCollect::ItemSetLayoutClick(QAction *sender)
{
    sender->setChecked(true);
    ItemRegraphClick();
}

void TFormCollect::ItemCloseClick()
{
    close();
}
