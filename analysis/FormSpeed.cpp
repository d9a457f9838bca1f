#include "analysis/FormSpeed.h"

#include "app/Settings.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>

namespace {

struct SpeedItemText {
    int type;
    const char *caption;
};

constexpr SpeedItemText SPEED_ITEMS[] = {
    {SPEED_OPERATIONAL, "&Operational speed"}, {SPEED_PASSING, "&Passing speed"},
    {SPEED_COMPANY, "&Company speed"},         {SPEED_RUNNING, "&Running speed"},
    {SPEED_MAXIMUM, "&Maximum observed speed"},
};

constexpr int FIRST_COLUMN_WIDTH = 112;

} // namespace

TFormSpeed::TFormSpeed(QWidget *parent)
    : TAnalysisForm({"Graph with 15%, mean, 85% and max speed", "Graph with 15%, mean, 85% and individual speeds"},
                    "8 1 0", "3 1 0", parent),
      analysis_(&StringGrid()->Table())
{
    speedTypes_ = new QActionGroup(this);
    speedTypes_->setExclusive(true);
    for (const SpeedItemText &item : SPEED_ITEMS) {
        QAction *action = new QAction(item.caption, this);
        action->setCheckable(true);
        action->setChecked(item.type == SPEED_OPERATIONAL);
        action->setData(item.type);
        speedTypes_->addAction(action);
        ItemView()->insertAction(FirstZoomItem(), action);
    }
    ItemView()->insertSeparator(FirstZoomItem());
    connect(speedTypes_, &QActionGroup::triggered, this, &TFormSpeed::ItemSetSpeedClick);
    proportional_ = AddRedrawToggle("&Proportional spacing", false);
    // The window works on stops only: its detector item stays hidden.
    QAction *detectors = ItemView()->addAction("&Include detectors");
    detectors->setVisible(false);
    StringGrid()->SetColWidth(0, FIRST_COLUMN_WIDTH);
}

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

void TFormSpeed::Collect()
{
    QAction *checked = speedTypes_->checkedAction();
    if (checked) {
        QString name = checked->text();
        if (const qsizetype amp = name.indexOf('&'); amp >= 0)
            name.remove(amp, 1);
        analysis_.SetSpeedType(checked->data().toInt(), name.toStdString());
    }
    analysis_.Collect(CollectInputFromProgram(), DistanceUnit,
                      RouteTolerance{MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance});
    LabelInfo()->setText(QString::fromStdString(analysis_.InfoLabel()));
}

void TFormSpeed::DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                           int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, CurrentView(proportional_->isChecked()), onScreen, left, rightMargin, width, top,
                        bottomMargin, height);
}
