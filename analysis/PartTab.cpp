/*
 * Builds the partition window's own menus, whose items carry integer tags in their data, and wires
 * them to handlers that write a setting into analysis_ and then call Repartition to recompute,
 * redraw and reload the grid. FormShow first synchronises the bound menus from analysis_, then
 * hands the program input and the checked attainability to analysis_.Show. Mouse presses, moves
 * and releases on the graph go through analysis_ together with the passing-moments store to grab
 * and drag trips or boundaries. The constructor must build every menu before inserting them into
 * the menu bar and before applying the default tolerance.
 */
#include "analysis/PartTab.h"

#include "analysis/FormPassingMoments.h"
#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "graphs/MainWindowLink.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <tuple>

namespace {

// The tolerance items in their menu order (2:50 stands before 2:40).
const QList<QPair<const char *, int>> TOLERANCE_ITEMS = {
    {"0:30", 30},  {"0:40", 40},  {"0:50", 50},  {"&1:00", 60},  {"1:10", 70},  {"1:20", 80},
    {"1:30", 90},  {"1:40", 100}, {"1:50", 110}, {"&2:00", 120}, {"2:10", 130}, {"2:20", 140},
    {"2:30", 150}, {"2:50", 170}, {"2:40", 160}, {"&3:00", 180},
};
// The INVISIBLE item is added but hidden by AddTagMenu, so tag 90 stays in the group where
// ItemWithTag can find and check it, yet the user is never offered it.
const QList<QPair<const char *, int>> MINIMUM_ITEMS = {
    {"&50%", 50}, {"55%", 55}, {"&60%", 60}, {"65%", 65}, {"&70%", 70},
    {"75%", 75},  {"&80%", 80}, {"85%", 85}, {"INVISIBLE", 90},
};
const QList<QPair<const char *, int>> MAXIMUM_ITEMS = {
    {"INVISIBLE", 70}, {"75%", 75}, {"8&0%", 80}, {"85%", 85}, {"90%", 90},
    {"9&5%", 95},      {"9&6%", 96}, {"9&7%", 97}, {"9&8%", 98}, {"9&9%", 99},
};
// ItemSetFeasibilityClick turns these tags into fractions, e.g. 85 becomes 0.85.
const QList<QPair<const char *, int>> ATTAINABILITY_ITEMS = {
    {"&75 %", 75}, {"&80 %", 80}, {"8&5 %", 85}, {"&90%", 90},
};

// Reads the tag that AddTagMenu stored in the item's data; a null item counts as 0.
int TagOf(const QAction *item)
{
    return item ? item->data().toInt() : 0;
}

} // namespace

// The order of steps matters: the menu bar's last action is taken as the Window menu only after
// all six menus exist, and the default tolerance is applied while the window is still hidden, so
// no repartition runs yet.
TFormPart::TFormPart(QWidget *parent)
    : TGraphWindow("TFormPart",
                   {"Graph with route section times and attainability based periods",
                    "Graph with route section times and tolerance based periods"},
                   parent),
      analysis_(&StringGrid->Table())
{
    // The heading column shows its longest label whole.
    StringGrid->FitColWidth(0, {PART_COUNTS_LABEL}, StringGrid->columnWidth(0));
    proportional_ = AddViewItem("ItemProportional", "&Proportional spacing", true);
    // FormShow copies this item's state into analysis_.useGrossTime, so a change applies from the
    // next show.
    useGrossTime_ = AddViewItem("ItemUseGrossTime", "Use &gross times", false);
    ItemView->addSeparator();
    // A QActionGroup is exclusive by default, so only one of the two end-stop items is checked at
    // a time.
    auto *endStop = new QActionGroup(this);
    arrival_ = ItemView->addAction("&Arrival time at end stop");
    departure_ = ItemView->addAction("Departure time at end stop");
    for (QAction *item : {arrival_, departure_}) {
        item->setCheckable(true);
        endStop->addAction(item);
    }
    // The choice is program-wide: the handler sets DepartureTimeAtEndStop and regraphs every
    // window.
    connect(endStop, &QActionGroup::triggered, this, &TFormPart::ArrivalOrDepartureAtEndStopClick);
    // The View menu shows which end the program uses now.
    connect(ItemView, &QMenu::aboutToShow, this, [this] {
        arrival_->setChecked(!DepartureTimeAtEndStop);
        departure_->setChecked(DepartureTimeAtEndStop);
    });

    // The defaults check 70 here and 95 for the maximum; the tolerance passes -1, which matches no
    // tag, so nothing is checked until the constructor's last lines pick tag 90.
    minimumMenu_ = AddTagMenu("&Minimum attainability", MINIMUM_ITEMS, 70, &minimumGroup_);
    maximumMenu_ = AddTagMenu("Ma&ximum attainability", MAXIMUM_ITEMS, 95, &maximumGroup_);
    toleranceMenu_ = AddTagMenu("&Tolerance", TOLERANCE_ITEMS, -1, &toleranceGroup_);
    algorithmsMenu_ = new QMenu("&Algorithms", this);
    absorb_ = algorithmsMenu_->addAction("&Absorb");
    merge_ = algorithmsMenu_->addAction("Merge");
    dissolve_ = algorithmsMenu_->addAction("&Dissolve");
    // The three algorithm items are in no group, so each is switched on its own; all start
    // checked.
    for (QAction *item : {absorb_, merge_, dissolve_}) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    // The handlers invert the flag themselves, as the menu items never toggle.
    connect(absorb_, &QAction::triggered, this, [this] { ItemAbsorbClick(absorb_); });
    connect(merge_, &QAction::triggered, this, [this] { ItemMergeClick(merge_); });
    connect(dissolve_, &QAction::triggered, this, [this] { ItemDissolveClick(dissolve_); });
    // Attainability starts at 85.
    feasibilityMenu_ = AddTagMenu("Attai&nability", ATTAINABILITY_ITEMS, 85, &feasibilityGroup_);
    initializeMenu_ = new QMenu("&Initialize partitioning", this);
    calculatedPeriods_ = initializeMenu_->addAction("&From calculated periods");
    currentTimetable_ = initializeMenu_->addAction("From &current timetable");
    // The menu's triggered signal passes the clicked item, which ItemCopyPeriodsClick tells apart
    // by identity.
    connect(initializeMenu_, &QMenu::triggered, this, &TFormPart::ItemCopyPeriodsClick);

    // Each menu leads F1 to its own page; its items lead where it does.
    const QList<std::tuple<QMenu *, const char *, int>> menus = {
        {minimumMenu_, "ItemMinimumFeasibility", 560}, {maximumMenu_, "ItemMaximumFeasibility", 560},
        {toleranceMenu_, "ItemTolerance", 530},         {algorithmsMenu_, "ItemAlgorithms", 540},
        {feasibilityMenu_, "ItemFeasibility", 560},     {initializeMenu_, "ItemInitializePartitioning", 580},
    };
    // The help context goes on the menu, its menu-bar action and every item, so F1 reaches the
    // same page from each.
    for (const auto &[menu, name, context] : menus) {
        menu->menuAction()->setObjectName(name);
        SetHelpContext(menu, context);
        SetHelpContext(menu->menuAction(), context);
        for (QAction *item : menu->actions())
            SetHelpContext(item, context);
    }

    // The menus stand before the Window menu.
    QAction *windowMenu = menuBar()->actions().last();
    // Each menu is inserted before the same action, which keeps the listed order ahead of the
    // Window menu.
    for (QMenu *menu : {minimumMenu_, maximumMenu_, toleranceMenu_, algorithmsMenu_, feasibilityMenu_, initializeMenu_})
        menuBar()->insertMenu(windowMenu, menu);
    // These three stay disabled until TabChanged enables them for the tolerance tab.
    toleranceMenu_->setEnabled(false);
    algorithmsMenu_->setEnabled(false);
    feasibilityMenu_->setEnabled(false);

    connect(minimumGroup_, &QActionGroup::triggered, this, &TFormPart::ItemSetMinimumClick);
    connect(maximumGroup_, &QActionGroup::triggered, this, &TFormPart::ItemSetMaximumClick);
    connect(toleranceGroup_, &QActionGroup::triggered, this, &TFormPart::SetToleranceClick);
    connect(feasibilityGroup_, &QActionGroup::triggered, this, &TFormPart::ItemSetFeasibilityClick);
    // Recomputed on each opening, so the enabled bounds always follow the current opposite bound.
    connect(minimumMenu_, &QMenu::aboutToShow, this, &TFormPart::ItemMinimumFeasibilityClick);
    connect(maximumMenu_, &QMenu::aboutToShow, this, &TFormPart::ItemMaximumFeasibilityClick);

    // Opened by ImageMouse on a right click that does not grab a boundary.
    imagePopup_ = new QMenu(this);
    insertBoundary_ = imagePopup_->addAction("&Insert boundary", this, &TFormPart::ItemInsertboundaryClick);

    // Tag 90 is the "1:30" item; because the window is not visible yet, SetToleranceClick only
    // stores and checks it.
    SetToleranceClick(ItemWithTag(toleranceMenu_, 90));
    TabChanged(0);
}

// The new exclusive group is handed back through group; the item whose tag equals checkedTag is
// checked, and a tag found in no item leaves all unchecked.
QMenu *TFormPart::AddTagMenu(const char *caption, const QList<QPair<const char *, int>> &items, int checkedTag,
                             QActionGroup **group)
{
    auto *menu = new QMenu(caption, this);
    *group = new QActionGroup(this);
    (*group)->setExclusive(true);
    for (const auto &[text, tag] : items) {
        QAction *item = menu->addAction(text);
        item->setCheckable(true);
        item->setData(tag);
        item->setChecked(tag == checkedTag);
        item->setVisible(QString(text) != "INVISIBLE");
        (*group)->addAction(item);
    }
    return menu;
}

// Linear search returning the first match; hidden items are included because actions() lists them
// too.
QAction *TFormPart::ItemWithTag(QMenu *menu, int tag)
{
    for (QAction *item : menu->actions())
        if (item->data().toInt() == tag)
            return item;
    return nullptr;
}

bool TFormPart::IsTimeCell(int col, int row) const
{
    return PartIsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormPart::CellTarget(int col, int row) const
{
    return SlotCellJump(analysis_.collection, col, row);
}

// analysis_ decides from the company attainability percent; with no choice the menus stay as they
// are. Each field checks an item only when one carries that tag, and setChecked in an exclusive
// group unchecks the rest without emitting triggered, so no repartition follows.
void TFormPart::SynchroniseMenus()
{
    const std::optional<AttainabilityMenuChoice> choice =
        analysis_.SynchroniseMenus(AttainabilityPercent(CompanyAttainability));
    if (!choice)
        return;
    if (choice->minimum)
        if (QAction *item = ItemWithTag(minimumMenu_, *choice->minimum))
            item->setChecked(true);
    if (choice->maximum)
        if (QAction *item = ItemWithTag(maximumMenu_, *choice->maximum))
            item->setChecked(true);
    if (choice->attainability)
        if (QAction *item = ItemWithTag(feasibilityMenu_, *choice->attainability))
            item->setChecked(true);
}

// The menus are synchronised first so the attainability read next reflects them; with no checked
// item the percent passed is empty.
void TFormPart::FormShow()
{
    SynchroniseMenus();
    analysis_.useGrossTime = useGrossTime_->isChecked();
    QAction *attainability = feasibilityGroup_->checkedAction();
    const std::optional<int> percent = attainability ? std::optional<int>(TagOf(attainability)) : std::nullopt;
    analysis_.Show(CollectInputFromProgram(), SlotRunInputFromProgram(), percent, TripTimeStepSize, ShowTimesAsMMSS);
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

// Copies the window's current tab, spacing and zooms into a PartView for analysis_ to draw with.
void TFormPart::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                          int bottomMargin, int height)
{
    PartView view;
    const GraphView current = WindowGraphView(*this, proportional_->isChecked());
    view.tab = current.tab;
    view.proportional = current.proportionalSpacing;
    view.horizontalZoom = current.horizontal;
    view.verticalZoom = current.vertical;
    view.store = &FormPassingMomentsStore();
    view.tripTimeStep = TripTimeStepSize;
    analysis_.DrawImage(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}

void TFormPart::TabControlChange(int index)
{
    TGraphWindow::TabControlChange(index);
    TabChanged(index);
}

// Only the attainability and tolerance tabs change the enabling; other tabs keep whatever the last
// of these two set.
void TFormPart::TabChanged(int index)
{
    if (index == PART_TAB_ATTAINABILITY || index == PART_TAB_TOLERANCE) {
        const bool tolerance = index == PART_TAB_TOLERANCE;
        toleranceMenu_->setEnabled(tolerance);
        algorithmsMenu_->setEnabled(tolerance);
        feasibilityMenu_->setEnabled(tolerance);
        minimumMenu_->setEnabled(!tolerance);
        maximumMenu_->setEnabled(!tolerance);
    }
}

// Recomputes from data already collected, with the current settings, then redraws the graph and
// reloads the table.
void TFormPart::Repartition()
{
    analysis_.Recompute(TripTimeStepSize, ShowTimesAsMMSS);
    Redraw();
    StringGrid->Reload();
}

// Tags are the labels in seconds, e.g. "2:00" gives 120. The recompute waits while the window is
// hidden, as it is during construction.
void TFormPart::SetToleranceClick(QAction *item)
{
    analysis_.settings.Tolerance = TagOf(item);
    AssertCheck(analysis_.settings.Tolerance <= MAXTOLERANCE, "Tolerance <= MAXTOLERANCE",
                "TFormPart::SetToleranceClick", __FILE__, __LINE__);
    item->setChecked(true);
    if (isVisible())
        Repartition();
}

void TFormPart::ItemAbsorbClick(QAction *item)
{
    // The flag is inverted and the item then set from it, so item and flag always agree.
    analysis_.settings.AlgorithmAbsorb = !analysis_.settings.AlgorithmAbsorb;
    item->setChecked(analysis_.settings.AlgorithmAbsorb);
    Repartition();
}

void TFormPart::ItemMergeClick(QAction *item)
{
    analysis_.settings.AlgorithmMerge = !analysis_.settings.AlgorithmMerge;
    item->setChecked(analysis_.settings.AlgorithmMerge);
    Repartition();
}

void TFormPart::ItemDissolveClick(QAction *item)
{
    analysis_.settings.AlgorithmDissolve = !analysis_.settings.AlgorithmDissolve;
    item->setChecked(analysis_.settings.AlgorithmDissolve);
    Repartition();
}

void TFormPart::ItemSetFeasibilityClick(QAction *item)
{
    // E.g. tag 90 gives 0.9 as a float.
    analysis_.daysUsed.da_Percentage = static_cast<float>(TagOf(item) * 0.01);
    item->setChecked(true);
    Repartition();
}

void TFormPart::ItemSetMinimumClick(QAction *item)
{
    // E.g. tag 70 gives 0.70; ItemMaximumFeasibilityClick keeps the maximum at or above it.
    analysis_.settings.MinimumAttainability = TagOf(item) * 0.01;
    item->setChecked(true);
    Repartition();
}

void TFormPart::ItemSetMaximumClick(QAction *item)
{
    analysis_.settings.MaximumAttainability = TagOf(item) * 0.01;
    item->setChecked(true);
    Repartition();
}

// E.g. with maximum 80 checked, the minimum items up to 80 stay enabled and 85 and the hidden 90
// are disabled; with no maximum checked the limit 100 enables all.
void TFormPart::ItemMinimumFeasibilityClick()
{
    QAction *maximum = maximumGroup_->checkedAction();
    const int limit = maximum ? TagOf(maximum) : 100;
    for (QAction *item : minimumMenu_->actions())
        item->setEnabled(TagOf(item) <= limit);
}

// E.g. with minimum 70 checked, every maximum item from the hidden 70 to 99 is enabled; with no
// minimum checked the limit 0 enables all.
void TFormPart::ItemMaximumFeasibilityClick()
{
    QAction *minimum = minimumGroup_->checkedAction();
    const int limit = minimum ? TagOf(minimum) : 0;
    for (QAction *item : maximumMenu_->actions())
        item->setEnabled(TagOf(item) >= limit);
}

// Any item other than currentTimetable_ counts as calculated periods. When analysis_ declines,
// nothing is redrawn; otherwise this graph and the passing-moments window are both refreshed.
void TFormPart::ItemCopyPeriodsClick(QAction *item)
{
    const InitialPeriods initial =
        item == currentTimetable_ ? InitialPeriods::CurrentTimetable : InitialPeriods::Calculated;
    const int tab = TabControl->currentIndex();
    if (!analysis_.InitializePartitioning(FormPassingMomentsStore(), initial, tab))
        return;
    Redraw();
    ShowOrRedrawPassingMoments();
}

void TFormPart::ItemInsertboundaryClick()
{
    analysis_.InsertBoundary(FormPassingMomentsStore());
    Redraw();
}

// The clicked item is checked explicitly before the global flag is read back from departure_.
void TFormPart::ArrivalOrDepartureAtEndStopClick(QAction *item)
{
    item->setChecked(true);
    DepartureTimeAtEndStop = departure_->isChecked();
    MainWindow().RegraphAll();
}

// Returns true when the event was handled here. A press must first be accepted by MouseDown; then
// a right click off a boundary opens the popup, and a left click draws the grab and sets a
// horizontal cursor for a boundary, a vertical one otherwise.
bool TFormPart::ImageMouse(QMouseEvent *event)
{
    PassingMomentsStore &store = FormPassingMomentsStore();
    const QPoint point = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!analysis_.MouseDown(store, point.x(), point.y()))
            return false;
        if (event->button() == Qt::RightButton && !analysis_.Drag().DragBoundary) {
            imagePopup_->popup(event->globalPosition().toPoint());
            return true;
        }
        if (event->button() == Qt::LeftButton) {
            DrawOnGraph([&](Canvas &canvas) { analysis_.DrawGrab(canvas, store); });
            ImageGraph->setCursor(analysis_.Drag().DragBoundary ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
        return true;
    case QEvent::MouseMove:
        // A move drags only while a trip is grabbed (DragTrip not negative) and the left button is
        // held.
        if (analysis_.Drag().DragTrip < 0 || !(event->buttons() & Qt::LeftButton))
            return false;
        DrawOnGraph([&](Canvas &canvas) { analysis_.MouseMove(canvas, point.x(), point.y(), TripTimeStepSize); });
        return true;
    case QEvent::MouseButtonRelease:
        // Release finishes the drag in the store, restores the cursor and redraws the whole graph.
        if (analysis_.Drag().DragTrip < 0 || event->button() != Qt::LeftButton)
            return false;
        analysis_.MouseUp(store);
        ImageGraph->unsetCursor();
        Redraw();
        return true;
    default:
        return false;
    }
}
