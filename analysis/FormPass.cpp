// The passing-moments window (see FormPass.h).
#include "analysis/FormPass.h"

#include "analysis/FormPassProposal.h"
#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/MainWindowLink.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

// The attainability item hidden until the horizontal zoom panel is clicked.
constexpr int HIDDEN_PERCENT = 95;

// "50% &Attainability" .. with the hot key moving along the word.
const char *const ATTAINABILITY_CAPTIONS[] = {
    "50% &Attainability", "70% A&ttainability", "75% Atta&inability", "80% Attaina&bility",
    "85% Attainabi&lity", "90% Attainabilit&y", "95% Attainability",
};

// Adds a checkable item to menu. With a group the item becomes one of the group's exclusive
// choices; with nullptr it toggles on its own.
QAction *CheckItem(QMenu *menu, const char *name, const QString &caption, int helpContext, QActionGroup *group)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    SetHelpContext(item, helpContext);
    if (group)
        group->addAction(item);
    return item;
}

} // namespace

TFormPass::TFormPass(QWidget *parent)
    : TGraphWindow("TFormPass",
                   {"Graph with 85% passing moments", "Graph with passing moments and individual times"}, parent),
      analysis_(&StringGrid->Table())
{
    SetHelpContext(ItemView, 728);

    ItemView->addSeparator();
    auto *endStop = new QActionGroup(this);
    ItemArrivalTimeAtEndStop = CheckItem(ItemView, "ItemArrivalTimeAtEndStop", "&Arrival time at end stop", 0, endStop);
    ItemDepartureTimeAtEndStop =
        CheckItem(ItemView, "ItemDepartureTimeAtEndStop", "&Departure time at end stop", 0, endStop);
    ItemArrivalTimeAtEndStop->setChecked(true);
    connect(endStop, &QActionGroup::triggered, this, &TFormPass::ItemArrivalOrDepartureAtEndStopClick);
    ItemView->addSeparator();
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    SetHelpContext(ItemProportionalSpacing, 124);
    ItemIncludeDetectors = CheckItem(ItemView, "ItemIncludeDetectors", "I&nclude detectors", 125, nullptr);
    // Toggling goes through ItemRegraphClick; FormShow passes this check to
    // PassRunInputFromProgram.
    connect(ItemIncludeDetectors, &QAction::triggered, this, &TFormPass::ItemIncludeDetectorsClick);

    ItemTarget = new QMenu("&Target", this);
    ItemTarget->menuAction()->setObjectName("ItemTarget");
    SetHelpContext(ItemTarget, 711);
    // The Target menu goes in the menu bar just before the Window menu.
    menuBar()->insertMenu(ItemWindow->menuAction(), ItemTarget);
    targets_ = new QActionGroup(this);
    targets_->setExclusive(true);
    // One item per entry of PassAttainabilityPercents, captioned by the same index in
    // ATTAINABILITY_CAPTIONS, so both lists need the same order and length. 85 % starts checked
    // and the 95 % item starts hidden.
    for (std::size_t i = 0; i < PassAttainabilityPercents.size(); ++i) {
        const int percent = PassAttainabilityPercents[i];
        const std::string name = "ItemFeas" + std::to_string(percent);
        QAction *item = CheckItem(ItemTarget, name.c_str(), ATTAINABILITY_CAPTIONS[i], 711, targets_);
        item->setData(percent);
        item->setChecked(percent == 85);
        item->setVisible(percent != HIDDEN_PERCENT);
        // The item passes itself in, so ItemFeasClick reads the percentage from its data.
        connect(item, &QAction::triggered, this, [this, item] { ItemFeasClick(item); });
        attainabilityItems_.push_back(item);
    }
    // The running-time items are rebuilt each time the menu opens.
    connect(ItemTarget, &QMenu::aboutToShow, this, &TFormPass::ItemTargetClick);

    // A strip above the horizontal scroll bar, where the panel itself takes the click.
    PanelScrollBarHorizontal->layout()->setContentsMargins(0, 4, 0, 0);
    // The filter turns a mouse release on the panel into PanelScrollBarHorizontalClick.
    PanelScrollBarHorizontal->installEventFilter(this);
    ScrollBarVertical->setToolTip("Scroll the trip time scale");
    // Made a child of the window, which owns it.
    new TPassProposal(this); // the proposed schedule's menus and mouse
}

bool TFormPass::IsTimeCell(int col, int row) const
{
    return analysis_.IsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormPass::CellTarget(int col, int row) const
{
    // Column 0 of the row holds the label. From index 11 on, the label is taken as the time text;
    // a label of 11 characters or fewer gives an empty time.
    const std::string &label = analysis_.Table().cell(0, row);
    CellJump jump;
    jump.dateText = label;
    jump.timeText = label.size() > 11 ? label.substr(11) : std::string();
    jump.stop = analysis_.CellStop(col);
    jump.column = TRIP_GRID_TCA;
    return jump;
}

void TFormPass::FormShow()
{
    const int used =
        analysis_.Collect(CollectInputFromProgram(), PassRunInputFromProgram(ItemIncludeDetectors->isChecked()));
    // When rows were used, the first tab's text and the proposed row are refreshed as well, and
    // FollowRecalculation reloads the grid itself.
    if (used > 0)
        FollowRecalculation();
    else
        StringGrid->Reload();
    // Accepting is enabled only when the passing kinds are modules.
    if (ItemAccept)
        ItemAccept->setEnabled(analysis_.state.PassKinds == QDB_MODULE);
    SetInfoLabel(analysis_.InfoLabel());

    // After a collection the analysis may choose a target to apply; when apply is false, the
    // window only redraws.
    const PassTargetChoice choice = analysis_.TargetAfterCollection(CompanyAttainability);
    if (!choice.apply) {
        Redraw();
        return;
    }
    // Rebuilds the running-time items first, so that RunningTimeItem can find the chosen one.
    ItemTargetClick();
    if (QAction *item = choice.runningTime ? RunningTimeItem(choice.value) : AttainabilityItem(choice.value)) {
        if (choice.runningTime)
            ItemRoundTimeClick(item);
        else
            ItemFeasClick(item);
        return;
    }
    // No item of the company's level (it is not one of the menu's): the level still applies.
    analysis_.SetAttainabilityTarget(choice.value);
    for (QAction *item : targets_->actions())
        item->setChecked(false);
    FollowRecalculation();
    Redraw();
}

void TFormPass::ReCalcTimes()
{
    analysis_.ReCalcTimes();
    FollowRecalculation();
}

void TFormPass::FollowRecalculation()
{
    TabControl->setTabText(0, QString::fromStdString(analysis_.FirstTabText()));
    // ProposedRowFollows is optional; when set, it updates the proposed row before the grid
    // reloads.
    if (ProposedRowFollows)
        ProposedRowFollows();
    StringGrid->Reload();
}

void TFormPass::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                          int bottomMargin, int height)
{
    GraphView view = WindowGraphView(*this, ItemProportionalSpacing->isChecked());
    // Printing from the table draws the proposed passing moments.
    if (TabControl->currentIndex() >= Member().graphTabs)
        view.tab = TabControl->currentIndex();
    analysis_.DrawImage(canvas, view, onScreen, left, rightMargin, width, top, bottomMargin, height);
}

void TFormPass::ItemTargetClick()
{
    const QList<QAction *> items = ItemTarget->actions();
    // The first call records how many items exist before any running-time item. Later calls remove
    // only the items beyond that count.
    if (staticTargetItems_ == 0)
        staticTargetItems_ = static_cast<int>(items.size());
    for (qsizetype i = items.size(); i-- > staticTargetItems_;) {
        targets_->removeAction(items[i]);
        ItemTarget->removeAction(items[i]);
        items[i]->deleteLater();
    }
    for (const int minutes : analysis_.RunningTimeItems()) {
        const std::string name = "ItemRunningTime" + std::to_string(minutes);
        const QString caption = QString("Running time = %1:00").arg(minutes);
        QAction *item = CheckItem(ItemTarget, name.c_str(), caption, 712, targets_);
        item->setData(minutes);
        // The running time in force comes back checked.
        item->setChecked(minutes == analysis_.state.RunningTimeMinutes);
        connect(item, &QAction::triggered, this, [this, item] { ItemRoundTimeClick(item); });
    }
}

QAction *TFormPass::RunningTimeItem(int minutes) const
{
    const QList<QAction *> items = ItemTarget->actions();
    // Only running-time items are searched, since an attainability item could hold the same
    // number; e.g. 70 minutes and 70 %.
    for (qsizetype i = staticTargetItems_; i < items.size(); ++i)
        if (items[i]->data().toInt() == minutes)
            return items[i];
    return nullptr;
}

QAction *TFormPass::AttainabilityItem(int percent) const
{
    for (QAction *item : attainabilityItems_)
        if (item->data().toInt() == percent)
            return item;
    return nullptr;
}

void TFormPass::ItemFeasClick(QAction *item)
{
    analysis_.SetAttainabilityTarget(item->data().toInt());
    FollowRecalculation();
    Redraw();
    // The check is set after the recalculation, and also when the call comes from FormShow rather
    // than from a click.
    item->setChecked(true);
}

void TFormPass::ItemRoundTimeClick(QAction *item)
{
    analysis_.SetRunningTimeTarget(item->data().toInt(), CompanyAttainability);
    FollowRecalculation();
    Redraw();
    item->setChecked(true);
}

void TFormPass::ItemIncludeDetectorsClick()
{
    ItemRegraphClick();
}

void TFormPass::ItemArrivalOrDepartureAtEndStopClick(QAction *item)
{
    item->setChecked(true);
    // The setting is global, so every window collects again.
    DepartureTimeAtEndStop = ItemDepartureTimeAtEndStop->isChecked();
    MainWindow().RegraphAll();
}

void TFormPass::PanelScrollBarHorizontalClick()
{
    // Each click on the strip shows or hides the 95 % item in turn.
    if (QAction *item = AttainabilityItem(HIDDEN_PERCENT))
        item->setVisible(!item->isVisible());
}

bool TFormPass::ImageMouse(QMouseEvent *event)
{
    // With no handler installed, mouse events are reported as not handled.
    return ImageGraphMouse && ImageGraphMouse(event);
}

bool TFormPass::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelScrollBarHorizontal && event->type() == QEvent::MouseButtonRelease)
        PanelScrollBarHorizontalClick();
    // The event still passes on to the base filter, so the panel's own handling is kept.
    return TGraphWindow::eventFilter(watched, event);
}
