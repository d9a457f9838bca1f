/*
 * The Speed window's frame around SpeedAnalysis: it builds the View menu's five exclusive
 * speed-type items and, on every showing, hands the checked type and its name to the analysis,
 * collects, reloads the grid from the analysis's table and redraws. Each speed choice goes through
 * ItemRegraphClick, so it collects anew like a showing. CellTarget turns a table cell into a jump
 * by the row's label and the column's stop.
 */
#include "analysis/FormSpeed.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

struct SpeedItemText {
    int type;
    const char *caption;
};

// The array's order is the menu order; each type is stored as the action's data, which SpeedItem
// and FormShow read back.
constexpr SpeedItemText SPEED_ITEMS[] = {
    {SPEED_OPERATIONAL, "Op&erational speed"}, {SPEED_PASSING, "P&assing speed"},
    {SPEED_COMPANY, "&Company speed"},         {SPEED_RUNNING, "&Running speed"},
    {SPEED_MAXIMUM, "&Maximum observed speed"},
};

} // namespace

TFormSpeed::TFormSpeed(QWidget *parent)
    : TGraphWindow("TFormSpeed",
                   {"Graph with 15%, mean, 85% and max speed", "Graph with 15%, mean, 85% and individual speeds"},
                   parent),
      analysis_(&StringGrid->Table())
{
    SetHelpContext(ItemView, 1011); // also the speed items': they carry none of their own
    speedTypes_ = new QActionGroup(this);
    speedTypes_->setExclusive(true);
    for (const SpeedItemText &item : SPEED_ITEMS) {
        QAction *action = new QAction(item.caption, this);
        action->setCheckable(true);
        action->setChecked(item.type == SPEED_OPERATIONAL);
        action->setData(item.type);
        speedTypes_->addAction(action);
        ItemView->insertAction(ItemZoomVIn, action);
    }
    ItemView->insertSeparator(ItemZoomVIn);
    connect(speedTypes_, &QActionGroup::triggered, this, &TFormSpeed::ItemSetSpeedClick);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
}

// Linear search of the group's actions by data; a type with no item gives nullptr.
QAction *TFormSpeed::SpeedItem(int type) const
{
    for (QAction *action : speedTypes_->actions())
        if (action->data().toInt() == type)
            return action;
    return nullptr;
}

void TFormSpeed::ItemSetSpeedClick(QAction *item)
{
    item->setChecked(true);
    ItemRegraphClick();
}

void TFormSpeed::FormShow()
{
    // With no checked action the analysis keeps its previous type. Only the first '&' is removed,
    // so "Op&erational speed" passes as "Operational speed".
    if (QAction *checked = speedTypes_->checkedAction()) {
        QString name = checked->text();
        if (const qsizetype amp = name.indexOf('&'); amp >= 0)
            name.remove(amp, 1);
        analysis_.SetSpeedType(checked->data().toInt(), name.toStdString());
    }
    analysis_.Collect(CollectInputFromProgram(), DistanceUnit,
                      RouteTolerance{MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance});
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormSpeed::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                           int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), onScreen, left,
                        rightMargin, width, top, bottomMargin, height);
}

std::optional<CellJump> TFormSpeed::CellTarget(int col, int row) const
{
    // Column 0 holds the row's label; from index 11 on it supplies the time, and a label of 11
    // characters or fewer gives an empty time text.
    const std::string &label = analysis_.Table().cell(0, row);
    CellJump jump;
    jump.dateText = label;
    jump.timeText = label.size() > 11 ? label.substr(11) : std::string();
    jump.stop = analysis_.CellStop(col);
    jump.column = TRIP_GRID_TDMA;
    return jump;
}
