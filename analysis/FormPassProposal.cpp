// The proposed schedule in the passing-moments window (see FormPassProposal.h).
#include "analysis/FormPassProposal.h"

#include "analysis/FormPass.h"
#include "analysis/FormPassingMoments.h"
#include "graphs/Collector.h"
#include "graphs/MainWindowLink.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>

namespace {

// A checkable item that joins group; a QActionGroup is exclusive by default, so checking one item
// unchecks the others of its group.
QAction *RadioItem(QMenu *menu, QActionGroup *group, const char *name, const QString &caption, int helpContext)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    SetHelpContext(item, helpContext);
    group->addAction(item);
    return item;
}

// Each menu is inserted before the given action, so menus added one after another with the same
// anchor appear in that order ahead of it.
QMenu *AddMenu(QMainWindow *form, QAction *before, const char *name, const QString &caption, int helpContext)
{
    auto *menu = new QMenu(caption, form);
    menu->menuAction()->setObjectName(name);
    SetHelpContext(menu, helpContext);
    form->menuBar()->insertMenu(before, menu);
    return menu;
}

} // namespace

TPassProposal::TPassProposal(TFormPass *form) : QObject(form), form_(form)
{
    // The Window menu is the anchor, so the three menus sit just before it on the menu bar.
    QAction *window = form->ItemWindow->menuAction();

    ItemProposedSchedule = AddMenu(form, window, "ItemProposedSchedule", "&Proposed schedule", 720);
    ItemAccept = ItemProposedSchedule->addAction("&Accept");
    ItemAccept->setObjectName("ItemAccept");
    ItemClear = ItemProposedSchedule->addAction("&Clear");
    ItemClear->setObjectName("ItemClear");
    for (QAction *item : {ItemAccept, ItemClear}) {
        SetHelpContext(item, 720);
        // Both items share one handler, which tells Accept from Clear by the item it receives.
        connect(item, &QAction::triggered, this, [this, item] { ItemSetDrivingTimesClick(item); });
    }

    ItemSelectPeriod = AddMenu(form, window, "ItemSelectPeriod", "&Select period", 745);
    periods_ = new QActionGroup(this);
    // This hidden item is the only one ItemSelectPeriodClick keeps when it rebuilds the menu on
    // each opening.
    ItemInvisiblePeriod = ItemSelectPeriod->addAction("INVISIBLE");
    ItemInvisiblePeriod->setObjectName("ItemInvisiblePeriod");
    ItemInvisiblePeriod->setVisible(false);
    connect(ItemSelectPeriod, &QMenu::aboutToShow, this, &TPassProposal::ItemSelectPeriodClick);

    ItemShowPassingMoments = AddMenu(form, window, "ItemShowPassingMoments", "S&how passing moments", 740);
    auto *sources = new QActionGroup(this);
    ItemFromCalculatedValues =
        RadioItem(ItemShowPassingMoments, sources, "ItemFromCalculatedValues", "&From calculated values", 740);
    ItemFromCurrentTimetable =
        RadioItem(ItemShowPassingMoments, sources, "ItemFromCurrentTimetable", "From &current timetable", 740);
    ItemFromPartitioningAndPMWindow = RadioItem(ItemShowPassingMoments, sources, "ItemFromPartitioningAndPMWindow",
                                                "From &partitioning and passing moments window", 740);
    ItemFromCalculatedValues->setChecked(true);
    ItemFromPartitioningAndPMWindow->setEnabled(false); // offered by each opening of the menu
    for (QAction *item : {ItemFromCalculatedValues, ItemFromCurrentTimetable})
        connect(item, &QAction::triggered, this, [this, item] { ItemCopyValuesClick(item); });
    connect(ItemFromPartitioningAndPMWindow, &QAction::triggered, this,
            &TPassProposal::ItemFromPartitioningAndPMWindowClick);
    connect(ItemShowPassingMoments, &QMenu::aboutToShow, this, &TPassProposal::ItemShowPassingMomentsClick);

    // The hooks tie the window to this object: every recalculation refills the proposed row from
    // the checked source, and the picture's mouse events come to ImageGraphMouse.
    form->ItemAccept = ItemAccept;
    form->ProposedRowFollows = [this] { FillFromCheckedSource(); };
    form->ImageGraphMouse = [this](QMouseEvent *event) { return ImageGraphMouse(event); };
}

ProposalSection TPassProposal::Section() const
{
    const PassAnalysis &analysis = form_->Analysis();
    const PassState &state = analysis.state;
    ProposalSection section;
    section.reference = analysis.PassReference();
    section.passKinds = state.PassKinds;
    section.lowestObject = state.Lowestobject;
    // Before a collection there is no section.
    section.highestObject = section.reference ? state.Highestobject : state.Lowestobject - 1;
    section.firstWindowTrip = state.FirstWindowTrip;
    section.lastWindowTrip = state.LastWindowTrip;
    section.fromStop = analysis.Summary().da_FromStop;
    section.toStop = analysis.Summary().da_UntilStop;
    return section;
}

int TPassProposal::ObjectColumns() const
{
    const TextTable &table = form_->Analysis().Table();
    // Without a table row at ROW_PROPOSED there is nowhere to show a proposal, so no object
    // columns count.
    if (table.rowCount() <= ROW_PROPOSED)
        return 0;
    const int columns = table.colCount() - form_->Analysis().state.Fixedcols;
    // Clamped to both the section and the table: a section of 12 objects in a table with 10
    // columns past the fixed ones gives 10; fewer columns than fixed ones gives 0.
    return std::max(0, std::min(Section().Objects(), columns));
}

ProposedRow TPassProposal::ProposedRowOfTable() const
{
    ProposedRow row = form_->Analysis().Proposed();
    // Padded or cut to exactly the number of object columns.
    row.resize(static_cast<std::size_t>(ObjectColumns()));
    return row;
}

void TPassProposal::WriteRow(const ProposedRow &row)
{
    ProposedRow fitting = row;
    // Only ever cuts: a row shorter than the columns is stored as it is.
    fitting.resize(std::min(row.size(), static_cast<std::size_t>(ObjectColumns())));
    form_->Analysis().SetProposed(fitting);
}

ProposalSource TPassProposal::CheckedSource() const
{
    // The timetable item wins over the store item; with neither checked the calculated values are
    // the source.
    if (ItemFromCurrentTimetable->isChecked())
        return ProposalSource::CurrentTimetable;
    if (ItemFromPartitioningAndPMWindow->isChecked())
        return ProposalSource::Store;
    return ProposalSource::CalculatedValues;
}

void TPassProposal::FillFromCheckedSource()
{
    const PassAnalysis &analysis = form_->Analysis();
    ProposedRow calculated = analysis.PassingMomentsRow();
    // The calculated moments are fitted to the columns before ProposalFrom chooses among the
    // sources, and WriteRow fits its result again.
    calculated.resize(static_cast<std::size_t>(ObjectColumns()));
    WriteRow(ProposalFrom(CheckedSource(), Section(), calculated, FormPassingMomentsStore()));
}

void TPassProposal::ItemCopyValuesClick(QAction *item)
{
    // Checked here as well as by the group, then the table and graph show the new row.
    item->setChecked(true);
    FillFromCheckedSource();
    form_->StringGrid->Reload();
    form_->Redraw();
}

void TPassProposal::ItemFromPartitioningAndPMWindowClick()
{
    ItemCopyValuesClick(ItemFromPartitioningAndPMWindow);
}

void TPassProposal::ItemShowPassingMomentsClick()
{
    const ProposalSection section = Section();
    const PassingMomentsStore &store = FormPassingMomentsStore();
    // Both sources are tested on each opening against the current section and store, so an item
    // can become offered or withdrawn between openings.
    ItemFromCurrentTimetable->setEnabled(ProposalSourceEnabled(ProposalSource::CurrentTimetable, section, store));
    ItemFromPartitioningAndPMWindow->setEnabled(ProposalSourceEnabled(ProposalSource::Store, section, store));
}

void TPassProposal::ItemSetDrivingTimesClick(QAction *sender)
{
    // Any sender other than ItemAccept counts as Clear.
    const ProposalTransfer transfer = sender == ItemAccept ? ProposalTransfer::Accept : ProposalTransfer::Clear;
    // The table's proposed row, fitted to the object columns, is what goes to the store; the store
    // window is then shown or drawn anew.
    TransferProposal(transfer, Section(), ProposedRowOfTable(), FormPassingMomentsStore());
    ShowOrRedrawPassingMoments();
}

void TPassProposal::ItemSelectPeriodClick()
{
    for (QAction *item : ItemSelectPeriod->actions()) {
        if (item == ItemInvisiblePeriod)
            continue;
        // Items leave the group and the menu before being deleted; deleteLater defers the deletion
        // until control returns to the event loop.
        periods_->removeAction(item);
        ItemSelectPeriod->removeAction(item);
        item->deleteLater();
    }
    const ProposalSection section = Section();
    // Items come from the store for the current section, between its from-stop and to-stop.
    for (const PeriodItem &period :
         PeriodItems(FormPassingMomentsStore(), section.reference, section.fromStop, section.toStop))
        AddPeriodItem(ItemSelectPeriod, period.tag, period.traject, period.end, period.start);
}

QAction *TPassProposal::AddPeriodItem(QMenu *parent, int firstTrip, int traject, int end, int start)
{
    QAction *item = parent->addAction(QString::fromStdString(PeriodCaption(start, end, traject)));
    item->setCheckable(true);
    // The first trip is kept as data, but ItemSetPeriodClick works from the caption text alone.
    item->setData(firstTrip);
    SetHelpContext(item, 745);
    periods_->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { ItemSetPeriodClick(item); });
    return item;
}

void TPassProposal::ItemSetPeriodClick(QAction *item)
{
    // The period is read back from the item's caption; a caption that cannot be parsed leaves
    // everything as it was, the item unchecked.
    const std::optional<PeriodChoice> choice = ParsePeriodCaption(item->text().toStdString());
    if (!choice)
        return;
    item->setChecked(true);
    MainWindow().SetTimeRange(choice->start, choice->end);
    // Without a running time only the departure window changes.
    if (!choice->traject)
        return;
    // Rebuilds the Target menu first so that its running-time items match the current state.
    form_->ItemTargetClick();
    // Only whole minutes have a target item: a running time of 1260 seconds looks up the 21-minute
    // item, 1290 seconds changes no target.
    if (*choice->traject % 60 != 0)
        return;
    QAction *target = form_->RunningTimeItem(*choice->traject / 60);
    // An absent item leaves the target as it is, and an item already checked is not chosen again.
    if (target && !target->isChecked())
        form_->ItemRoundTimeClick(target);
}

// ---- Mouse ---------------------------------------------------------------------------

bool TPassProposal::ImageGraphMouse(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton)
            return false;
        ImageGraphMouseDown(point.x(), point.y());
        // A press is used only if it started a drag, that is when the drag has an object being
        // edited.
        return drag_.EditingObject() >= 0;
    case QEvent::MouseMove:
        // Without a drag, moves go to the window's other handling, whatever button is held.
        if (drag_.EditingObject() < 0)
            return false;
        ImageGraphMouseMove(point.y());
        return true;
    case QEvent::MouseButtonRelease:
        if (drag_.EditingObject() < 0 || event->button() != Qt::LeftButton)
            return false;
        ImageGraphMouseUp(point.y());
        return true;
    default:
        return false;
    }
}

void TPassProposal::ImageGraphMouseDown(int x, int y)
{
    // While a collection runs the graph counts as absent, so MouseDown gets no pixel mapping.
    scaleinfo *graph = Collecting ? nullptr : form_->Analysis().Graph();
    std::optional<ScaleinfoPixels> pixels;
    if (graph)
        pixels.emplace(*graph);
    if (!drag_.MouseDown(Section(), ProposedRowOfTable(), pixels ? &*pixels : nullptr, x, y))
        return;
    // The vertical-resize cursor marks the drag, and a move at the same height draws the dragged
    // point at once.
    form_->ImageGraph->setCursor(Qt::SizeVerCursor);
    ImageGraphMouseMove(y);
}

void TPassProposal::ImageGraphMouseMove(int y)
{
    scaleinfo *graph = form_->Analysis().Graph();
    // No drag, or no graph to map pixels on, draws nothing.
    if (drag_.EditingObject() < 0 || !graph)
        return;
    const ScaleinfoPixels pixels(*graph);
    const ProposalSection section = Section();
    const ProposedRow row = ProposedRowOfTable();
    form_->DrawOnGraph([&](Canvas &canvas) { drag_.MouseMove(canvas, section, row, pixels, y); });
}

void TPassProposal::ImageGraphMouseUp(int y)
{
    scaleinfo *graph = form_->Analysis().Graph();
    std::optional<ScaleinfoPixels> pixels;
    if (graph)
        pixels.emplace(*graph);
    ProposedRow row = ProposedRowOfTable();
    // MouseUp may change row; only when it reports a change is the row stored and the table
    // reloaded, while the redraw and the cursor reset happen on every release.
    if (drag_.MouseUp(Section(), row, pixels ? &*pixels : nullptr, y)) {
        WriteRow(row);
        form_->StringGrid->Reload();
    }
    form_->Redraw();
    form_->ImageGraph->unsetCursor();
}
