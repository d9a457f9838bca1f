#include "analysis/FormDelays.h"

#include "app/Settings.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QTabBar>

namespace {

constexpr int FIRST_COLUMN_WIDTH = 112;

} // namespace

TFormDelays::TFormDelays(QWidget *parent)
    : TAnalysisForm({"Graph with mean, 85% and max delays", "Graph with all delays"}, "6 1 0", "12 1 0", parent),
      analysis_(&StringGrid()->Table())
{
    quantities_ = new QActionGroup(this);
    quantities_->setExclusive(true);
    const auto item = [this](const char *caption, bool checked) {
        QAction *action = new QAction(caption, this);
        action->setCheckable(true);
        action->setChecked(checked);
        quantities_->addAction(action);
        ItemView()->insertAction(FirstZoomItem(), action);
        return action;
    };
    delays_ = item("&Delay between stops", false);
    dwell_ = item("D&well time at stops", false);
    both_ = item("&Both (delay between stops and dwell time at stops)", true);
    ItemView()->insertSeparator(FirstZoomItem());
    connect(quantities_, &QActionGroup::triggered, this, &TFormDelays::CheckAndRegraphClick);
    proportional_ = AddRedrawToggle("&Proportional spacing", false);
    QAction *detectors = ItemView()->addAction("&Include detectors");
    detectors->setVisible(false);
    StringGrid()->SetColWidth(0, FIRST_COLUMN_WIDTH);
    // The delays window finds only the highest value.
    ItemFindLowestValue()->setVisible(false);
    ItemFindHighestValue()->setText("&Find highest value");
    StringGrid()->SetCellStyle(
        [this](int col, int row) { return analysis_.IsTimeCell(col, row, ShowTimesAsMMSS); }, 1, 0);
}

void TFormDelays::CheckAndRegraphClick(QAction *item)
{
    item->setChecked(true);
    ItemRegraphClick();
}

void TFormDelays::Collect()
{
    DelayQuantities quantities = DelayQuantities::Both;
    if (delays_->isChecked())
        quantities = DelayQuantities::DelaysBetweenStops;
    else if (dwell_->isChecked())
        quantities = DelayQuantities::DwellTimes;
    analysis_.SetQuantities(quantities);
    analysis_.Collect(CollectInputFromProgram());
    StringGrid()->SetCellStyle(
        [this](int col, int row) { return analysis_.IsTimeCell(col, row, ShowTimesAsMMSS); },
        analysis_.ColumnsPerStop(), 0);
    TabControl()->setTabText(0, QString::fromStdString(DelayGraphTabCaption(CompanyAttainability)));
    LabelInfo()->setText(QString::fromStdString(analysis_.InfoLabel()));
}

void TFormDelays::DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                            int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, CurrentView(proportional_->isChecked()), onScreen, left, rightMargin, width, top,
                        bottomMargin, height);
}
